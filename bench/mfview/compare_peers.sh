#!/usr/bin/env bash
# The corpus metafiles side by side with LibreOffice: each file rendered by tessaline (copy, the
# whole picture) and by `soffice --headless --convert-to png`, both cropped to the drawing and
# scaled to the same size, blurred a little, and compared with ImageMagick
# (`compare -metric AE -fuzz 10%`). Prints one row a file: the share of differing pixels.
#   bash bench/mfview/compare_peers.sh [build-dir] [out-dir]   (defaults build/dev, a temp dir)
# TESS_WMF_VIEWER=ZKWMF compares the imaging build instead of the plain one. LO_ROUTE=pdf has
# LibreOffice write PDF instead, rasterised by pdftoppm at 384 dpi: its PNG export draws a
# picture at its physical size at 96 dpi, a few dozen pixels high for a small formula, which
# leaves little to compare. LO_REUSE=1 keeps LibreOffice's pictures already in out-dir/lo.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
out=${2:-$(mktemp -d /tmp/wmfcompare.XXXXXX)}
corpus=${TESS_CORPUS:-../shared/corpus}/wmf
mkdir -p "$out/lo" "$out/tess" "$out/cmp"
for tool in soffice compare convert; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)"; exit 1; }
done
if [ -n "${LO_REUSE:-}" ] && ls "$out/lo"/*.png >/dev/null 2>&1; then
  :  # LibreOffice's pictures from an earlier run in the same out-dir
elif [ "${LO_ROUTE:-png}" = pdf ]; then
  soffice --headless --convert-to pdf --outdir "$out/lo" "$corpus"/*.wmf >/dev/null 2>&1
  for p in "$out/lo"/*.pdf; do pdftoppm -r 384 -singlefile -png "$p" "${p%.pdf}"; done
else
  soffice --headless --convert-to png --outdir "$out/lo" "$corpus"/*.wmf >/dev/null 2>&1
fi
printf "%-26s %9s %9s %8s\n" file tessaline libreoff differ
total=0
for f in "$corpus"/*.wmf; do
  b=$(basename "$f" .wmf)
  lo="$out/lo/$b.png" tess="$out/tess/$b.png"
  # Ours rendered at the scale LibreOffice drew the picture at: a placeable file's own box at
  # its physical size (96 dpi for PNG, 384 for the PDF route), so that both draw the same pixel
  # grid and trimming only cuts white margins. Cutting both to their drawn pixels and scaling
  # ours to LibreOffice's box instead scaled ours twice and, where a white background is part of
  # the picture, matched boxes of different things. A plain file has no size: ours at about
  # the size of LibreOffice's drawn pixels (at least 200 pixels wide).
  want=800x600
  dpi=96
  [ "${LO_ROUTE:-png}" = pdf ] && dpi=384
  placed=$(python3 - "$f" "$dpi" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read(22)
if len(d) == 22 and d[:4] == b'\xd7\xcd\xc6\x9a':
    l, t, r, b, inch = struct.unpack_from('<hhhhH', d, 6)
    k = int(sys.argv[2]) / inch if inch else 0
    w, h = abs(r - l) * k, abs(b - t) * k
    if w >= 1 and h >= 1:
        # A whole multiple of that scale, at least 800 pixels wide where it fits in 4000,
        # so that scaling ours down to LibreOffice's box smooths it as LibreOffice smooths.
        n = max(1, min(800 // max(w, 1), 4000 // max(w, h)))
        if 16 <= w * n <= 8000 and 16 <= h * n <= 8000:
            print(f"{round(w * n) + 4}x{round(h * n) + 4}")
PY
)
  if [ -n "$placed" ]; then
    want=$placed
  elif [ -s "$lo" ]; then
    want=$(convert "$lo" -background white -alpha remove -alpha off -fuzz 2% -trim +repage \
      -format '%w %h' info: 2>/dev/null | awk '{ k = $1 < 200 ? 200 / $1 : 1;
        printf "%dx%d", $1 * k + 8, $2 * k + 8 }')
  fi
  "$build/bin/tessaline" copy --size "$want" -o "$tess" "$f" >/dev/null 2>&1 || true
  if [ ! -s "$lo" ] || [ ! -s "$tess" ]; then
    printf "%-26s %9s %9s %8s\n" "$b" "$([ -s "$tess" ] && echo ok || echo none)" \
      "$([ -s "$lo" ] && echo ok || echo none)" "-"
    continue
  fi
  # The drawing's box in each (LibreOffice's page, our picture), then ours scaled to the size
  # LibreOffice drew it at, and both blurred a little.
  convert "$lo" -background white -alpha remove -alpha off -fuzz 2% -trim +repage \
    "$out/cmp/$b.lo.trim.png" 2>/dev/null
  size=$(identify -format '%wx%h' "$out/cmp/$b.lo.trim.png")
  convert "$out/cmp/$b.lo.trim.png" -blur 0x1 "$out/cmp/$b.lo.png"
  convert "$tess" -background white -alpha remove -alpha off -fuzz 2% -trim +repage \
    -resize "$size!" -blur 0x1 "$out/cmp/$b.tess.png" 2>/dev/null
  ae=$(compare -metric AE -fuzz 10% "$out/cmp/$b.tess.png" "$out/cmp/$b.lo.png" null: 2>&1 || true)
  ae=${ae%% *}
  pct=$(awk -v a="$ae" -v s="$size" 'BEGIN { split(s, d, "x"); printf "%.2f", 100 * a / (d[1] * d[2]) }')
  printf "%-26s %9s %9s %7s%%\n" "$b" ok ok "$pct"
done
echo "images in $out"
