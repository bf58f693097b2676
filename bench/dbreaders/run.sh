#!/usr/bin/env bash
# Benchmarks of the Works database readers in a release build: open and first paint, End, and
# copy-all of 40,000-record databases (plain and compound-file), then the command-line host's
# copy of each for its whole wall-clock time.
#   bash bench/dbreaders/run.sh [build-dir]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" -j 6 --target dbreaders_bench ZKDBPAR ZKWDB ZKWDB3 >/dev/null
"$build/bin/dbreaders_bench" --benchmark_counters_tabular=true
