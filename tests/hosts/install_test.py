#!/usr/bin/env python3
"""An install into a temporary prefix works on its own: every viewer and reader library, the
manual pages, the desktop entry and icon land there, and the installed tool, with no hint of the
build folder, shows a sample file of every format it says it shows.

install_test.py CMAKE BUILD_DIR LIB1.so,LIB2.so,... [CORPUS]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testenv  # noqa: E402


def main():
    cmake, build, libraries = sys.argv[1], sys.argv[2], [l for l in sys.argv[3].split(",") if l]
    corpus = testenv.corpus_dir(sys.argv[4] if len(sys.argv) > 4 else None)
    prefix = tempfile.mkdtemp(prefix="tess-install-")
    failures = []
    try:
        done = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print("FAIL: cmake --install: " + done.stderr[-2000:])
            return 1
        for lib in libraries:
            if not os.path.isfile(os.path.join(prefix, "lib", "tessaline", lib)):
                failures.append("not installed: lib/tessaline/" + lib)
        for path in ("bin/tessaline", "share/man/man1/tessaline.1"):
            if not os.path.isfile(os.path.join(prefix, path)):
                failures.append("not installed: " + path)
        desktop = os.path.isfile(os.path.join(build, "bin", "tessaline-desktop"))
        if desktop:
            for path in ("bin/tessaline-desktop", "share/man/man1/tessaline-desktop.1",
                         "share/applications/tessaline-desktop.desktop",
                         "share/icons/hicolor/scalable/apps/tessaline-desktop.svg"):
                if not os.path.isfile(os.path.join(prefix, path)):
                    failures.append("not installed: " + path)

        # Nothing may lead the installed tool back to the build: no library folder, no
        # working folder inside the build.
        env = {k: v for k, v in os.environ.items() if not k.startswith("TESS_")}
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull, SDL_DISKAUDIODELAY="0",
                   LD_LIBRARY_PATH="")
        tool = os.path.join(prefix, "bin", "tessaline")

        def run(*args):
            return subprocess.run([tool, *args], capture_output=True, env=env, cwd=prefix,
                                  timeout=120)

        formats = json.loads(run("formats", "--json").stdout)
        shown = {f["format"]: f for f in formats if f["shown"]}
        # The desktop entry offers the viewer for what it shows and nothing else.
        entry = os.path.join(prefix, "share", "applications", "tessaline-desktop.desktop")
        if desktop and os.path.isfile(entry):
            with open(entry, encoding="utf-8") as f:
                line = [l for l in f.read().splitlines() if l.startswith("MimeType=")]
            listed = set(line[0][len("MimeType="):].strip(";").split(";")) if line else set()
            wanted = {f["mime_type"] for f in shown.values()} - {"application/octet-stream"}
            if listed != wanted:
                failures.append("desktop entry MIME types %s, the installed tool shows %s" %
                                (sorted(listed), sorted(wanted)))
        if "text" not in shown or "zip" not in shown:
            failures.append("the installed tool shows too little: %s" % sorted(shown))
        # The sample files by format, as the installed tool detects them.
        # Doubtful samples come last: a format with none else is tried on them after a sample
        # made here.
        files, doubtful = [], []
        for folder, _, names in os.walk(corpus):
            if "broken" in folder.split(os.sep):
                continue
            into = doubtful if "doubtful" in folder.split(os.sep) else files
            into += [os.path.join(folder, n) for n in sorted(names) if not n.endswith(".md")
                     and not n.endswith(".tsv")]
        files += doubtful
        ident = json.loads(run("identify", "--json", *files).stdout or b"[]")
        by_format = {}
        for entry in ident:
            by_format.setdefault(entry["format"], []).append(entry["path"])
        # Formats the corpus has no sample of: small documents made here.
        text = b"First line\x01Second\tline"
        qaw = b"TBWP\0" + b"h" * 22 + (40).to_bytes(2, "little") + b"hh" + \
            len(text).to_bytes(2, "little")
        def record(kind, data):
            return kind.to_bytes(2, "little") + len(data).to_bytes(2, "little") + data

        def cell(field, row, rest):
            return b"\0" + field.to_bytes(2, "little") + row.to_bytes(2, "little") + rest

        works_db = (record(0x5420, b"\0\0") + record(0x5405, b"\0\0") +
                    record(0x0006, b"\0" * 4 + (0).to_bytes(2, "little") * 2) +
                    record(0x000B, b"Name".ljust(24, b"\0")) +
                    record(0x000F, cell(0, 0, b"'alpha\0")) + record(0x0001, b""))
        made = {"works_db": works_db,
                "qawritewin": qaw.ljust(40, b"p") + text,
                "qawrite": b"z" * 30 + b"\x02\x00\xF0\x0F\x00\x00\x01\x02Dear Sir,\r\n" +
                b"T" * 1000}
        for name, data in made.items():
            known = [p for p in by_format.get(name, []) if "doubtful" not in p.split(os.sep)]
            if not known:
                path = os.path.join(prefix, "sample-" + name)
                with open(path, "wb") as f:
                    f.write(data)
                by_format[name] = [path] + by_format.get(name, [])
        rows = ["format\tfile\tstatus"]
        out = os.path.join(prefix, "out.png")
        for name in sorted(shown):
            if name in ("hex", "oemtext"):
                candidates = by_format.get("text", [])[:1]  # any file shows so
                extra = ["--type", "1" if name == "hex" else "26"]
            else:
                candidates = by_format.get(name, [])[:8]
                extra = []
            if not candidates:
                failures.append("no sample file of the shown format %s" % name)
                continue
            # The first few files of the format: at least one must be shown.
            for path in candidates:
                r = run("render", *extra, path, "-o", out, "--size", "320x200")
                if r.returncode == 0:
                    break
            where = path if path.startswith(prefix) else os.path.relpath(path, corpus)
            rows.append("%s\t%s\t%d" % (name, where, r.returncode))
            if r.returncode != 0:
                failures.append("%s: installed tool exit %d: %s" %
                                (name, r.returncode, r.stderr.decode(errors="replace")[-300:]))
        testenv.report("install_every_shown_format", "\n".join(rows))
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
