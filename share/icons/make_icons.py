#!/usr/bin/env python3
"""Writes the application icon for the desktop's icon theme: the window's artwork (design 116 of
src/ui/icons/draw_icons.py) as PNG files in the hicolor sizes, and the same design as an SVG for "scalable".
Run it again after changing the design (standard library only); the files it writes are kept in the tree."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "ui", "icons"))
import draw_icons  # noqa: E402

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

# Design 116 in the unit square of draw_icons, scaled to a 256-unit view box: the screen, its glass, the
# neck and the stand, and the play mark.
SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="15.36" y="30.72" width="225.28" height="163.84" rx="20.48" fill="#184ea0"/>
  <rect x="30.72" y="46.08" width="194.56" height="133.12" rx="10.24" fill="#3484e4"/>
  <rect x="115.2" y="189.44" width="25.6" height="20.48" fill="#184ea0"/>
  <rect x="76.8" y="204.8" width="102.4" height="20.48" rx="7.68" fill="#184ea0"/>
  <polygon points="102.4,71.68 102.4,153.6 168.96,112.64" fill="#ffffff"/>
</svg>
"""

if __name__ == "__main__":
    layers = draw_icons.DESIGNS[116]
    for size in SIZES:
        folder = os.path.join(HERE, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "mivuno.png"), "wb") as out:
            out.write(draw_icons.render(size, layers))
    folder = os.path.join(HERE, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mivuno.svg"), "w") as out:
        out.write(SVG)
