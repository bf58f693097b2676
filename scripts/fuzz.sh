#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) with libFuzzer under ASan and UBSan.
# A crash is kept as a regression fixture in fuzz/regressions/<target>/, which the ordinary test
# build replays from then on. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null || { echo "fuzz build failed"; exit 1; }
build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz-seeds/*.txt; do targets+=("$(basename "$f" .txt)"); done
fi
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# What the system libraries keep for the life of the process is not an input's leak (as in the
# sanitizer tests).
export LSAN_OPTIONS=print_suppressions=0:suppressions=$PWD/scripts/lsan.supp
status=0
printf '%-16s %8s %8s %10s %s\n' target seconds crashes execs/s corpus
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  crashes="fuzz/regressions/$t"
  mkdir -p "$work" "$crashes"
  seeds=()
  IFS=';' read -ra listed < "$build/fuzz-seeds/$t.txt"
  for s in "${listed[@]}"; do [ -e "$s" ] && seeds+=("$s"); done
  before=$(find "$crashes" -type f ! -name .keep | wc -l)
  log="$build/fuzz-work/$t.log"
  "$build/bin/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" -print_final_stats=1 "$work" "${seeds[@]}" >"$log" 2>&1
  after=$(find "$crashes" -type f ! -name .keep | wc -l)
  rate=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  size=$(find "$work" -type f | wc -l)
  printf '%-16s %8s %8s %10s %s\n' "$t" "$seconds" "$((after - before))" "${rate:-?}" "$size"
  [ "$after" -gt "$before" ] && status=1
done
exit $status
