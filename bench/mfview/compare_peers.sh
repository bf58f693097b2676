#!/usr/bin/env bash
# The corpus metafiles side by side with LibreOffice: each file rendered by tessaline (copy, the
# whole picture) and by `soffice --headless --convert-to png`, both cropped to the drawing and
# scaled to the same size, blurred a little, and compared with ImageMagick
# (`compare -metric AE -fuzz 10%`). Prints one row a file: the share of differing pixels.
#   bash bench/mfview/compare_peers.sh [build-dir] [out-dir]   (defaults build/dev, a temp dir)
# TESS_WMF_VIEWER=ZKWMF compares the imaging build instead of the plain one. LO_ROUTE=pdf has
# LibreOffice write PDF instead, rasterised by pdftoppm at 384 dpi: its PNG export draws a
# picture at its physical size at 96 dpi, a few dozen pixels high for a small formula, which
# leaves little to compare.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
out=${2:-$(mktemp -d /tmp/wmfcompare.XXXXXX)}
corpus=${TESS_CORPUS:-../shared/corpus}/wmf
mkdir -p "$out/lo" "$out/tess" "$out/cmp"
for tool in soffice compare convert; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)"; exit 1; }
done
if [ "${LO_ROUTE:-png}" = pdf ]; then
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
  # Ours rendered at about the size LibreOffice drew the picture (at least 200 pixels wide).
  want=800x600
  if [ -s "$lo" ]; then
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
