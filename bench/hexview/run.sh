#!/usr/bin/env bash
# Benchmarks of the hex viewer in a release build, with the peer tool beside the find.
#   bash bench/hexview/run.sh [build-dir]      (default build/release)
# Makes its files under /tmp at run time and removes them at the end: a sparse file of
# 4 GB - 1 bytes, and a 1 GB file of text lines with a 15-byte marker at its very end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" --target hexview_bench >/dev/null

work=$(mktemp -d /tmp/hexbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
big="$work/4gb.bin"
gig="$work/1gb.txt"
marker='HEXVIEWMARKEND!'

truncate -s 4294967295 "$big"
printf 'ABCDEFGHIJKLMNO' | dd of="$big" bs=1 seek=4294967280 conv=notrunc status=none
# 1 GB of 64-character lines of letters (no marker inside), then the marker at the end.
python3 - "$gig" "$marker" <<'PY'
import random, sys
path, marker = sys.argv[1], sys.argv[2].encode()
size = 1 << 30
rng = random.Random(1)
alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
line = bytes(rng.choice(alphabet) for _ in range(63)) + b"\n"
block = b"".join(bytes(line[(i * 7) % 64:] + line[:(i * 7) % 64]) for i in range(1024))
with open(path, "wb") as f:
    left = size - len(marker)
    while left >= len(block):
        f.write(block); left -= len(block)
    f.write(block[:left]); f.write(marker)
PY
cat "$gig" >/dev/null  # into the page cache, for both tools alike

digits=$(printf '%s' "$marker" | xxd -p -u)
HEX_BENCH_4GB="$big" HEX_BENCH_1GB="$gig" HEX_BENCH_DIGITS="$digits" \
  "$build/bin/hexview_bench" --benchmark_counters_tabular=true

echo
echo "Peer tool on the same 1 GB (grep -c -F for the marker):"
for i in 1 2 3; do
  start=$(date +%s.%N)
  count=$(LC_ALL=C grep -c -F -- "$marker" "$gig")
  end=$(date +%s.%N)
  python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'grep -c: {s*1000:.0f} ms, {1024/s:.0f} MB/s (count {sys.argv[3]})')" "$start" "$end" "$count"
done
