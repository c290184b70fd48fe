#!/usr/bin/env python3
"""Turns the screen file an Xvfb started with -fbdir keeps (XWD, 24-bit) into a PNG."""
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, version, fmt, depth, width, height = h[0:6]
byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
off = header_size + ncolors * 12
rows = []
for y in range(height):
    line = data[off + y * bpl: off + y * bpl + width * 4]
    out = bytearray()
    for x in range(width):
        b0, b1, b2, b3 = line[4 * x: 4 * x + 4]
        out += bytes((b2, b1, b0)) if byte_order == 0 else bytes((b1, b2, b3))
    rows.append(b'\x00' + bytes(out))
raw = b''.join(rows)
def chunk(t, d):
    c = struct.pack('>I', len(d)) + t + d
    return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
