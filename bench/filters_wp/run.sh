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

# time_runs NAME FILE CMD...: best and median wall time of 3 runs, best CPU time (user + system,
# less disturbed by a busy machine), output words.
time_runs() {
  local name=$1 file=$2; shift 2
  local runs=()
  for i in 1 2 3; do
    runs+=("$(/usr/bin/time -f "%e %U %S" "$@" "$file" 2>&1 > "$work/out.txt" | tail -n 1)")
  done
  python3 - "$name" "$file" "$work/out.txt" "${runs[@]}" <<'PY'
import os, sys
name, path, out = sys.argv[1:4]
runs = [list(map(float, r.split())) for r in sys.argv[4:]]
wall = sorted(r[0] for r in runs)
cpu = min(r[1] + r[2] for r in runs)
mb = os.path.getsize(path) / 1e6
words = len(open(out, "rb").read().split())
print(f"{name:16s} {os.path.basename(path):14s} {mb:6.1f} MB  wall best {wall[0]*1000:7.0f} ms"
      f"  median {wall[1]*1000:7.0f} ms  cpu {cpu*1000:7.0f} ms  {mb/max(cpu, 1e-3):7.1f} MB/s cpu"
      f"  {words} words")
PY
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in "$largest" "$big"; do
  time_runs "$oursname" "$f" "${ours[@]}"
  time_runs "wpd2text" "$f" wpd2text
done

if [ -x "$build/bin/filters_wp_bench" ]; then
  echo
  WPF_BENCH_BIG="$big" "$build/bin/filters_wp_bench" --benchmark_counters_tabular=true
fi
