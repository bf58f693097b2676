#!/usr/bin/env python3
"""Side-by-side timings: tessaline against the peer tools Debian ships, on the same files.

For every format with a peer, the largest sample files of that format (and any extra files
given with --file FORMAT=PATH) are run through `tessaline` and through the peer, several runs
each; the table gives the median wall time and the peak resident memory of each, and the ratio
tessaline / peer. A peer that is not installed is installed with apt-get when --install is
given; otherwise its rows are skipped with a note.

    bench/compare/compare.py [--build build/release] [--runs 5] [--per-format 2] [--install]

With --cases, the cases people feel instead (made in --scratch, /tmp by default, never in the
tree; the 1 GB inputs are kept there for the next run): a tiny text, WordPerfect file and ZIP,
hex find at the end of 1 GB, End and the middle line of a 1 GB text, a 4000x4000 picture to
PNG. Each runs beside its peer in the same run; the table gives min/median/max of both, the
ratio of the medians and the goal.

    bench/compare/compare.py --cases [--runs 9] [--case NAME]...
"""
import argparse
import os
import pty
import select
import struct
import zipfile
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.environ.get("TESS_CORPUS", os.path.join(os.path.dirname(ROOT), "shared", "corpus"))

# format: (corpus folder, tessaline arguments, peer command, Debian package of the peer).
# {f} is the file, {o} a scratch output path.
FORMATS = {
    "text": ("text", ["text", "{f}", "-o", "{o}"], ["iconv", "-f", "CP1252", "-t", "UTF-8", "{f}"], "libc-bin"),
    "wp5": ("wp5", ["text", "{f}", "-o", "{o}"], ["wpd2text", "{f}"], "libwpd-tools"),
    "wp6": ("wp6", ["text", "{f}", "-o", "{o}"], ["wpd2text", "{f}"], "libwpd-tools"),
    "word": ("word", ["text", "{f}", "-o", "{o}"], ["antiword", "{f}"], "antiword"),
    "workswp": ("workswp", ["text", "{f}", "-o", "{o}"], ["wps2text", "{f}"], "libwps-tools"),
    "zip": ("zip", ["text", "{f}", "-o", "{o}"], ["zipinfo", "{f}"], "unzip"),
    "lzh": ("lzh", ["text", "{f}", "-o", "{o}"], ["lha", "l", "{f}"], "lhasa"),
    "bmp": ("bmp", ["copy", "{f}", "-o", "{o}.png"], ["convert", "{f}", "ppm:{o}.ppm"], "imagemagick"),
    "pcx": ("pcx", ["copy", "{f}", "-o", "{o}.png"], ["convert", "{f}", "ppm:{o}.ppm"], "imagemagick"),
    "tiff": ("tiff", ["copy", "{f}", "-o", "{o}.png"], ["convert", "{f}", "ppm:{o}.ppm"], "imagemagick"),
    "gif": ("gif", ["copy", "{f}", "-o", "{o}.png"], ["convert", "{f}[0]", "ppm:{o}.ppm"], "imagemagick"),
    "hex": ("text", ["render", "{f}", "--type", "1", "-o", "{o}.png"], ["xxd", "-u", "-g1", "{f}"], "xxd"),
    # Formats no Debian tool reads: tessaline alone (extra files with --file FORMAT=PATH).
    "amipro": ("amipro", ["text", "{f}", "-o", "{o}"], None, None),
    "qawrite": ("qawrite", ["text", "{f}", "--type", "18", "-o", "{o}"], None, None),
    "qawritewin": ("qawritewin", ["text", "{f}", "--type", "17", "-o", "{o}"], None, None),
}


GNU_TIME = "/usr/bin/time"


