#!/usr/bin/env bash
# Makes docs/screenshot.png: Quorvane on a virtual display, after a click on
# "Show 2 word  phrase summary". Usage: bash scripts/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ -z "${QUORVANE_ON_XVFB:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j "$(nproc)" --target Quorvane
  QUORVANE_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build"
fi

"$build/app/Quorvane" &
program=$!
trap 'kill "$program"' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Quorvane $' | head -n 1)
sleep 1
# Show2Btn's centre, relative to the window: the panel's origin is the window's.
xdotool mousemove --window "$window" 593 141 click 1
sleep 1
mkdir -p docs
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > docs/screenshot.png
echo "wrote docs/screenshot.png"
