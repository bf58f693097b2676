#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the developer build, then the
# sanitizer build and the corpus run under it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs"
if [ -x scripts/corpus-run.sh ]; then
  bash scripts/corpus-run.sh build/asan
fi
