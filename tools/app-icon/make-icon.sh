#!/usr/bin/env bash
# Draws the application icon (a list sheet under a magnifier on the program's blue) with ImageMagick and
# writes app/icons/tovaro.png (256 px, the window's and the desktop entry's icon) and app/icons/tovaro.ico
# (16-256 px, the Windows executable's). Run by hand when the design changes; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=app/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1E63B5' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill white -draw 'roundrectangle 48,36 172,204 12,12' \
  -fill '#9DB9DD' -draw 'rectangle 70,68 150,80' -draw 'rectangle 70,96 150,108' \
  -draw 'rectangle 70,124 130,136' -draw 'rectangle 70,152 116,164' \
  -stroke '#F5A623' -strokewidth 26 -draw 'line 196,196 226,226' \
  -fill '#FFFFFFCC' -strokewidth 16 -draw 'circle 164,164 164,120' \
  "$work/256.png"
convert "$work/256.png" -strip "$out/tovaro.png"
for size in 16 24 32 48 64 128; do
  convert "$work/256.png" -resize ${size}x${size} "$work/$size.png"
done
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/128.png" \
  "$work/256.png" "$out/tovaro.ico"
