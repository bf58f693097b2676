#!/usr/bin/env bash
# Benchmarks of the Excel 5 reader in a release build, and beside them on the same workbook of
# 16,384 rows: xlrd reading every cell, ssconvert converting it to CSV, and our command-line
# copy (open, select all, copy).
#   bash bench/excel5/run.sh [build-dir]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
source bench/best.sh
release_build "$build" excel5_bench ZKSPPAR ZKXL5 tessaline
work=$(mktemp -d /tmp/excel5bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
book="$work/big.xls"
"$build/bin/excel5_bench" --write "$book" 16384
"$build/bin/excel5_bench" --benchmark_counters_tabular=true
best "tessaline copy (open, select all, copy)" "$build/bin/tessaline" copy "$book" -o "$work/ours.txt"
if /usr/bin/python3 -c 'import xlrd' 2>/dev/null; then
  best "xlrd (open, every cell's value)" /usr/bin/python3 -c "
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
for s in b.sheets():
    for r in range(s.nrows):
        s.row_values(r)" "$book"
fi
if command -v ssconvert >/dev/null; then
  best "ssconvert to CSV" ssconvert -T Gnumeric_stf:stf_csv "$book" "$work/peer.csv"
fi