def run(cmd):
    """Runs cmd with its output discarded; answers (seconds, peak KB, exit status).

    The peak is taken by GNU time, which forks the command itself: a child forked straight
    from this interpreter would report the interpreter's own peak whenever it is the larger."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        p = subprocess.run([GNU_TIME, "-q", "-f", "%M", "-o", peak.name] + cmd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        text = peak.read().strip().splitlines()
    kb = int(text[-1]) if text and text[-1].isdigit() else 0
    return seconds, kb, p.returncode


def measure(cmd, runs):
    times, peaks, codes = [], [], set()
    for _ in range(runs):
        t, kb, code = run(cmd)
        times.append(t)
        peaks.append(kb)
        codes.add(code)
    return statistics.median(times), max(peaks), codes


def largest(folder, count):
    path = os.path.join(CORPUS, folder)
    if not os.path.isdir(path):
        return []
    files = [os.path.join(path, n) for n in os.listdir(path)]
    files = [f for f in files if os.path.isfile(f)]
    return sorted(files, key=os.path.getsize, reverse=True)[:count]


# ---- The cases people feel ------------------------------------------------------------------

LINE = b"The quick brown fox jumps over it %06d\r\n"


def big_text(scratch):
    """1 GB of 42-byte lines (the same as bench/wpview), with a pattern only at its very end."""
    path = os.path.join(scratch, "tess-speed-1g.txt")
    marker = path + ".v1"
    if not (os.path.exists(marker) and os.path.getsize(path) == (1 << 30)):
        block = b"".join(LINE % i for i in range(4096))
        tail = b"ZQXJ-END-MARK\n"
        with open(path, "wb") as f:
            left = (1 << 30) - len(tail)
            while left > 0:
                f.write(block[:left])
                left -= len(block[:left])
            f.write(tail)
        open(marker, "w").close()
    return path


def line_count(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 24), b""))


def tiny_text(scratch):
    path = os.path.join(scratch, "tess-speed-1k.txt")
    with open(path, "wb") as f:
        f.write(b"".join(LINE % i for i in range(25))[:1024])
    return path


def tiny_zip(scratch):
    path = os.path.join(scratch, "tess-speed-1.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "one member\n" * 20)
    return path


def tiny_wp5():
    folder = os.path.join(CORPUS, "wp5")
    files = [os.path.join(folder, n) for n in os.listdir(folder)] if os.path.isdir(folder) else []
    files = [f for f in files if os.path.isfile(f) and 2048 <= os.path.getsize(f) <= 4096]
    return sorted(files)[0] if files else None


def big_bmp(scratch):
    """4000 x 4000, 24 bits: a gradient with a pattern, so that PNG has something to encode."""
    path = os.path.join(scratch, "tess-speed-4000.bmp")
    if os.path.exists(path) and os.path.getsize(path) == 54 + 4000 * 4000 * 3:
        return path
    w = h = 4000
    row = bytearray(w * 3)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + w * h * 3, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, w * h * 3, 2835, 2835, 0, 0))
        for y in range(h):
            row[0::3] = bytes((x + y) & 0xFF for x in range(w))
            row[1::3] = bytes((x ^ y) & 0xFF for x in range(w))
            row[2::3] = bytes((y >> 4) & 0xFF for _ in range(w))
            f.write(row)
    return path


def run_in_terminal(cmd):
    """Runs cmd on a terminal of its own with "q" typed at once (a pager); answers seconds."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LESS"] = ""
        os.execvp(cmd[0], cmd)
    os.write(fd, b"q")
    while True:
        ready, _, _ = select.select([fd], [], [], 10)
        try:
            if not ready or not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def spread_pair(mine, peer, runs, terminal=False):
    """((min, median, max) seconds, peak KB, exit statuses) of `runs` runs of each command
    (after one warm-up each), taken in turn, so that a change in the machine's load during the
    case weighs on both alike."""
    once = (lambda c: (run_in_terminal(c), 0, 0)) if terminal else run
    run(mine)
    once(peer)
    got = {0: ([], [], set()), 1: ([], [], set())}
    for _ in range(runs):
        for side, cmd, go in ((0, mine, run), (1, peer, once)):
            t, kb, code = go(cmd)
            got[side][0].append(t)
            got[side][1].append(kb)
            got[side][2].add(code)
    return [((min(t), statistics.median(t), max(t)), max(k, default=0), c)
            for t, k, c in (got[0], got[1])]


