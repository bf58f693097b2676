#!/bin/sh
# Builds the release configuration, makes a 1 KB and a 1 GB plain-text file under /tmp (never
# in the tree), and runs the word-processing viewer's benchmarks.
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build/release-wpview}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
cmake --build "$build" --target wpview_bench ZKA ZKWPPAR >/dev/null
small=/tmp/wpbench-1k.txt
big=/tmp/wpbench-1g.txt
python3 - "$small" "$big" <<'PY'
import os, sys
small, big = sys.argv[1], sys.argv[2]
line = b"The quick brown fox jumps over the lazy dog, line after line of plain text %08d\r\n"
with open(small, "wb") as f:
    f.write(b"".join(line % i for i in range(12))[:1024])
if not os.path.exists(big) or os.path.getsize(big) != 1 << 30:
    block = b"".join(line % i for i in range(4096))
    with open(big, "wb") as f:
        left = 1 << 30
        while left > 0:
            f.write(block[:left])
            left -= len(block[:left])
PY
WP_BENCH_SMALL=$small WP_BENCH_BIG=$big "$build/bin/wpview_bench" "$@"
