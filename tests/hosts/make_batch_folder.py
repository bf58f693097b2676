#!/usr/bin/env python3
"""Makes a folder of mixed files for a batch run: the sample corpus, generated text documents
and ZIP archives, truncated and bit-flipped copies of corpus files, and random bytes.
Usage: make_batch_folder.py CORPUS OUTDIR [COUNT]"""
import io
import os
import random
import sys
import zipfile


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rng = random.Random(1994)
    samples = []
    for root, _, files in os.walk(corpus):
        for name in files:
            if name not in ("README.md", "MANIFEST.tsv"):
                samples.append(os.path.join(root, name))
    samples.sort()
    os.makedirs(out, exist_ok=True)
    made = 0

    def write(rel, data):
        nonlocal made
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        made += 1

    for s in samples:
        if made >= count:
            break
        with open(s, "rb") as f:
            write(os.path.join("corpus", os.path.relpath(s, corpus)), f.read())
    words = ("alpha beta gamma delta caf\xe9 na\xefve r\xe9sum\xe9 tab\tstop line "
             "paragraph viewer window").split(" ")
    kinds = ["text", "zip", "truncated", "flipped", "random"]
    i = 0
    while made < count:
        kind = kinds[i % len(kinds)]
        i += 1
        if kind == "text":
            lines = [" ".join(rng.choice(words) for _ in range(rng.randint(0, 14)))
                     for _ in range(rng.randint(1, 400))]
            write(f"generated/text/doc{i:04}.txt", "\r\n".join(lines).encode("cp1252"))
        elif kind == "zip":
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
                for m in range(rng.randint(1, 12)):
                    z.writestr(f"dir{m % 3}/member{m}.txt", "x" * rng.randint(0, 5000))
            write(f"generated/zip/arc{i:04}.zip", buf.getvalue())
        elif kind in ("truncated", "flipped"):
            s = rng.choice(samples)
            with open(s, "rb") as f:
                data = bytearray(f.read())
            if not data:
                continue
            if kind == "truncated":
                data = data[: rng.randint(1, max(1, len(data) - 1))]
            else:
                for _ in range(rng.randint(1, 32)):
                    data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            write(f"generated/{kind}/{i:04}-{os.path.basename(s)}", bytes(data))
        else:
            write(f"generated/random/{i:04}.bin", os.urandom(rng.randint(0, 20000)))
    print(f"{made} files in {out}")


if __name__ == "__main__":
    main()
