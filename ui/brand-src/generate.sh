#!/usr/bin/env bash
# Makes every brand image in public/ from the SVG sources (rsvg-convert, ImageMagick)
# and the word-mark from the Inter font (see wordmark.py).
set -euo pipefail
cd "$(dirname "$0")/.."
out=public/brand
mkdir -p "$out"
png() { rsvg-convert -w "$2" -h "$2" "$1" -o "$3"; }
for s in 16 32 48 64 96 128 192 256 512; do png brand-src/icon.svg "$s" "$out/icon-$s.png"; done
for s in 120 152 167; do png brand-src/icon.svg "$s" "$out/touch-icon-$s.png"; done
for s in 192 512; do png brand-src/maskable.svg "$s" "$out/maskable-$s.png"; done
png brand-src/icon.svg 180 public/apple-touch-icon.png
convert "$out/icon-16.png" "$out/icon-32.png" "$out/icon-48.png" "$out/icon-64.png" public/favicon.ico
cp brand-src/icon.svg public/favicon.svg
# The word-mark with its letters as outlines (fontTools, hb-shape).
/usr/bin/python3 brand-src/wordmark.py
