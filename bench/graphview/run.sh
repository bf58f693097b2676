#!/usr/bin/env bash
# Benchmarks of the graphics viewer in a release build, with ImageMagick decoding the same files.
#   bash bench/graphview/run.sh [build-dir]      (default build/release)
# Makes a 4000 x 4000 picture under /tmp at run time and writes it as a 24-bit BMP, a BMP
# holding a JPEG stream (quality 90; ImageMagick decodes the stream itself), an 8-bit PCX, a
# GIF and an LZW TIFF with the horizontal predictor, and an A4 page of text at 300 dpi
# (2480 x 3508) as a CCITT Group 4 TIFF; removes them at the end. The TIFF files are also
# decoded by libtiff's own tools, tiffcp (to uncompressed) and tiff2rgba.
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
"$convert" "$work/src.png" -quality 90 "$work/big.jpg"
# The stream behind a 40-byte header of compression 4 (bits per pixel 0, the stream's length).
/usr/bin/python3 - "$work/big.jpg" "$work/big-jpeg.bmp" <<'PY'
import struct, sys
j = open(sys.argv[1], 'rb').read()
info = struct.pack('<IiiHHIIiiII', 40, 4000, 4000, 1, 0, 4, len(j), 0, 0, 0, 0)
open(sys.argv[2], 'wb').write(b'BM' + struct.pack('<IHHI', 54 + len(j), 0, 0, 54) + info + j)
PY
"$convert" "$work/src.png" -colors 256 "$work/big.gif"
"$convert" "$work/src.png" -type TrueColor -depth 8 -compress none "$work/plain.tif"
tiffcp -c lzw:2 "$work/plain.tif" "$work/big-lzw.tif"
rm "$work/plain.tif"
head -c 9000 /usr/share/common-licenses/GPL-3 >"$work/page.txt"
"$convert" -size 2480x3508 xc:white -density 300 -fill black -font DejaVu-Sans -pointsize 9 \
  -annotate +150+150 "$(cat "$work/page.txt")" -monochrome -compress Group4 "$work/a4-g4.tif"
ls -l "$work"/big* "$work"/a4-g4.tif

GRAPH_BENCH_BMP="$work/big24.bmp" GRAPH_BENCH_BMP_JPEG="$work/big-jpeg.bmp" GRAPH_BENCH_PCX="$work/big8.pcx" GRAPH_BENCH_GIF="$work/big.gif" \
  GRAPH_BENCH_TIFF_LZW="$work/big-lzw.tif" GRAPH_BENCH_TIFF_G4="$work/a4-g4.tif" \
  "$build/bin/graphview_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

# ImageMagick decoding the same files (best of three, decode and write PPM to /dev/null).
echo "ImageMagick ($("$convert" -version | head -1 | cut -d' ' -f2,3)), convert FILE ppm:/dev/null, best of 3:"
# Best of three runs of a command, in milliseconds.
best_of_3() {
  local best= start ms
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
for f in big24.bmp big.jpg big8.pcx big.gif big-lzw.tif a4-g4.tif; do
  printf '  %-12s %6d ms\n' "$f" "$(best_of_3 "$convert" "$work/$f" ppm:/dev/null)"
done
echo "libtiff's tools ($(tiffinfo 2>&1 | grep -m1 -o 'LIBTIFF, Version [0-9.]*')), best of 3:"
for f in big-lzw.tif a4-g4.tif; do
  printf '  %-12s tiffcp -c none %6d ms   tiff2rgba %6d ms\n' "$f" \
    "$(best_of_3 tiffcp -c none "$work/$f" "$work/out.tif")" \
    "$(best_of_3 tiff2rgba -c none "$work/$f" "$work/out.tif")"
done
