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
# The same lines in both files (42 bytes each), so that the first paint draws as much of
# either: the small file fills the 25 rows of the view as the big one does.
line = b"The quick brown fox jumps over it %06d\r\n"
with open(small, "wb") as f:
    f.write(b"".join(line % i for i in range(25))[:1024])
marker = big + ".v2"
if not os.path.exists(marker) or not os.path.exists(big) or os.path.getsize(big) != 1 << 30:
    block = b"".join(line % i for i in range(4096))
    with open(big, "wb") as f:
        left = 1 << 30
        while left > 0:
            f.write(block[:left])
            left -= len(block[:left])
    open(marker, "w").close()
PY
WP_BENCH_SMALL=$small WP_BENCH_BIG=$big "$build/bin/wpview_bench" "$@"
