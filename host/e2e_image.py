# Pixel checks on binary PPM screenshots for the end-to-end tests:
#   e2e_image.py size A                    the image's width and height
#   e2e_image.py diff A B X0 Y0 X1 Y1      pixels of the rectangle (inclusive corners) that differ
#   e2e_image.py ink A X0 Y0 X1 Y1         pixels of the rectangle that are not white
#   e2e_image.py colour A R G B [TOL]      pixels of the whole image within TOL (default 0) of that colour
#   e2e_image.py tuner SHOT REF            pixels of the live tuner's note name that differ between
#                                          SHOT and REF, the name's place found in REF (by the
#                                          recording mark's red disc); REF must have a name there
import sys
def load(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]
def rows(image, x0, y0, x1, y1):
    w, h, p = image
    if x1 >= w or y1 >= h:
        sys.exit('region outside the image')
    return [p[(y * w + x0) * 3:(y * w + x1 + 1) * 3] for y in range(y0, y1 + 1)]
def pixels(row):
    return [row[i:i + 3] for i in range(0, len(row), 3)]
mode, args = sys.argv[1], sys.argv[2:]
if mode == 'size':
    w, h, _ = load(args[0])
    print(w, h)
elif mode == 'diff':
    a, b = load(args[0]), load(args[1])
    box = list(map(int, args[2:6]))
    print(sum(sum(pa != pb for pa, pb in zip(pixels(ra), pixels(rb)))
              for ra, rb in zip(rows(a, *box), rows(b, *box))))
elif mode == 'ink':
    box = list(map(int, args[1:5]))
    print(sum(sum(p != b'\xff\xff\xff' for p in pixels(r)) for r in rows(load(args[0]), *box)))
elif mode == 'colour':
    w, h, p = load(args[0])
    want = list(map(int, args[1:4]))
    tol = int(args[4]) if len(args) > 4 else 0
    print(sum(all(abs(p[i + c] - want[c]) <= tol for c in range(3)) for i in range(0, w * h * 3, 3)))
elif mode == 'tuner':
    # The name begins 127 pixels right of the disc's left edge (a disc 7
    # pixels in radius, "REC m:ss.sss" and 12 pixels), two letters of 8.
    shot, ref = load(args[0]), load(args[1])
    w, h, p = ref
    assert shot[:2] == ref[:2], 'the shot is not the reference\'s size'
    red = [(x, y) for y in range(min(h, 80)) for x in range(w) if p[(y * w + x) * 3:(y * w + x) * 3 + 3] == b'\xe0\0\0']
    assert red, 'no recording mark in the reference'
    left = min(x for x, _ in red)
    column = [y for x, y in red if x == left]
    mid = (min(column) + max(column)) // 2
    box = [(x, y) for y in range(mid - 9, mid + 10) for x in range(left + 125, left + 143)]
    px = lambda img, x, y: img[2][(y * img[0] + x) * 3:(y * img[0] + x) * 3 + 3]
    assert sum(px(ref, x, y) != b'\xff\xff\xff' for x, y in box) > 20, 'no note name in the reference'
    print(sum(px(shot, x, y) != px(ref, x, y) for x, y in box))
