#!/usr/bin/env bash
# Installs what is needed, builds, makes a sample document and shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
echo "demo: the viewers are not built yet"
