#!/usr/bin/env python3
"""Writes core/testdata/pow_reference.txt: x, y and the C library's x^y as
the hexadecimal bits of doubles, one case a line, from the same six kinds
of argument as the power test's random sample.

Run it on Linux: glibc's pow is accurate to about half a unit in the last
place, which makes it the oracle. Other C runtimes (Windows', Wine's) are
not, so the cross-built tests check against this table instead."""
import math
import os
import random
import struct

PER_KIND = 200


def bits(value):
    return struct.unpack('<Q', struct.pack('<d', value))[0]


def case(kind, rng):
    u = rng.random
    if kind == 0:
        return 2.0 ** (u() * 60 - 30), u() * 60 - 30
    if kind == 1:
        return u() * 4, u() * 200 - 100
    if kind == 2:  # x close to 1 with |y| > 2^31
        return 1.0 + (u() * 2e-10 - 1e-10), (-1 if u() < 0.5 else 1) * (3e9 + u() * 1e12)
    if kind == 3:  # negative bases, integer exponents, odd and even
        if u() < 0.5:
            return -(u() * 10 + 0.1), float(math.floor(u() * 200 - 100))
        return -(1.0 + (u() * 2e-9 - 1e-9)), float(math.floor(u() * 2e9 - 1e9))
    if kind == 4:  # subnormal bases
        x = struct.unpack('<d', struct.pack('<Q', (rng.getrandbits(52)) | 1))[0]
        return x, u() * 1.8 - 0.9
    return u() * 0.5 + 0.25, 1000 + u() * 1000  # results down in the subnormals


def main():
    rng = random.Random(5)
    lines = []
    for kind in range(6):
        made = 0
        while made < PER_KIND:
            x, y = case(kind, rng)
            if y in (0.5, 2.0, 1.0, -1.0):
                continue
            try:
                z = math.pow(x, y)
            except (OverflowError, ValueError):
                continue
            lines.append('%016x %016x %016x\n' % (bits(x), bits(y), bits(z)))
            made += 1
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'core', 'testdata', 'pow_reference.txt')
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, 'w') as f:
        f.writelines(lines)


if __name__ == '__main__':
    main()
