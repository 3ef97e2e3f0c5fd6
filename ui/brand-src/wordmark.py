#!/usr/bin/python3
"""Writes public/brand/wordmark.svg: the icon and the name "Pelkan" in Inter
at weight 650, with the letters as outlines. An <img> gets none of the
page's web fonts, so text in the image would fall back to whatever font
the system has; outlines look the same everywhere.

Needs fontTools with Brotli (Debian: python3-fonttools python3-brotli) and
hb-shape (libharfbuzz-bin) for the letters' positions with kerning.
Run from ui/: brand-src/wordmark.py
"""
import io
import json
import subprocess
import sys
import tempfile

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

TEXT = "Pelkan"
WEIGHT = 650
SIZE = 30.0           # font size in the image's units
BASELINE = 40.0       # the mark spans y 4 to 52; this centres the letters on it
TEXT_X = 60.0
TRACKING = -0.5       # extra space after each letter
COLOUR = "#1877f2"
SOURCE = "node_modules/@fontsource-variable/inter/files/inter-latin-wght-normal.woff2"

# The icon (brand-src/icon.svg, 512 units) drawn at 48 units from y = 4.
MARK = """  <defs>
    <linearGradient id="pelkan-mark" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#3b8cff"/>
      <stop offset="1" stop-color="#1160d6"/>
    </linearGradient>
  </defs>
  <g transform="translate(0 4) scale(0.09375)">
    <rect width="512" height="512" rx="112" fill="url(#pelkan-mark)"/>
    <path d="M176 384V128h96a80 80 0 0 1 0 160h-96" fill="none" stroke="#fff" stroke-width="48" stroke-linecap="round" stroke-linejoin="round"/>
    <path d="M300 288l48 48-48 48" fill="none" stroke="#fff" stroke-width="32" stroke-linecap="round" stroke-linejoin="round"/>
  </g>"""


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def main():
    font = TTFont(SOURCE)
    font.flavor = None
    font = instancer.instantiateVariableFont(font, {"wght": WEIGHT})
    with tempfile.NamedTemporaryFile(suffix=".ttf") as ttf:
        font.save(ttf.name)
        shaped = subprocess.run(
            ["hb-shape", "--output-format=json", "--no-glyph-names", ttf.name, TEXT],
            check=True, capture_output=True, text=True).stdout
    glyphs = json.loads(shaped)
    order = font.getGlyphOrder()
    upem = font["head"].unitsPerEm
    scale = SIZE / upem
    glyph_set = font.getGlyphSet()

    pen = SVGPathPen(glyph_set, ntos=fmt)
    x = TEXT_X
    for g in glyphs:
        gx = x + g["dx"] * scale
        gy = BASELINE - g["dy"] * scale
        # Font units grow upwards; the image's y grows downwards.
        glyph_set[order[g["g"]]].draw(TransformPen(pen, (scale, 0, 0, -scale, gx, gy)))
        x += g["ax"] * scale + TRACKING
    width = round(x - TRACKING + 0.5)

    out = io.StringIO()
    out.write(f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {width} 56" width="{width}" height="56">\n')
    out.write(f"  <title>{TEXT}</title>\n")
    out.write(MARK + "\n")
    out.write(f'  <path fill="{COLOUR}" d="{pen.getCommands()}"/>\n')
    out.write("</svg>\n")
    with open("public/brand/wordmark.svg", "w") as f:
        f.write(out.getvalue())
    print(f"public/brand/wordmark.svg: {width} x 56", file=sys.stderr)


if __name__ == "__main__":
    main()
