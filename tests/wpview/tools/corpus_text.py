#!/usr/bin/env python3
"""Checks `tessaline text FILE` on every plain-text sample against the text select all + copy
define: carriage returns dropped, NUL as a space, lines joined by LF (the clipboard holds CR
LF), no final line end, the Windows-1252 bytes written as UTF-8. Usage: corpus_text.py TESSALINE CORPUS_DIR"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import testenv  # noqa: E402


def expected(data: bytes) -> str:
    out = data.replace(b"\r", b"").replace(b"\0", b" ")
    if out.endswith(b"\n"):
        out = out[:-1]
    # Windows-1252; its five unassigned bytes stand for the C1 controls of the same value.
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                   for b in out)


def main() -> int:
    tool, corpus = sys.argv[1], testenv.corpus_dir(sys.argv[2])
    failed = 0
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        if not os.path.isfile(path) or name == "README":
            continue
        with open(path, "rb") as f:
            want = expected(f.read())
        run = subprocess.run([tool, "text", path], capture_output=True)
        got = run.stdout.decode("utf-8", "replace")
        ok = run.returncode == 0 and got == want
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {len(run.stdout)} bytes out, exit {run.returncode}"
              + ("" if ok else f" {run.stderr.decode(errors='replace').strip()[:200]}"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
