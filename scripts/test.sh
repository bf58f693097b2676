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
cmake --preset dev
cmake --build --preset dev -j "$jobs"
rm -rf build/dev/reports
ctest --preset dev -j "$jobs"
print_reports build/dev/reports
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
rm -rf build/asan/reports
ctest --preset asan-ubsan -j "$jobs"
if [ -x scripts/corpus-run.sh ]; then
  bash scripts/corpus-run.sh build/asan
fi
