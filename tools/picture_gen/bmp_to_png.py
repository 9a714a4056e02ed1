#!/usr/bin/env python3
"""Converts a 24-bit BMP to PNG (standard library only), to look at generated pictures.
Usage: bmp_to_png.py IN.bmp OUT.png [scale]"""
import struct, sys, zlib

def main():
    src, dst = sys.argv[1], sys.argv[2]
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    data = open(src, 'rb').read()
    off, = struct.unpack_from('<I', data, 10)
    w, h = struct.unpack_from('<ii', data, 18)
    bpp, = struct.unpack_from('<H', data, 28)
    assert bpp == 24
    row = (w * 3 + 3) & ~3
    lines = []
    for y in range(abs(h)):
        sy = h - 1 - y if h > 0 else y
        base = off + sy * row
        px = bytearray()
        for x in range(w):
            b, g, r = data[base + 3 * x: base + 3 * x + 3]
            px += bytes((r, g, b)) * scale
        for _ in range(scale):
            lines.append(b'\x00' + bytes(px))
    raw = zlib.compress(b''.join(lines), 6)
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w * scale, abs(h) * scale, 8, 2, 0, 0, 0)) \
        + chunk(b'IDAT', raw) + chunk(b'IEND', b'')
    open(dst, 'wb').write(png)

main()
