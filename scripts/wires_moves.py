#!/usr/bin/env python3
"""Reads which wire goes where off a kept screen of the wires game (the colours are shuffled for
each game) and prints one drag a line, "from_x from_y to_x to_y", for COUNT wires, the straightest
first (a straight wire hides the least of the board).
Usage: wires_moves.py SCREEN.xwd COUNT "bx,by bx,by ..." "tx,ty tx,ty ..." (the bases' and the
targets' centres on the screen, top to bottom)."""
import struct, sys

data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, byte_order, bpl, ncolors = h[0], h[4], h[7], h[12], h[19]
off = header_size + ncolors * 12


def colour(x, y):
    """The mean colour of a small square around (x, y)."""
    total = [0, 0, 0]
    n = 0
    for yy in range(y - 3, y + 4):
        for xx in range(x - 3, x + 4):
            b0, b1, b2, b3 = data[off + yy * bpl + 4 * xx: off + yy * bpl + 4 * xx + 4]
            rgb = (b2, b1, b0) if byte_order == 0 else (b1, b2, b3)
            total = [t + c for t, c in zip(total, rgb)]
            n += 1
    return [t / n for t in total]


def points(text):
    return [tuple(int(v) for v in p.split(',')) for p in text.split()]


count = int(sys.argv[2])
bases, targets = points(sys.argv[3]), points(sys.argv[4])
free = list(targets)
moves = []
for base in bases:
    c = colour(*base)
    target = min(free, key=lambda t: sum((a - b) ** 2 for a, b in zip(colour(*t), c)))
    free.remove(target)
    moves.append((base, target))
moves.sort(key=lambda m: abs(m[0][1] - m[1][1]))
for base, target in moves[:count]:
    print(base[0], base[1], target[0], target[1])
