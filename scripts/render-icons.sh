#!/usr/bin/env bash
# Renders the icon's PNGs from data/org.quorvane.Quorvane.svg again, after the SVG has changed:
# the build and the install take them from data/icons/ as they are committed. Needs rsvg-convert
# (librsvg2-bin, which `scripts/setup.sh test` installs).
set -euo pipefail
cd "$(dirname "$0")/.."
id=org.quorvane.Quorvane
for size in 48 256; do
  mkdir -p "data/icons/${size}x$size"
  rsvg-convert --width "$size" --height "$size" --output "data/icons/${size}x$size/$id.png" "data/$id.svg"
  echo "wrote data/icons/${size}x$size/$id.png"
done
