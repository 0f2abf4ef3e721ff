#!/usr/bin/env python3
"""Writes a PNG of an uncompressed 32-bit BMP (as libseek_gui_screenshots
saves them). Usage: bmp-to-png.py IN.bmp OUT.png"""
import struct
import sys
import zlib


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 32:
        sys.exit("bmp-to-png: only 32-bit BMPs are read, not %d-bit" % bits)
    top_down = height < 0
    height = abs(height)
    stride = 4 * width
    rows = bytearray()
    for y in range(height):
        row = y if top_down else height - 1 - y
        start = offset + row * stride
        pixels = data[start:start + stride]
        rows.append(0)
        for x in range(0, stride, 4):
            rows += bytes((pixels[x + 2], pixels[x + 1], pixels[x]))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[2], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
