#!/usr/bin/env bash
# Installs, when missing, the Debian 12 packages Quorvane needs:
#   run   what building it and starting it needs;
#   test  that, and what the tests, the benchmarks, fuzzing, the install checks and the scripts need.
# Usage: bash scripts/setup.sh run|test
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  libicu-dev qt6-base-dev libgl-dev
  # The documents read: zip containers and compressed files, web pages, PDFs.
  libarchive-dev libisal-dev libgumbo-dev libpoppler-cpp-dev
  # The partial tallies' checksums and compression.
  libxxhash-dev libzstd-dev
  fonts-liberation
  # What scripts/run.sh asks whether an X display answers with, and the virtual display it
  # advises where none does.
  x11-utils xvfb xauth
)
test_packages=(
  git clang-format
  libgtest-dev libgmock-dev
  # The window system's own requests (a title bar's close) in the window tests.
  qt6-base-private-dev
  clang libclang-rt-14-dev
  wamerican
  xdotool x11-apps netpbm
  librsvg2-bin
  desktop-file-utils appstream lintian dpkg-dev file man-db
  slurm-wlm munge
  # What writes the PDFs the tests read, and locks one with a password.
  groff qpdf
  zsh
)

case ${1:-} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "Usage: bash scripts/setup.sh run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
