#!/usr/bin/env bash
# Benchmarks of the database viewer with the Works readers in a release build, and the tool's
# copy of the same 40,000-record databases end to end. No peer tool reads these formats.
#   bash bench/dbview/run.sh [build-dir]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" -j 6 --target dbview_bench ZKDBPAR ZKWDB ZKWDB3 tessaline >/dev/null
work=$(mktemp -d /tmp/dbbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bin/dbview_bench" --write plain "$work/plain.wdb"
"$build/bin/dbview_bench" --write mn0 "$work/mn0.wdb"
"$build/bin/dbview_bench" --benchmark_counters_tabular=true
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
best "tessaline copy, plain Works database" "$build/bin/tessaline" copy "$work/plain.wdb" -o "$work/plain.txt"
best "tessaline copy, Works 3 database (MN0)" "$build/bin/tessaline" copy "$work/mn0.wdb" -o "$work/mn0.txt"
