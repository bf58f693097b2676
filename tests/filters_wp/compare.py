#!/usr/bin/env python3
"""Compares the text our WordPerfect 5, WordPerfect 6, Word and Works filters give for every
sample document with what the Debian peer converters give: wpd2text (libwpd-tools) for
WordPerfect, antiword and catdoc for Word, wps2text (libwps-tools) for Works. The similarity is
word by word: 2 x matching words / (words of ours + words of the peer), over the sequences of
whitespace-separated words. Words are matched in order first; then a passage of at least
MOVED_RUN words that both texts hold whole, but in different places, counts as matching too
(the "moved" column): a note shown at its mark where the peer puts it after the paragraph is
the same text. The in-order figure is listed beside it; the floors apply to the moved one.

Usage: compare.py (--wptext BIN --libdir DIR | --tessaline BIN) --corpus DIR [--check] [--tsv OUT]
Our text comes from wptext (the filter library driven as the viewer's select-all + copy) or from
`tessaline text FILE` (the whole host: type detection, viewer, copy).
--check exits 1 when a sample that must open does not, or a similarity falls below its floor.
"""
import argparse
import difflib
import os
import shutil
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testenv  # noqa: E402

FILTERS = {"wp5": "ZKWP.DLL", "wp6": "ZKWP6.DLL", "word": "ZKWD.DLL", "workswp": "ZKWPS.DLL"}
PEERS = {"wp5": [["wpd2text"]], "wp6": [["wpd2text"]], "word": [["antiword", "-w", "0"], ["catdoc", "-w"]],
         "workswp": [["wps2text"]]}

# Lowest similarity --check accepts per sample (the figure measured, less a margin); a sample not
# listed must reach its folder's floor (DEFAULT_FLOORS), else 0.95. Reasons are in the filters'
# documentation and the report.
DEFAULT_FLOORS = {"wp5": 0.98, "wp6": 0.98}
FLOORS = {
    # wp6/TOPOPREC.WPD shows its footnote at the mark, where the peer puts it after the
    # paragraph: 0.971 in order, 0.99 with the moved note counted. M2-R.END.wpd (0.981): the peer
    # shows a space for each character its sets leave undefined, where ours shows nothing.
    # Word 6: field codes hidden (the peer shows them), text appended by a fast save not shown.
    "word/word6/Bug60942.doc": 0.84,
}
# Samples the filters refuse (none at present; Word95.doc, whose text does not follow its file
# information block in the file, is read through its WordDocument stream).
REFUSED = set()


def run(cmd, timeout=300):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout
    except (OSError, subprocess.TimeoutExpired):
        return -1, b""


def decode(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", "replace")


def words(text):
    text = unicodedata.normalize("NFC", text)
    text = text.replace("\u00a0", " ").replace("\u00ad", "")
    return text.split()


# The shortest passage the moved figure counts: long enough that common phrases ("of the", a
# repeated heading word) do not match out of place.
MOVED_RUN = 8


def similarity(a, b):
    """(in order, with moved passages): 2 x matched words / all words."""
    if not a and not b:
        return 1.0, 1.0
    m = difflib.SequenceMatcher(None, a, b, autojunk=False)
    blocks = m.get_matching_blocks()
    matched = sum(block.size for block in blocks)
    # The words neither order matched, each gap closed by a token of its own so that a passage
    # cannot join the end of one gap to the start of the next.
    rest_a, rest_b = [], []
    ia = ib = 0
    for gap, block in enumerate(blocks):
        rest_a += a[ia:block.a] + [("gap a", gap)]
        rest_b += b[ib:block.b] + [("gap b", gap)]
        ia, ib = block.a + block.size, block.b + block.size
    moved = difflib.SequenceMatcher(None, rest_a, rest_b, autojunk=False)
    moved_words = sum(blk.size for blk in moved.get_matching_blocks() if blk.size >= MOVED_RUN)
    total = len(a) + len(b)
    return 2.0 * matched / total, 2.0 * (matched + moved_words) / total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wptext")
    ap.add_argument("--libdir")
    ap.add_argument("--tessaline")
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tsv")
    args = ap.parse_args()
    if not args.tessaline and not (args.wptext and args.libdir):
        ap.error("give --wptext and --libdir, or --tessaline")
    args.corpus = testenv.corpus_dir(args.corpus)
    for tool, package in (("wpd2text", "libwpd-tools"), ("wps2text", "libwps-tools"),
                          ("antiword", "antiword"), ("catdoc", "catdoc")):
        testenv.require_tool(tool, package)

    rows = []
    failures = []
    for folder, lib in FILTERS.items():
        root = os.path.join(args.corpus, folder)
        for dirpath, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, args.corpus)
                doubtful = "/doubtful/" in "/" + rel
                if args.tessaline:
                    rc, out = run([args.tessaline, "text", path])
                    state = "shown" if rc == 0 else "refused"
                else:
                    rc, out = run([args.wptext, os.path.join(args.libdir, lib), path, "--utf8"])
                    state = {0: "shown", 2: "refused"}.get(rc, "error %d" % rc)
                ours = words(decode(out)) if rc == 0 else []
                best = None
                for peer in PEERS[folder]:
                    if shutil.which(peer[0]) is None:
                        continue
                    prc, pout = run(peer + [path])
                    theirs = words(pout.decode("utf-8", "replace")) if prc == 0 else []
                    sims = similarity(ours, theirs) if (prc == 0 and theirs) else None
                    sim = None if sims is None else sims[1]
                    rows.append((rel, state, len(ours), peer[0], prc, len(theirs),
                                 "-" if sims is None else "%.3f" % sims[0],
                                 "-" if sims is None else "%.3f" % sims[1]))
                    if sim is not None and (best is None or sim > best):
                        best = sim
                if rel in REFUSED:
                    if state != "refused":
                        failures.append("%s: %s, expected refused" % (rel, state))
                    continue
                if not doubtful and state != "shown":
                    failures.append("%s: %s" % (rel, state))
                # A WordPerfect variant the filters do read is held to the floor too.
                held = not doubtful or (state == "shown" and folder in DEFAULT_FLOORS)
                if held and best is not None:
                    floor = FLOORS.get(rel, DEFAULT_FLOORS.get(folder, 0.95))
                    if best < floor:
                        failures.append("%s: similarity %.3f below %.3f" % (rel, best, floor))

    header = ("file", "ours", "our words", "peer", "peer exit", "peer words", "in order", "moved")
    lines = ["\t".join(header)] + ["\t".join(str(x) for x in r) for r in rows]
    testenv.report("filters_wp_compare" + ("_tessaline" if args.tessaline else ""),
                   "\n".join(lines))
    if args.tsv:
        with open(args.tsv, "w") as f:
            f.write("\n".join(lines) + "\n")
    if failures:
        print("\n".join(["FAIL " + f for f in failures]), file=sys.stderr)
    if args.check and failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
