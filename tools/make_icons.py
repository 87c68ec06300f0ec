#!/usr/bin/env python3
"""Draws the desktop icons: the logo's mark (staff lines, the pitch curve
and its ring) on a white disc, at 48, 128 and 256 pixels square, with the
logo's own shapes, rasteriser and PNG writer (tools/make_logo.py).

    python3 tools/make_icons.py OUTDIR     writes OUTDIR/velmora-SIZE.png
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_logo as logo  # noqa: E402

SIZES = (48, 128, 256)
DISC = (0xFF, 0xFF, 0xFF)


def draw(size):
    canvas = logo.Canvas(size, size)
    s = size / 48.0
    # The mark spans 46 x 48 units in the logo; here it is scaled to 80 %
    # about the disc's centre so that its ends stay on the disc.
    k = 0.8 * s

    def at(x, y):
        return (size / 2 + (x - 23) * k, size / 2 + (y - 23) * k)

    canvas.stroke([(size / 2, size / 2)], size / 2 - 0.5, lambda px: DISC)
    for y in (14, 24, 34):
        canvas.stroke([at(3, y), at(43, y)], 0.55 * k, lambda px: logo.STAFF)
    notes = [(4, 35), (10, 31), (16, 20), (23, 15), (29, 23), (35, 27), (42, 11)]
    curve = [at(x, y) for x, y in logo.catmull_rom(notes)]
    x0, x1 = at(4, 0)[0], at(42, 0)[0]
    canvas.stroke(curve, 2.0 * k, lambda px: logo.mix(logo.CURVE_FROM, logo.CURVE_TO, (px - x0) / (x1 - x0)))
    ring = [at(x, y) for x, y in logo.arc(notes[3][0], notes[3][1], 5.2, 5.2, 0, 2 * math.pi, 40)]
    canvas.stroke(ring, 0.9 * k, lambda px: logo.mix(logo.CURVE_FROM, logo.CURVE_TO, 0.5))
    canvas.stroke([at(*notes[-1])], 3.1 * k, lambda px: logo.CURVE_TO)
    return canvas.pixels()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        path = os.path.join(out, "velmora-%d.png" % size)
        with open(path, "wb") as f:
            f.write(logo.png_bytes(size, size, draw(size)))
        print("wrote %s: %d x %d" % (path, size, size))


if __name__ == "__main__":
    main()
