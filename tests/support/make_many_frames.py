#!/usr/bin/env python3
"""Writes small files that hold very many frames, for the tests of opening them.

    make_many_frames.py gif PATH FRAMES          an animated GIF of FRAMES one-pixel frames
    make_many_frames.py ico PATH ENTRIES SIZE    an icon file of ENTRIES entries of SIZE x SIZE,
                                                 all pointing at one PNG of transparent pixels
"""
import struct
import sys
import zlib


def gif(path, frames):
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0))
    out += b"\x00\x00\x00\xff\xff\xff"                            # two colours
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"         # loop for ever
    for i in range(frames):
        out += b"\x21\xf9\x04\x00" + struct.pack("<H", 1) + b"\x00\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
        out += b"\x02\x02" + (b"\x4c\x01" if i % 2 else b"\x44\x01") + b"\x00"
    out += b"\x3b"
    open(path, "wb").write(out)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + b"\x00" * (4 * size)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(size)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def ico(path, entries, size):
    image = png(size)
    offset = 6 + 16 * entries
    out = bytearray(struct.pack("<HHH", 0, 1, entries))
    for _ in range(entries):
        out += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), offset)
    out += image
    open(path, "wb").write(out)


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "gif":
        gif(path, int(sys.argv[3]))
    else:
        ico(path, int(sys.argv[3]), int(sys.argv[4]))
