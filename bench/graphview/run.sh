#!/usr/bin/env bash
# Benchmarks of the graphics viewer in a release build, with ImageMagick decoding the same files.
#   bash bench/graphview/run.sh [build-dir]      (default build/release)
# Makes a 4000 x 4000 picture under /tmp at run time and writes it as a 24-bit BMP, an 8-bit
# PCX and a GIF; removes them at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
cmake --build "$build" --target graphview_bench >/dev/null

convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
work=$(mktemp -d /tmp/graphbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A smooth photo-like picture: two crossed gradients with a swirl, so that the 8-bit files
# carry a real 256-colour palette and the GIF codes have something to find.
"$convert" -size 4000x4000 gradient:'#ff2000-#0030ff' \
  \( -size 4000x4000 gradient:'#00ff40-#ffe000' -rotate 90 \) -compose Multiply -composite \
  -swirl 200 "$work/src.png"
"$convert" "$work/src.png" -type TrueColor BMP3:"$work/big24.bmp"
"$convert" "$work/src.png" -colors 256 -type Palette "$work/big8.pcx"
"$convert" "$work/src.png" -colors 256 "$work/big.gif"
ls -l "$work"/big*

GRAPH_BENCH_BMP="$work/big24.bmp" GRAPH_BENCH_PCX="$work/big8.pcx" GRAPH_BENCH_GIF="$work/big.gif" \
  "$build/bin/graphview_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

# ImageMagick decoding the same files (best of three, decode and write PPM to /dev/null).
echo "ImageMagick ($("$convert" -version | head -1 | cut -d' ' -f2,3)), convert FILE ppm:/dev/null, best of 3:"
for f in big24.bmp big8.pcx big.gif; do
  best=
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$convert" "$work/$f" ppm:/dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '  %-10s %6d ms\n' "$f" "$best"
done
