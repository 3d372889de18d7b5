#!/usr/bin/env bash
# Installs, when missing, every Debian 12 package needed to build, run and test Quorvane.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libicu-dev libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  libarchive-dev libgumbo-dev libpoppler-cpp-dev libzstd-dev groff qpdf
  fonts-liberation xvfb xauth
  clang libclang-rt-14-dev
  wamerican
  xdotool x11-apps netpbm
  librsvg2-bin x11-utils
  desktop-file-utils appstream lintian dpkg-dev file man-db
  slurm-wlm munge
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
