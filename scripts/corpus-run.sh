#!/usr/bin/env bash
# Runs every sample file through its viewer (open, every screen, select all, copy, print) in
# the given build (default: the sanitizer build), one child process per file with a time and
# memory bound; fails on any crash, sanitizer report, leak or bound exceeded.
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
