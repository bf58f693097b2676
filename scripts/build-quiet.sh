#!/usr/bin/env bash
# Builds the given targets of a configured build folder with one line of progress on a terminal
# (the whole output goes to BUILD/build.log; on failure its end is shown).
#   scripts/build-quiet.sh BUILD TARGET...
set -euo pipefail
build=$1
shift
log="$build/build.log"
status=0
if [ -t 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target "$@" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
    printf '\r  building %s ' "${step:-...}"
    sleep 0.5
  done
  wait "$pid" || status=$?
  printf '\r%40s\r' ''
else
  cmake --build "$build" -j "$(nproc)" --target "$@" >"$log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "build failed: the whole output is in $log" >&2
  exit "$status"
fi
echo "  built: $* (output in $log)"
