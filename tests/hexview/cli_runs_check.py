#!/usr/bin/env python3
"""The hex viewer through the command-line host: every line `tessaline render --type 1 --runs`
draws equals the line built from an independent dump (`xxd -u -g1`), at the start, after a go
to and at the end of each file; `find` and `info` give the viewer's answers.

    cli_runs_check.py TESSALINE CORPUS_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testenv  # noqa: E402

# Code page 437 as the display draws it: the control codes are glyphs, 0x00 a blank.
CONTROL_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph(b):
    if b < 0x20:
        return CONTROL_GLYPHS[b]
    if b == 0x7F:
        return "⌂"
    return bytes([b]).decode("cp437")


def dump_lines(path):
    """Offset -> the 99-character line, from xxd's offsets and hexadecimal bytes."""
    out = subprocess.run(["xxd", "-u", "-g1", path], capture_output=True, check=True).stdout
    lines = {}
    for row in out.decode("latin-1").splitlines():
        head, _, rest = row.partition(": ")
        offset = int(head, 16)
        pairs = rest.split("  ")[0].split()
        values = [int(p, 16) for p in pairs]
        line = [" "] * 99
        line[0:8] = "%08X" % offset
        for i, v in enumerate(values):
            line[10 + 3 * i:12 + 3 * i] = "%02X" % v
            line[59 + i] = glyph(v)
        lines[offset] = "".join(line)
    return lines


def runs(tool, path, *extra):
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "out.png")
        proc = subprocess.run([tool, "render", path, "--type", "1", "--runs", "-o", png, *extra],
                              capture_output=True, text=True)
    if proc.returncode != 0:
        raise AssertionError("render %s %s: exit %d %s" % (path, extra, proc.returncode,
                                                          proc.stderr))
    return [json.loads(l) for l in proc.stdout.splitlines() if l.strip()]


def check_file(tool, path, failures):
    dump = dump_lines(path)
    size = os.path.getsize(path)
    views = [(), ("--goto", str(size // 2)), ("--goto", str(size)), ("--key", "end")]
    for extra in views:
        drawn = runs(tool, path, *extra)
        if not dump:
            if drawn:
                failures.append("%s %s: lines drawn for an empty file" % (path, extra))
            continue
        if not drawn:
            failures.append("%s %s: nothing drawn" % (path, extra))
            continue
        ys = [r["y"] for r in drawn]
        for r in drawn:
            offset = int(r["text"][:8], 16)
            if dump.get(offset) != r["text"]:
                failures.append("%s %s: line %08X differs:\n  drawn %r\n  dump  %r" %
                                (path, extra, offset, r["text"], dump.get(offset)))
        offsets = [int(r["text"][:8], 16) for r in drawn]
        if offsets != list(range(offsets[0], offsets[0] + 16 * len(offsets), 16)) or \
                ys != sorted(ys):
            failures.append("%s %s: lines out of order" % (path, extra))
        if extra and extra != ("--goto", str(size // 2)) and offsets[-1] != max(dump):
            failures.append("%s %s: the last line is not shown" % (path, extra))


def main():
    tool, corpus = sys.argv[1], testenv.corpus_dir(sys.argv[2])
    testenv.require_tool("xxd", "xxd")
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.bin")
        open(empty, "wb").close()
        odd = os.path.join(tmp, "8193.bin")
        with open(odd, "wb") as f:
            f.write(bytes((i * 13) & 0xFF for i in range(8193)))
        every = os.path.join(tmp, "every.bin")
        with open(every, "wb") as f:
            f.write(bytes(range(256)) * 3)
        files = [empty, odd, every] + [os.path.join(corpus, p) for p in (
            "text/invalid__unknown_encoding_cp437.txt",
            "lzh/lharc_atari_313a_h1_lz5.lzh", "wk3_wk4/CRLFR9.WK3", "text/level.txt",
            "wav/testchunk.wav")]
        for path in files:
            check_file(tool, path, failures)

        # find: every answer in turn, a match across a line and across the buffer's halves.
        found = os.path.join(tmp, "find.bin")
        data = bytearray(b"." * 9000)
        for at in (12, 4094, 8190):
            data[at:at + 6] = b"\xDE\xAD\xBE\xEF\x01\x02"
        with open(found, "wb") as f:
            f.write(data)
        out = subprocess.run([tool, "find", found, "DEADBEEF0102", "--type", "1", "--all"],
                             capture_output=True, text=True).stdout.splitlines()
        want = ["offset 12 (0xc)", "offset 4094 (0xffe)", "offset 8190 (0x1ffe)"]
        if [l.strip().lower() for l in out] != want:
            failures.append("find answers %r, expected %r" % (out, want))
        info = subprocess.run([tool, "info", found, "--type", "1", "--json"],
                              capture_output=True, text=True).stdout
        if json.loads(info).get("file_length") != 9000:
            failures.append("info: %s" % info)
        # Go to one byte past the end is refused with the viewer's message.
        proc = subprocess.run([tool, "render", found, "--type", "1", "--goto", "9001", "-o",
                               os.path.join(tmp, "x.png")], capture_output=True, text=True)
        if proc.returncode != 1 or "File offset must be less than or" not in proc.stderr:
            failures.append("go to past the end: exit %d %r" % (proc.returncode, proc.stderr))

    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
