#!/usr/bin/env bash
# Makes the README's screenshots of Quorvane on a virtual display:
#   docs/screenshot.png   the window at its first size after a click on "Show 2 word  phrase summary";
#   docs/list-filter.png  a larger window with the 2-word list filtered by "the", after a
#                         double-click on "of the (3)" with its other occurrences highlighted;
#   docs/contexts.png     the contexts window of "of the" in the GPL, version 3, as Debian installs it,
#                         with its dispersion plot, a row chosen.
# Usage: bash scripts/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ -z "${QUORVANE_ON_XVFB:-}" ]; then
  bash scripts/setup.sh test
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j "$(nproc)" --target Quorvane
  QUORVANE_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build"
fi

mkdir -p docs
save() {
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "docs/$1"
  echo "wrote docs/$1"
}

# Starts the program with arguments "$@" and clicks Show2Btn once its window shows.
start() {
  "$build/app/Quorvane" "$@" &
  program=$!
  window=$(xdotool search --sync --onlyvisible --name '^Quorvane $' | head -n 1)
  sleep 1
  # Show2Btn's centre, relative to the window: the panel's origin is the window's.
  xdotool mousemove --window "$window" 593 141 click 1
  sleep 1
}

start
trap 'kill "$program"' EXIT
save screenshot.png

# At 1240 x 700, moved to the corner so that it fits the screen: the middle column moves right by half the extra width, 129 pixels, and the
# filter field, below the list, down by the extra height, 209 pixels.
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 1240 700
sleep 1
xdotool mousemove --window "$window" 722 141 click 1
sleep 1
xdotool mousemove --window "$window" 1000 617 click 1
xdotool type --delay 50 "the"
sleep 1
# The first line of the list, "of the (3)".
xdotool mousemove --window "$window" 900 8 click --repeat 2 --delay 100 1
sleep 1
save list-filter.png

kill "$program"
wait "$program" || true
start /usr/share/common-licenses/GPL-3
# The filter field below the list, at the first size; then the list's only line, that of "of the".
xdotool mousemove --window "$window" 871 408 click 1
xdotool type --delay 50 "of the"
sleep 1
xdotool mousemove --window "$window" 771 8 click 1
xdotool key ctrl+k
contexts=$(xdotool search --sync --onlyvisible --name '^Contexts of' | head -n 1)
xdotool windowmove --sync "$contexts" 0 0
xdotool windowsize --sync "$contexts" 1180 520
sleep 1
# The plot's tick nearest to a third of its width: its occurrence is selected and marked.
xdotool mousemove --window "$contexts" 330 22 click 1
sleep 1
window=$contexts save contexts.png