def load_average():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def speed_cases(tool, scratch):
    """(name, tessaline command, peer command, peer runs on a terminal, goal ratio, goal words)."""
    out = os.path.join(scratch, "tess-speed-out")
    text, big = tiny_text(scratch), big_text(scratch)
    lines = line_count(big)
    cases = [
        ("tiny text copy", [tool, "copy", text, "-o", out + ".txt"],
         ["iconv", "-f", "CP1252", "-t", "UTF-8", text], False, 3.0, "<= 3x iconv"),
    ]
    wp5 = tiny_wp5()
    if wp5:
        cases.append(("tiny WP5 copy", [tool, "copy", wp5, "-o", out + ".txt"], ["wpd2text", wp5],
                      False, 1.5, "<= 1.5x wpd2text"))
    z = tiny_zip(scratch)
    cases += [
        ("tiny ZIP copy", [tool, "copy", z, "-o", out + ".txt"], ["zipinfo", z], False, 2.0,
         "<= 2x zipinfo"),
        ("hex find at 1 GB end", [tool, "find", "--type=1", big, "5A51584A2D454E44"],
         ["grep", "-c", "-F", "ZQXJ-END", big], False, 2.0, "<= 2x grep -c -F"),
        ("End of 1 GB text", [tool, "render", big, "--key", "end", "-o", out + ".png"],
         ["less", "-n", "+G", big], True, 20.0, "<= 20x less -n +G"),
        ("middle of 1 GB text",
         [tool, "render", big, "--goto", str(lines // 2), "-o", out + ".png"],
         ["wc", "-l", big], False, 3.0, "<= 3x wc -l"),
        ("4000x4000 BMP to PNG", [tool, "copy", big_bmp(scratch), "-o", out + ".png"],
         ["sh", "-c", f"bmptopnm {big_bmp(scratch)} | pnmtopng > {out}-peer.png"], False, 1.0,
         "<= 1x bmptopnm | pnmtopng"),
    ]
    return cases


def run_cases(args, tool):
    scratch = args.scratch
    os.makedirs(scratch, exist_ok=True)
    for peer, package in (("iconv", "libc-bin"), ("wpd2text", "libwpd-tools"), ("zipinfo", "unzip"),
                          ("grep", "grep"), ("less", "less"), ("wc", "coreutils"),
                          ("bmptopnm", "netpbm"), ("pnmtopng", "netpbm")):
        if shutil.which(peer) is None and args.install:
            subprocess.run(["apt-get", "install", "-y", "-qq", package], check=False,
                           stdout=subprocess.DEVNULL)
        if shutil.which(peer) is None:
            sys.exit(f"peer {peer} is not installed: apt-get install {package} (or --install)")
    print(f"before: {load_average()}")
    print(f"{'case':22} {'tessaline s min/median/max':>28} {'MB':>6} {'peer':>10} "
          f"{'peer s min/median/max':>24} {'MB':>6} {'ratio':>6}  goal")
    met = True
    for name, mine, peer, terminal, goal, words in speed_cases(tool, scratch):
        if args.case and name not in args.case:
            continue
        ((a1, m1, z1), kb1, c1), ((a2, m2, z2), kb2, _) = spread_pair(mine, peer, args.runs,
                                                                        terminal)
        ratio = m1 / m2 if m2 > 0 else float("inf")
        ok = ratio <= goal and c1 == {0}
        met = met and ok
        note = "" if c1 == {0} else f" (tessaline exit {sorted(c1)})"
        peer_mb = "-" if terminal else f"{kb2 / 1024:.1f}"
        print(f"{name:22} {a1:>8.4f} {m1:>8.4f} {z1:>8.4f}   {kb1 / 1024:>6.1f} {peer[0] if peer[0] != 'sh' else 'netpbm':>10} "
              f"{a2:>7.4f} {m2:>7.4f} {z2:>7.4f}  {peer_mb:>6} {ratio:>6.2f}  {words} "
              f"{'met' if ok else 'NOT met'}{note}", flush=True)
    print(f"after: {load_average()}")
    return 0 if met else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--per-format", type=int, default=2)
    ap.add_argument("--install", action="store_true", help="apt-get install missing peers")
    ap.add_argument("--format", action="append", help="only these formats")
    ap.add_argument("--file", action="append", default=[], help="FORMAT=PATH: an extra file")
    ap.add_argument("--cases", action="store_true", help="the cases people feel, beside peers")
    ap.add_argument("--case", action="append", help="only these cases (with --cases)")
    ap.add_argument("--scratch", default="/tmp", help="where the cases' inputs are made")
    args = ap.parse_args()

    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time is needed for the memory figures: apt-get install time")
    tool = os.path.join(args.build, "bin", "tessaline")
    if not os.access(tool, os.X_OK):
        sys.exit(f"no tessaline at {tool}: build it first "
                 "(cmake --preset release && cmake --build --preset release)")
    os.environ.setdefault("TESS_LIBDIR", os.path.join(args.build, "lib"))
    if args.cases:
        return run_cases(args, tool)

    extra = {}
    for spec in args.file:
        fmt, _, path = spec.partition("=")
        extra.setdefault(fmt, []).append(path)

    scratch = tempfile.mkdtemp(prefix="tess-compare-")
    out = os.path.join(scratch, "out")
    print(f"{'format':8} {'file':40} {'KB':>9} {'tessaline s':>11} {'MB':>6} {'peer':>10} "
          f"{'peer s':>8} {'MB':>6} {'ratio':>6}")
    for fmt, (folder, targs, pcmd, package) in FORMATS.items():
        if args.format and fmt not in args.format:
            continue
        if pcmd is None:
            for f in largest(folder, args.per_format) + extra.get(fmt, []):
                out_cmd = [x.replace("{f}", f).replace("{o}", out) for x in targs]
                t1, m1, c1 = measure([tool] + out_cmd, args.runs)
                note = "" if c1 == {0} else f"  (tessaline exit {sorted(c1)})"
                print(f"{fmt:8} {os.path.basename(f)[:40]:40} {os.path.getsize(f) // 1024:>9} "
                      f"{t1:>11.4f} {m1 / 1024:>6.1f} {'(no peer)':>10}{note}")
            continue
        if shutil.which(pcmd[0]) is None and args.install:
            subprocess.run(["apt-get", "install", "-y", "-qq", package], check=False,
                           stdout=subprocess.DEVNULL)
        if shutil.which(pcmd[0]) is None:
            print(f"{fmt:8} (peer {pcmd[0]} not installed: package {package})")
            continue
        for f in largest(folder, args.per_format) + extra.get(fmt, []):
            def sub(a):
                return [x.replace("{f}", f).replace("{o}", out) for x in a]
            t1, m1, c1 = measure([tool] + sub(targs), args.runs)
            t2, m2, _ = measure(sub(pcmd), args.runs)
            ratio = t1 / t2 if t2 > 0 else float("inf")
            note = "" if c1 == {0} else f"  (tessaline exit {sorted(c1)})"
            print(f"{fmt:8} {os.path.basename(f)[:40]:40} {os.path.getsize(f) // 1024:>9} "
                  f"{t1:>11.4f} {m1 / 1024:>6.1f} {pcmd[0]:>10} {t2:>8.4f} {m2 / 1024:>6.1f} "
                  f"{ratio:>6.2f}{note}")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
