#!/usr/bin/env bash
# Installs what is missing (that step alone needs root), builds the tools and the viewers (no
# tests, fuzzers or benchmarks), makes sample files and shows them with the tessaline tool: a
# text document (its window as text, its copied text, a PNG of the window and a PDF print) and
# a ZIP archive of it (the member listing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "== configuring build/dev"
cmake --preset dev >build-configure.log 2>&1 || { cat build-configure.log >&2; exit 1; }
mv build-configure.log build/dev/configure.log
targets=(tessaline tess_deliverables)
if cmake --build build/dev --target help | grep -q '^tessaline-desktop:'; then
  targets+=(tessaline-desktop tessaline_desktop_entry)
fi
echo "== building ${targets[*]}"
bash scripts/build-quiet.sh build/dev "${targets[@]}"

tool=build/dev/bin/tessaline
out=build/dev/demo
mkdir -p "$out"

# A sample document made here: a few paragraphs in Windows-1252, CR LF line ends.
sample="$out/sample.txt"
{
  printf 'Tessaline demo document\r\n\r\n'
  printf 'This file was written by scripts/demo.sh and is shown by the word-processing\r\n'
  printf 'viewer through its plain-text filter. Accented letters come through too: caf\xe9,\r\n'
  printf 'na\xefve, se\xf1or.\r\n\r\n'
  for i in $(seq 1 12); do printf 'Line %02d\tof the sample, with a tab.\r\n' "$i"; done
} > "$sample"
(cd "$out" && rm -f sample.zip && python3 -c "
import zipfile
with zipfile.ZipFile('sample.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('sample.txt')
    z.writestr('notes/readme.txt', 'A second member.\r\n')
")

echo "== tessaline identify"
"$tool" identify "$sample" "$out/sample.zip"
echo "== tessaline view $sample"
"$tool" view "$sample"
echo "== tessaline copy $sample -o $out/sample-copied.txt"
"$tool" copy "$sample" -o "$out/sample-copied.txt"
head -3 "$out/sample-copied.txt"; echo
echo "== tessaline render $sample -o $out/sample.png"
"$tool" render "$sample" --size 640x360 -o "$out/sample.png"
echo "== tessaline print $sample -o $out/sample.pdf"
"$tool" print "$sample" -o "$out/sample.pdf"
echo "== tessaline view $out/sample.zip"
"$tool" view "$out/sample.zip"
"$tool" render "$out/sample.zip" --size 640x200 -o "$out/sample-zip.png"
echo
echo "Written: $out/sample.png, $out/sample-zip.png, $out/sample-copied.txt, $out/sample.pdf"
echo
echo "The tools are in $PWD/build/dev/bin:"
echo "  build/dev/bin/tessaline --help          the command-line tool"
echo "  man build/dev/share/man/man1/tessaline.1"
if [ -x build/dev/bin/tessaline-desktop ]; then
  echo "  build/dev/bin/tessaline-desktop $out/sample.txt   the desktop viewer (needs a display)"
fi
echo "To install them under /usr/local: sudo bash scripts/install.sh"
