#!/usr/bin/env bash
# Benchmarks of the spreadsheet viewer in a release build, and gnumeric's ssconvert beside it
# converting the same 8,192 x 256 sheet to CSV.
#   bash bench/sheetview/run.sh [build-dir]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
source bench/best.sh
release_build "$build" sheetview_bench ZKSPPAR ZKWK tessaline
work=$(mktemp -d /tmp/sheetbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
sheet="$work/full.wk1"
"$build/bin/sheetview_bench" --write "$sheet" 8192
"$build/bin/sheetview_bench" --benchmark_counters_tabular=true
best "tessaline copy (open, select all, copy)" "$build/bin/tessaline" copy "$sheet" -o "$work/ours.txt"
if command -v ssconvert >/dev/null; then
  best "ssconvert to CSV" ssconvert -T Gnumeric_stf:stf_csv "$sheet" "$work/peer.csv"
fi
