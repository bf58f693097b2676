#!/usr/bin/env python3
"""Side-by-side timings: tessaline against the peer tools Debian ships, on the same files.

For every format with a peer, the largest sample files of that format (and any extra files
given with --file FORMAT=PATH) are run through `tessaline` and through the peer, several runs
each; the table gives the median wall time and the peak resident memory of each, and the ratio
tessaline / peer. A peer that is not installed is installed with apt-get when --install is
given; otherwise its rows are skipped with a note.

    bench/compare/compare.py [--build build/release] [--runs 5] [--per-format 2] [--install]
"""
import argparse
import os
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


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--per-format", type=int, default=2)
    ap.add_argument("--install", action="store_true", help="apt-get install missing peers")
    ap.add_argument("--format", action="append", help="only these formats")
    ap.add_argument("--file", action="append", default=[], help="FORMAT=PATH: an extra file")
    args = ap.parse_args()

    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time is needed for the memory figures: apt-get install time")
    tool = os.path.join(args.build, "bin", "tessaline")
    if not os.access(tool, os.X_OK):
        sys.exit(f"no tessaline at {tool}: build it first "
                 "(cmake --preset release && cmake --build --preset release)")
    os.environ.setdefault("TESS_LIBDIR", os.path.join(args.build, "lib"))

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
