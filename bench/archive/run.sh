#!/usr/bin/env bash
# Benchmarks of the archive readers and viewer in a release build, with the peer tools beside
# them on the same files.
#   bash bench/archive/run.sh [build-dir]      (default build/release)
# Makes under /tmp, at run time, a ZIP of 65,535 empty members (with zip) and LZH archives of
# 65,535 members at header levels 0, 1 and 2 (with our own writer; lha can only list), and
# removes them at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" --target archive_bench >/dev/null

work=$(mktemp -d /tmp/arcbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# 65,535 empty files in 64 directories, zipped.
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(64):
    os.makedirs(os.path.join(root, f"dir{d}"), exist_ok=True)
for i in range(65535):
    open(os.path.join(root, f"dir{i % 64}", f"file{i}.txt"), "w").close()
PY
(cd "$work/tree" && find . -type f | sed 's|^\./||' | zip -q -D "$work/big.zip" -@)
for level in 0 1 2; do
  "$build/bin/archive_bench" --write-lzh "$level" "$work/big$level.lzh"
done

ARC_BENCH_ZIP="$work/big.zip" ARC_BENCH_LZH0="$work/big0.lzh" ARC_BENCH_LZH1="$work/big1.lzh" \
  ARC_BENCH_LZH2="$work/big2.lzh" "$build/bin/archive_bench" --benchmark_counters_tabular=true

timeit() {  # label, command...
  local label=$1; shift
  local best=""
  for i in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$label: best of 5 ${best} ms"
}

echo
echo "Peer tools on the same files:"
echo "zipinfo members: $(zipinfo -1 "$work/big.zip" | wc -l)"
timeit "zipinfo big.zip" zipinfo "$work/big.zip"
for level in 0 1 2; do
  echo "lha l members (level $level): $(lha l "$work/big$level.lzh" | grep -c 'file[0-9]*\.txt')"
  timeit "lha l big$level.lzh" lha l "$work/big$level.lzh"
done
