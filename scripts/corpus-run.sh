#!/usr/bin/env bash
# Runs every sample file through its viewer (open, every screen, select all, copy, print) in
# the given build (default: the sanitizer build), one child process per file with a time and
# memory bound; then converts every sample file to text and to PDF with `tessaline batch`, whose
# children run the leak checker before they end. Fails on any crash, sanitizer report, leak or
# bound exceeded in either.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
corpus=${TESS_CORPUS:-$(cd .. && pwd)/shared/corpus}
pdfs=$(mktemp -d)
trap 'rm -rf "$pdfs"' EXIT
export ASAN_OPTIONS=detect_leaks=1:exitcode=86:allocator_may_return_null=1
export LSAN_OPTIONS=exitcode=86:print_suppressions=0:suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1
export TESS_LIBDIR="$PWD/$build/lib"
# Sounds play through SDL's disk driver into nothing at full speed: every WAV runs the whole
# decode and output path, with no device and no waiting.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0
"$build/bin/corpus_run" --timeout 120 --max-rss 3072 --pdf-dir "$pdfs" "$corpus"
# A sanitizer report ends a batch child with status 86, which the summary counts as crashed.
for to in text pdf; do
  out="$pdfs/batch-$to"
  "$build/bin/tessaline" batch "$corpus" --to="$to" -o "$out" --timeout=120 \
      -j "$(($(nproc) < 4 ? $(nproc) : 4))" >"$out.log" || true
  tail -n 3 "$out.log"
  if awk -F'\t' 'NR > 1 && ($2 == "crashed" || $2 == "timeout") { print; bad = 1 } END { exit !bad }' \
       "$out/summary.tsv"; then
    echo "corpus-run: batch --to=$to: children crashed or timed out (above)" >&2
    exit 1
  fi
done
