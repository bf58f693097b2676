#!/usr/bin/env bash
# Builds the tools and viewers (release build) and installs them under PREFIX (default
# /usr/local): bin/tessaline and bin/tessaline-desktop, the libraries in lib/tessaline, the
# manual pages, the desktop entry and the icon. Only the install step needs root, and only for
# a prefix the user cannot write.
#   bash scripts/install.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-/usr/local}
build=build/install
echo "== configuring $build"
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
targets=(tessaline tess_deliverables)
if cmake --build "$build" --target help | grep -q '^tessaline-desktop:'; then
  targets+=(tessaline-desktop tessaline_desktop_entry)
fi
echo "== building ${targets[*]}"
bash scripts/build-quiet.sh "$build" "${targets[@]}"
echo "== installing into $prefix"
if [ -w "$prefix" ] || { [ ! -e "$prefix" ] && [ -w "$(dirname "$prefix")" ]; }; then
  cmake --install "$build" --prefix "$prefix" >"$build/install.log"
elif [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  sudo cmake --install "$build" --prefix "$prefix" >"$build/install.log"
else
  cmake --install "$build" --prefix "$prefix" >"$build/install.log"
fi
echo "Installed: $prefix/bin/tessaline (man tessaline)"
if [ -x "$prefix/bin/tessaline-desktop" ]; then
  echo "           $prefix/bin/tessaline-desktop, also in the desktop's menu as Tessaline"
fi
