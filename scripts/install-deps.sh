#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on Debian 12 (run as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3
  libzip-dev zip unzip
  libsodium-dev minisign
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfftw3-dev python3 python3-numpy python3-scipy python3-dbus python3-gi
  socat dbus dbus-x11 libglib2.0-bin xvfb xauth
  clang libclang-rt-14-dev clang-format
  poppler-utils
  lintian desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
