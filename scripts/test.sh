#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the developer build, then the
# sanitizer build and the corpus run under it. After each test run the comparison tables that
# the tests wrote (build/<preset>/reports) are printed, so the log shows what was compared.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
print_reports() {
  local dir=$1
  [ -d "$dir" ] || return 0
  for f in "$dir"/*.txt; do
    [ -e "$f" ] || continue
    echo "==== comparison: $(basename "$f" .txt)"
    cat "$f"
  done
}
# Each step's start and the time since the first go into the log: on a slow machine it shows
# where the minutes went.
step() {
  echo "==== $(date -u +%H:%M:%S) (+${SECONDS}s, $jobs jobs): $*"
}
step "developer build"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
rm -rf build/dev/reports
step "developer build's tests"
ctest --preset dev -j "$jobs"
print_reports build/dev/reports
step "sanitizer build"
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
rm -rf build/asan/reports
step "sanitizer build's tests"
ctest --preset asan-ubsan -j "$jobs"
# The corpus run is part of every test run: a missing script is a failure, never a skip.
step "corpus run"
bash scripts/corpus-run.sh build/asan
step "all passed"
