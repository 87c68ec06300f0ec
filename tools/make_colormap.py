#!/usr/bin/env python3
"""Writes sonogram/colormap.cpp: the spectrogram's 256 colours, from silence
to the loudest level.

The ramp is made in the Oklab space, where equal steps look equally large:
lightness falls in a straight line from paper white to a deep red, so
that a level twice as far up the range looks twice as dark, whatever the
hue; the hue turns from yellow through orange to red and the chroma grows
with the level, so that neighbouring levels are told apart by hue as well.
White for silence keeps the note lines and the labels as legible as on the
plain plot, and the loudest stays light enough that the blue track, which
lies on the loudest partial, stands out from it. Each colour is clipped into sRGB's gamut by lowering its chroma.

  tools/make_colormap.py [OUT]     OUT defaults to sonogram/colormap.cpp"""
import math
import os
import sys

STEPS = 256
L_QUIET, L_LOUD = 0.99, 0.42
HUE_QUIET, HUE_LOUD = 100.0, 15.0  # degrees in Oklab's a-b plane
CHROMA_MOST = 0.2


def oklab_to_linear_srgb(L, a, b):
    l_ = L + 0.3963377774 * a + 0.2158037573 * b
    m_ = L - 0.1055613458 * a - 0.0638541728 * b
    s_ = L - 0.0894841775 * a - 1.2914855480 * b
    l, m, s = l_ ** 3, m_ ** 3, s_ ** 3
    return (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)


def encode(c):
    c = min(max(c, 0.0), 1.0)
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def colour(t):
    L = L_QUIET + (L_LOUD - L_QUIET) * t
    hue = math.radians(HUE_QUIET + (HUE_LOUD - HUE_QUIET) * t)
    chroma = CHROMA_MOST * t ** 0.7
    # Less chroma until the colour is inside the gamut.
    for _ in range(60):
        rgb = oklab_to_linear_srgb(L, chroma * math.cos(hue), chroma * math.sin(hue))
        if all(-1e-6 <= c <= 1 + 1e-6 for c in rgb):
            break
        chroma *= 0.95
    return tuple(int(round(encode(c) * 255)) for c in rgb)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'sonogram',
                                                               'colormap.cpp')
    lines = []
    for i in range(STEPS):
        r, g, b = colour(i / (STEPS - 1))
        lines.append(f'0xFF{b:02X}{g:02X}{r:02X}u,')
    rows = [' '.join(lines[i:i + 6]) for i in range(0, STEPS, 6)]
    body = '\n'.join('    ' + row for row in rows)
    with open(out, 'w', encoding='utf-8') as f:
        f.write('// Written by tools/make_colormap.py (the ramp is described there); do not edit.\n'
                '#include "sonogram/sonogram.h"\n\n'
                'const uint32_t SONOGRAM_COLORMAP[SONOGRAM_COLORMAP_SIZE] = {\n' + body + '\n};\n')


if __name__ == '__main__':
    main()
