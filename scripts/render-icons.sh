#!/usr/bin/env bash
# Renders data/tarnel.svg into the fixed sizes of the hicolor icon theme (data/icons/NxN/),
# for desktops whose menus take no SVG. Run it after changing the SVG; the PNGs are kept in
# the repository, so a build needs no renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$root/data/icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$root/data/tarnel.svg" -o "$root/data/icons/${size}x${size}/tarnel.png"
done
