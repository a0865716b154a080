#!/usr/bin/env python3
"""Writes zip archives that no well-behaved tool makes, byte by byte:
  entries OUT NAME[=TEXT] ...   stored entries; NAME@gbk stores the name in the Chinese code
                                page without the UTF-8 mark; link:NAME=TARGET a symbolic link
  bomb OUT MEGABYTES            one deflated entry of zeros of that size
  lying OUT MEGABYTES           one deflated entry of zeros that states 1000 bytes
  many OUT COUNT                COUNT small stored entries
"""
import struct
import sys
import zlib


def zip_bytes(entries):
    """entries: (name bytes, data bytes or (compressed, crc, real size, stated size), mode,
    utf8 flag)"""
    out, central = bytearray(), bytearray()
    for name, data, mode, utf8 in entries:
        if isinstance(data, tuple):
            payload, crc, real, stated = data
            method = 8
        else:
            payload, crc, real, stated, method = data, zlib.crc32(data), len(data), len(data), 0
        flags = 0x800 if utf8 else 0
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc,
                           len(payload), stated, len(name), 0) + name + payload
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, method, 0,
                               0x21, crc, len(payload), stated, len(name), 0, 0, 0, 0,
                               mode << 16, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(out), 0)
    return bytes(out + central + end)


def deflated_zeros(megabytes):
    packer = zlib.compressobj(1, zlib.DEFLATED, -15)
    chunk = bytes(1 << 20)
    crc, parts = 0, []
    for _ in range(megabytes):
        crc = zlib.crc32(chunk, crc)
        parts.append(packer.compress(chunk))
    parts.append(packer.flush())
    return b"".join(parts), crc, megabytes << 20


def main():
    kind, out = sys.argv[1], sys.argv[2]
    entries = []
    if kind == "entries":
        for spec in sys.argv[3:]:
            name, _, text = spec.partition("=")
            mode, utf8 = 0o100644, True
            if name.startswith("link:"):
                name, mode = name[5:], 0o120777
            if name.endswith("@gbk"):
                encoded, utf8 = name[:-4].encode("gbk"), False
            else:
                encoded = name.encode("utf-8")
            entries.append((encoded, text.encode("utf-8"), mode, utf8))
    elif kind in ("bomb", "lying"):
        payload, crc, real = deflated_zeros(int(sys.argv[3]))
        stated = real if kind == "bomb" else 1000
        entries.append((b"zeros.bin", (payload, crc, real, stated), 0o100644, False))
    elif kind == "many":
        for i in range(int(sys.argv[3])):
            entries.append((f"f{i}.txt".encode(), b"x", 0o100644, False))
    with open(out, "wb") as f:
        f.write(zip_bytes(entries))


main()
