#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
# A new build folder leaves out the tests and benchmarks, whose packages `setup.sh run` does not
# install; one that scripts/test.sh made keeps them.
testing=()
[ -f build/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake --preset release "${testing[@]}"
cmake --build --preset release -j "$(nproc)"

# Whether a display can be opened: a Wayland socket that exists, or an X display that answers.
display_opens() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    case $WAYLAND_DISPLAY in
      /*) socket=$WAYLAND_DISPLAY ;;
      *) socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY ;;
    esac
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1
}

# A platform chosen by hand (vnc, offscreen, ...) needs no display.
if [ -z "${QT_QPA_PLATFORM:-}" ] && ! display_opens; then
  count=$(find "$PWD/build" -name quorvane-count -type f -perm -u+x -print -quit)
  cat >&2 << MESSAGE
Quorvane: no display can be opened here (DISPLAY='${DISPLAY:-}', WAYLAND_DISPLAY='${WAYLAND_DISPLAY:-}').
Instead:
  - start it on a virtual display:
      xvfb-run -a -s "-screen 0 1280x800x24" $PWD/build/app/Quorvane
  - or show it to a VNC viewer, which connects to port 5900 of this machine
    (open on every network interface, without a password):
      QT_QPA_PLATFORM=vnc $PWD/build/app/Quorvane
  - or count from the command line, without a window:
      ${count:-quorvane-count} --help
MESSAGE
  exit 1
fi
exec build/app/Quorvane "$@"
