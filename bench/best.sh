# Shell helpers the benchmark scripts source.

# best LABEL COMMAND...: runs the command three times and prints the best wall-clock time.
best() {
  local label=$1; shift
  local b=""
  for i in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    b=$(python3 -c "import sys; t=$e-$s; b='$b'; print(t if not b or t < float(b) else b)")
  done
  printf '%-44s %8.3f s\n' "$label" "$b"
}

# release_build DIR TARGET...: configures DIR as a release build when it is not one yet and
# builds the targets.
release_build() {
  local build=$1; shift
  if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_DESKTOP=OFF >/dev/null
  fi
  cmake --build "$build" -j 6 --target "$@" >/dev/null
}
