#!/usr/bin/env bash
# Render time of the largest corpus metafile (tiger2.wmf) through tessaline (both viewer builds),
# beside LibreOffice (soffice --convert-to png) and libwmf's wmf2gd on the same file.
#   bash bench/mfview/run.sh [build-dir] [file]     (defaults build/release, tiger2.wmf)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
file=${2:-${TESS_CORPUS:-../shared/corpus}/wmf/tiger2.wmf}
if [ ! -x "$build/bin/tessaline" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
  cmake --build "$build" -j 6 --target tessaline tess_deliverables >/dev/null
fi
for tool in hyperfine soffice wmf2gd; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d /tmp/wmfbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
ls -l "$file"
hyperfine --warmup 2 --runs 10 -N --export-markdown "$work/table.md" \
  -n "tessaline render (ZKWMFM)" "$build/bin/tessaline render --size 800x600 -o $work/t.png $file" \
  -n "tessaline render (ZKWMF)" "env TESS_WMF_VIEWER=ZKWMF $build/bin/tessaline render --size 800x600 -o $work/i.png $file" \
  -n "wmf2gd" "wmf2gd -t png --maxwidth=800 --maxheight=600 --maxpect -o $work/g.png $file" \
  -n "soffice --convert-to png" "soffice --headless --convert-to png --outdir $work $file"
cat "$work/table.md"
