#!/usr/bin/env bash
# The sound service beside sox in a release build: time to the first sample out and CPU per
# second of audio on the largest sample file (or the FILE given).
#   bash bench/sound/run.sh [build-dir] [FILE]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" -j 6 --target sound_bench tess_deliverables >/dev/null
"$build/bin/sound_bench" ${2:+"$2"}
