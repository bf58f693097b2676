#!/usr/bin/env bash
# Benchmarks of the WordPerfect and Word filters in a release build, beside the peer converter.
#   bash bench/filters_wp/run.sh [build-dir]      (default build/release)
# Times the whole text of the largest sample document (wp6/TOPOPREC.WPD, 1.1 MB) and of a 50 MB
# WordPerfect 6 document made under /tmp at run time by repeating that one's document area:
# `tessaline text` when the host is built (else wptext, the filter driven the same way through
# its exported entry points), and wpd2text on the same files. Then the in-process stream
# benchmark (filters_wp_bench). The big file is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
corpus=$(cd .. && pwd)/shared/corpus
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
fi
targets="ZKWP ZKWP6 ZKWD wptext"
cmake --build "$build" --target $targets >/dev/null
cmake --build "$build" --target tessaline >/dev/null 2>&1 || true
cmake --build "$build" --target filters_wp_bench >/dev/null 2>&1 || true

work=$(mktemp -d /tmp/wpfbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
largest="$corpus/wp6/TOPOPREC.WPD"
big="$work/big50.wpd"
python3 bench/filters_wp/make_big.py "$largest" "$big" 50
cat "$largest" "$big" >/dev/null  # into the page cache, for every tool alike

if [ -x "$build/bin/tessaline" ]; then
  ours=("$build/bin/tessaline" text)
  oursname="tessaline text"
else
  ours=("$build/bin/wptext" "$build/lib/ZKWP6.DLL")
  oursname="wptext ZKWP6"
fi

# time_runs NAME FILE CMD...: best and median wall time of 3 runs, output words.
time_runs() {
  local name=$1 file=$2; shift 2
  local times=()
  for i in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" "$file" > "$work/out.txt"
    end=$(date +%s.%N)
    times+=("$(python3 -c "print(float('$end')-float('$start'))")")
  done
  python3 - "$name" "$file" "$work/out.txt" "${times[@]}" <<'PY'
import os, sys
name, path, out = sys.argv[1:4]
t = sorted(float(x) for x in sys.argv[4:])
mb = os.path.getsize(path) / 1e6
words = len(open(out, "rb").read().split())
print(f"{name:16s} {os.path.basename(path):16s} {mb:7.1f} MB  best {t[0]*1000:8.0f} ms  "
      f"median {t[1]*1000:8.0f} ms  {mb/t[0]:8.1f} MB/s  {words} words")
PY
}

for f in "$largest" "$big"; do
  time_runs "$oursname" "$f" "${ours[@]}"
  time_runs "wpd2text" "$f" wpd2text
done

if [ -x "$build/bin/filters_wp_bench" ]; then
  echo
  WPF_BENCH_BIG="$big" "$build/bin/filters_wp_bench" --benchmark_counters_tabular=true
fi
