#!/usr/bin/env bash
# Writes the PNG fixtures of image/testdata/png/ with ImageMagick, so that
# the decoder is checked against files from an encoder that is not ours.
# ImageMagick 6 ignores a request for one filter type on every row, so the
# five single-filter fixtures come from Netpbm's pnmtopng instead.
# For each NAME.png the expected pixels go to NAME.rgba (4 bytes a pixel,
# red, green, blue, alpha, rows from the top), computed here from the
# source samples, not by decoding the PNG.
#   tools/make_png_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=image/testdata/png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# name         tuple            maxval width height  tool: options
fixtures=(
  "grey1        GRAYSCALE        1     5  3  -depth 1 -define png:bit-depth=1 -define png:color-type=0"
  "grey2        GRAYSCALE        3     5  3  -depth 2 -define png:bit-depth=2 -define png:color-type=0"
  "grey4        GRAYSCALE        15    3  4  -depth 4 -define png:bit-depth=4 -define png:color-type=0"
  "grey8        GRAYSCALE        255   4  3  -depth 8 -define png:bit-depth=8 -define png:color-type=0"
  "greyalpha8   GRAYSCALE_ALPHA  255   4  3  -depth 8 -define png:bit-depth=8 -define png:color-type=4"
  "rgb8         RGB              255   4  3  -depth 8 -define png:bit-depth=8 -define png:color-type=2"
  "rgb16        RGB              65535 4  3  -depth 16 -define png:bit-depth=16 -define png:color-type=2"
  "rgba8        RGB_ALPHA        255   4  3  -depth 8 -define png:bit-depth=8 -define png:color-type=6"
  "rgba16       RGB_ALPHA        65535 3  2  -depth 16 -define png:bit-depth=16 -define png:color-type=6"
  "filter0      RGB_ALPHA        255   9  7  pnmtopng -force -filter=0"
  "filter1      RGB_ALPHA        255   9  7  pnmtopng -force -filter=1"
  "filter2      RGB_ALPHA        255   9  7  pnmtopng -force -filter=2"
  "filter3      RGB_ALPHA        255   9  7  pnmtopng -force -filter=3"
  "filter4      RGB_ALPHA        255   9  7  pnmtopng -force -filter=4"
  "adaptive     RGB              255   9  7  -depth 8 -define png:color-type=2 -quality 95"
  "grey2paeth   GRAYSCALE        3     13 6  pnmtopng -force -filter=4"
  "palette      RGB              255   4  3  -depth 8 -define png:color-type=3"
  "interlaced   RGB              255   9  7  -depth 8 -define png:color-type=2 -interlace PNG"
)

for line in "${fixtures[@]}"; do
  read -r name tuple maxval width height tool opts <<<"$line"
  python3 - "$tmp/$name.pam" "$out/$name.rgba" "$tuple" "$maxval" "$width" "$height" <<'PY'
import struct, sys
pam, rgba, tuple_type, maxval, w, h = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
depth = {"GRAYSCALE": 1, "GRAYSCALE_ALPHA": 2, "RGB": 3, "RGB_ALPHA": 4}[tuple_type]
seed = 12345 + w * 31 + h * 7 + depth * 101 + maxval
def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8
samples, expected = [], bytearray()
for y in range(h):
    for x in range(w):
        # Smooth ramps plus a little noise, so that every filter predicts
        # something; sub-byte greys take every level.
        px = []
        for c in range(depth):
            ramp = (x * (40 + 13 * c) + y * (25 + 7 * c)) / ((w + h) * 40.0)
            v = int(ramp * maxval + (rand() % (maxval // 8 + 2))) % (maxval + 1)
            if maxval < 255:
                v = (x + 2 * y + c) % (maxval + 1) if (x + y) % 3 else rand() % (maxval + 1)
            px.append(v)
        samples += px
        to8 = (lambda v: v >> 8) if maxval == 65535 else (lambda v: v * 255 // maxval)
        if depth == 1: r = g = b = to8(px[0]); a = 255
        elif depth == 2: r = g = b = to8(px[0]); a = to8(px[1])
        elif depth == 3: r, g, b = map(to8, px); a = 255
        else: r, g, b, a = map(to8, px)
        expected += bytes((r, g, b, a))
with open(pam, "wb") as f:
    f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n" % (w, h, depth, maxval, tuple_type.encode()))
    fmt = ">%dH" if maxval > 255 else "%dB"
    f.write(struct.pack(fmt % len(samples), *samples))
# The same samples as PGM or PPM, and the alpha as its own PGM, for pnmtopng.
colour = 1 if depth <= 2 else 3
fmt = ">%dH" if maxval > 255 else "%dB"
def part(channels):
    return [samples[i + c] for i in range(0, len(samples), depth) for c in channels]
with open(pam[:-4] + ".pnm", "wb") as f:
    f.write(b"P%d\n%d %d\n%d\n" % (5 if colour == 1 else 6, w, h, maxval))
    cs = part(range(colour))
    f.write(struct.pack(fmt % len(cs), *cs))
if depth in (2, 4):
    with open(pam[:-4] + ".alpha.pgm", "wb") as f:
        f.write(b"P5\n%d %d\n%d\n" % (w, h, maxval))
        al = part([depth - 1])
        f.write(struct.pack(fmt % len(al), *al))
with open(rgba, "wb") as f:
    f.write(expected)
PY
  # shellcheck disable=SC2086
  if [ "$tool" = pnmtopng ]; then
    # pnmtopng takes the colour samples and the alpha samples apart.
    if [ -e "$tmp/$name.alpha.pgm" ]; then
      pnmtopng $opts -alpha="$tmp/$name.alpha.pgm" "$tmp/$name.pnm" > "$out/$name.png"
    else
      pnmtopng $opts "$tmp/$name.pnm" > "$out/$name.png"
    fi
  else
    convert "$tmp/$name.pam" $tool $opts -define png:exclude-chunks=date,time +set date:create +set date:modify "$out/$name.png"
  fi
done

# The refused images need no expected pixels.
rm -f "$out/palette.rgba" "$out/interlaced.rgba"

# Make sure ImageMagick wrote the colour type, depth and interlace asked for.
python3 - "$out" <<'PY'
import os, sys
want = {
    "grey1": (0, 1), "grey2": (0, 2), "grey4": (0, 4), "grey8": (0, 8), "greyalpha8": (4, 8),
    "rgb8": (2, 8), "rgb16": (2, 16), "rgba8": (6, 8), "rgba16": (6, 16), "adaptive": (2, 8),
    "grey2paeth": (0, 2), "palette": (3, 8), "interlaced": (2, 8),
    **{"filter%d" % i: (6, 8) for i in range(5)},
}
for name, (ctype, depth) in want.items():
    data = open(os.path.join(sys.argv[1], name + ".png"), "rb").read()
    got = (data[25], data[24])
    interlace = data[28]
    if name == "palette": got = (got[0], depth)
    if got != (ctype, depth) or interlace != (name == "interlaced"):
        sys.exit("%s: colour type %d depth %d interlace %d" % (name, got[0], got[1], interlace))
PY
echo "wrote $(ls "$out"/*.png | wc -l) PNG fixtures to $out"
