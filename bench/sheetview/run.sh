#!/usr/bin/env bash
# Benchmarks of the spreadsheet viewer in a release build, and gnumeric's ssconvert beside it
# converting the same 8,192 x 256 sheet to CSV.
#   bash bench/sheetview/run.sh [build-dir]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" -j 6 --target sheetview_bench ZKSPPAR ZKWK tessaline >/dev/null
work=$(mktemp -d /tmp/sheetbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
sheet="$work/full.wk1"
"$build/bin/sheetview_bench" --write "$sheet" 8192
"$build/bin/sheetview_bench" --benchmark_counters_tabular=true
best() {  # label, command...: the best of three wall-clock times
  local label=$1; shift
  local b=""
  for i in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    b=$(python3 -c "import sys; t=$e-$s; b='$b'; print(t if not b or t < float(b) else b)")
  done
  printf '%-44s %8.3f s\n' "$label" "$b"
}
best "tessaline copy (open, select all, copy)" "$build/bin/tessaline" copy "$sheet" -o "$work/ours.txt"
if command -v ssconvert >/dev/null; then
  best "ssconvert to CSV" ssconvert -T Gnumeric_stf:stf_csv "$sheet" "$work/peer.csv"
fi
