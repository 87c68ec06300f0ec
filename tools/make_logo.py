#!/usr/bin/env python3
"""Draws assets/logo.png: a small pitch-curve mark beside the word Velmora.

The letters are our own stroke design: centre lines made of segments and
elliptic arcs, drawn with round ends at one stroke width. Every shape is
rasterised on a 4 x 4 supersampled grid and averaged down, which gives the
anti-aliased edges. The file is RGBA, 8 bits, not interlaced, written with
the standard library's zlib only.

    python3 tools/make_logo.py [output]
"""
import math
import os
import struct
import sys
import zlib

HEIGHT = 48           # buttons of 32 pixels stand bottom-aligned beside it
SS = 4                # samples per pixel along each axis
STROKE = 2.3          # half the letter stroke width
INK = (0x2B, 0x30, 0x3B)
STAFF = (0xB8, 0xBF, 0xCC)
CURVE_FROM = (0x12, 0x9E, 0xA0)  # teal at the start of the pitch curve
CURVE_TO = (0x6A, 0x4B, 0xD8)    # violet at its end

# Guides for the letters' centre lines: edges sit a half stroke outside.
BASE = 36 - STROKE    # baseline
XH = 18 + STROKE      # x-height
CAP = 9 + STROKE      # capitals and ascenders
MID = (BASE + XH) / 2


def arc(cx, cy, rx, ry, t0, t1, steps=24):
    """Points of an elliptic arc; angles in radians, counter-clockwise on screen."""
    return [(cx + rx * math.cos(t0 + (t1 - t0) * i / steps), cy - ry * math.sin(t0 + (t1 - t0) * i / steps))
            for i in range(steps + 1)]


# Each glyph: a list of polylines in local x (from 0) and absolute y.
ry = (BASE - XH) / 2
GLYPHS = {
    "V": [[(0, CAP), (8.6, BASE), (17.2, CAP)]],
    "e": [[(0.3, MID), (13.4, MID)] + arc(6.85, MID, 6.85, ry, 0, 2 * math.pi - 0.8)],
    "l": [[(0, CAP - 1), (0, BASE)]],
    "m": [[(0, XH), (0, BASE)],
          arc(5.3, MID, 5.3, ry, math.pi, 0) + [(10.6, BASE)],
          arc(15.9, MID, 5.3, ry, math.pi, 0) + [(21.2, BASE)]],
    "o": [arc(7.0, MID, 7.0, ry, 0, 2 * math.pi, 48)],
    "r": [[(0, XH), (0, BASE)], arc(6.0, MID, 6.0, ry, math.pi, math.pi / 2, 12) + [(9.6, XH + 0.9)]],
    "a": [arc(6.8, MID, 6.8, ry, 0, 2 * math.pi, 48), [(13.6, XH), (13.6, BASE)]],
}
SPACING = 2.6  # between one glyph's ink and the next


def catmull_rom(points, steps=10):
    out = []
    pts = [points[0]] + points + [points[-1]]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for s in range(steps):
            t = s / steps
            out.append(tuple(0.5 * (2 * p1[k] + (-p0[k] + p2[k]) * t + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t * t
                                    + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t * t * t) for k in range(2)))
    out.append(points[-1])
    return out


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.samples = [None] * (width * SS * height * SS)  # colour of the topmost shape, or None

    def stroke(self, polyline, radius, color):
        """Paints every sample within `radius` of the polyline; `color` maps x to RGB."""
        for (ax, ay), (bx, by) in zip(polyline, polyline[1:] or polyline):
            x0 = max(0, int((min(ax, bx) - radius) * SS))
            x1 = min(self.w * SS - 1, int((max(ax, bx) + radius) * SS) + 1)
            y0 = max(0, int((min(ay, by) - radius) * SS))
            y1 = min(self.h * SS - 1, int((max(ay, by) + radius) * SS) + 1)
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            for sy in range(y0, y1 + 1):
                py = (sy + 0.5) / SS
                for sx in range(x0, x1 + 1):
                    px = (sx + 0.5) / SS
                    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
                    ex, ey = px - (ax + t * dx), py - (ay + t * dy)
                    if ex * ex + ey * ey <= radius * radius:
                        self.samples[sy * self.w * SS + sx] = color(px)

    def pixels(self):
        """Averages the samples into straight-alpha RGBA rows."""
        rows = []
        n = SS * SS
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r = g = b = a = 0
                for sy in range(y * SS, y * SS + SS):
                    for sx in range(x * SS, x * SS + SS):
                        c = self.samples[sy * self.w * SS + sx]
                        if c is not None:
                            r += c[0]; g += c[1]; b += c[2]; a += 1
                if a == 0:
                    row += bytes(4)
                else:
                    row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            rows.append(bytes(row))
        return rows


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(round(c0[k] + (c1[k] - c0[k]) * t) for k in range(3))


def draw():
    mark_width = 46
    # Lay the word out first to know the width.
    x = mark_width + 9
    strokes = []
    for ch in "Velmora":
        lines = GLYPHS[ch]
        left = min(p[0] for line in lines for p in line)
        right = max(p[0] for line in lines for p in line)
        strokes += [[(px - left + x, py) for px, py in line] for line in lines]
        x += right - left + 2 * STROKE + SPACING
    width = int(math.ceil(x - SPACING + 2))
    canvas = Canvas(width, HEIGHT)

    # The mark: three faint staff lines, a pitch curve running over them
    # from teal to violet, and a ring on one of its notes.
    for y in (14, 24, 34):
        canvas.stroke([(3, y), (mark_width - 3, y)], 0.55, lambda px: STAFF)
    notes = [(4, 35), (10, 31), (16, 20), (23, 15), (29, 23), (35, 27), (42, 11)]
    curve = catmull_rom(notes)
    canvas.stroke(curve, 2.0, lambda px: mix(CURVE_FROM, CURVE_TO, (px - 4) / 38))
    cx, cy = notes[3]
    canvas.stroke(arc(cx, cy, 5.2, 5.2, 0, 2 * math.pi, 40), 0.9, lambda px: mix(CURVE_FROM, CURVE_TO, 0.5))
    canvas.stroke([(notes[-1][0], notes[-1][1])], 3.1, lambda px: CURVE_TO)

    for line in strokes:
        canvas.stroke(line, STROKE, lambda px: INK)
    return width, canvas.pixels()


def png_bytes(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "logo.png")
    width, rows = draw()
    with open(out, "wb") as f:
        f.write(png_bytes(width, HEIGHT, rows))
    print("wrote %s: %d x %d" % (out, width, HEIGHT))


if __name__ == "__main__":
    main()
