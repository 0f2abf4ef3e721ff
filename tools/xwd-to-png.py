#!/usr/bin/env python3
"""Writes a PNG of an X window dump (XWD) of a 24- or 32-bit TrueColor screen,
such as Xvfb's -fbdir screen file; optionally of a part of it.
Usage: xwd-to-png.py SCREEN.xwd OUT.png [X Y WIDTH HEIGHT]"""
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, ncolors = fields[0], fields[19]
    width, height, byte_order, bits_per_pixel, bytes_per_line = fields[4], fields[5], fields[7], fields[11], fields[12]
    if bits_per_pixel != 32:
        sys.exit("xwd-to-png: only 32 bits per pixel are read, not %d" % bits_per_pixel)
    masks = fields[14:17]
    pixels = data[header_size + 12 * ncolors:]
    return width, height, byte_order, bytes_per_line, masks, pixels


def shift_of(mask):
    return (mask & -mask).bit_length() - 1


def main():
    width, height, byte_order, bytes_per_line, masks, pixels = read_xwd(sys.argv[1])
    x, y, w, h = (int(v) for v in sys.argv[3:7]) if len(sys.argv) == 7 else (0, 0, width, height)
    w, h = min(w, width - x), min(h, height - y)
    shifts = [shift_of(m) for m in masks]
    order = "<" if byte_order == 0 else ">"
    rows = bytearray()
    for row in range(y, y + h):
        rows.append(0)
        start = row * bytes_per_line + 4 * x
        for (value,) in struct.iter_unpack(order + "I", pixels[start:start + 4 * w]):
            rows += bytes(((value >> s) & 0xFF for s in shifts))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[2], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
