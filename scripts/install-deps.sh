#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need (root only when
# some are missing).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev fonts-liberation fonts-dejavu-core fonts-opensymbol fonts-droid-fallback
  libgsf-1-dev
  libsndfile1-dev libsdl2-dev sox
  qt6-base-dev xvfb xauth xclip x11-utils
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  unzip zip lhasa libwpd-tools libwps-tools antiword catdoc imagemagick poppler-utils
  libspng-dev hyperfine xxd time nettle-dev slurm-wlm slurmd slurmctld slurm-client munge
  gnumeric python3-xlrd
  libtiff-dev libtiff-tools libjpeg-dev
  libwmf-bin libreoffice-draw
  netpbm less
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root (sudo bash scripts/install-deps.sh), then run this again." >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
