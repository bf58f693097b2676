#!/usr/bin/env python3
"""make_big.py SOURCE OUT MEGABYTES
Writes a WordPerfect document of about MEGABYTES MB: SOURCE's prefix and document area, then the
document area repeated (its functions are self-delimiting, so the repeats read as more text)."""
import struct
import sys

src, out, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
doc = struct.unpack("<I", data[4:8])[0]
area = data[doc:]
target = mb << 20
with open(out, "wb") as f:
    f.write(data)
    size = len(data)
    while size + len(area) <= target:
        f.write(area)
        size += len(area)
