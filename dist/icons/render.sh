#!/usr/bin/env bash
# Renders the committed PNG sizes of the icon from its SVG: run it after changing the
# SVG (needs rsvg-convert, Debian package librsvg2-bin). The build only copies them.
set -euo pipefail
icons=$(cd "$(dirname "$0")" && pwd)/hicolor
for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" -o "$icons/${size}x${size}/apps/tabulon.png" \
    "$icons/scalable/apps/tabulon.svg"
done
