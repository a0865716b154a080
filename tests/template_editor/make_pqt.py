#!/usr/bin/env python3
"""Writes template files the way the archive lays them out, independently of the program:
counts as little-endian int32, strings with the archive's length prefixes, GBK through iconv.

  make_pqt.py sample OUT     two picture records, a Chinese page, one text record
  make_pqt.py lengths OUT    page strings of 254, 255, 65534 and 70000 bytes
  make_pqt.py wide OUT       a page stored as a UTF-16LE string
  make_pqt.py page OUT       a blue page with a linked picture and a text, whose records are
                             those the editor finds in it when it is opened from OUT's folder
  make_pqt.py scripts OUT HOST
                             a blue page with a script in its head, an onload handler and a
                             "javascript:" link, each of which would fetch /beacon from HOST,
                             a picture fetched from HOST/control.png, and a text holding the user-defined character 0xAAA1; written as
                             the editor's engine serialises it, with the records it finds
  make_pqt.py raw OUT PAGE   the page of the UTF-8 file PAGE, with no records
  make_pqt.py readpage IN    prints the page stored in IN as UTF-8 (its 8-bit strings only)
"""
import struct
import subprocess
import sys


def gbk(text):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "GBK"], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout


def prefix(n):
    if n < 0xFF:
        return bytes([n])
    if n < 0xFFFE:
        return b"\xff" + struct.pack("<H", n)
    return b"\xff\xff\xff" + struct.pack("<I", n)


def string(text):
    data = gbk(text) if isinstance(text, str) else text
    return prefix(len(data)) + data


def sample():
    out = struct.pack("<i", 2)
    for i in (1, 2):
        html = f'<a href="x{i}.htm" target="_blank"><img src="images/p{i}.jpg"></a>'
        for s in (f"x{i}.htm", f"/t/images/p{i}.jpg", f"x{i}.htm", f"/t/images/p{i}.jpg", html, f"images/p{i}.jpg"):
            out += string(s)
    out += string('<html><body><a href="x1.htm" target="_blank"><img src="images/p1.jpg"></a>'
                  '<span>店铺公告 New</span></body></html>')
    out += struct.pack("<i", 1)
    for s in ("", "店铺公告 New", "", "店铺公告 New"):
        out += string(s)
    return out


def lengths():
    out = struct.pack("<i", 1)
    for n in (254, 255, 65534, 70000):
        out += string("a" * n)
    out += string("b" * 2) + string("d")   # the record's last two strings
    out += string("<p>" + "c" * 0xFFFD + "</p>")
    return out + struct.pack("<i", 0)


def wide():
    text = "<html>中文 wide</html>".encode("utf-16-le")
    chars = len(text) // 2
    return struct.pack("<i", 0) + b"\xff\xfe\xff" + prefix(chars) + text + struct.pack("<i", 0)


def page(path):
    folder = path[:path.rfind("/") + 1]
    address = "file://" + folder.replace(" ", "%20") + "images/p1.jpg"
    html = '<a href="x1.htm" target="_blank"><img src="' + address + '"></a>'
    out = struct.pack("<i", 1)
    for s in ("x1.htm", folder + "images/p1.jpg", "x1.htm", folder + "images/p1.jpg", html, address):
        out += string(s)
    out += string('<html><head></head><body style="margin:0;background:#2040c0"><a href="x1.htm" '
                  'target="_blank"><img src="images/p1.jpg"></a><span>店铺公告 New</span></body></html>')
    out += struct.pack("<i", 1)
    for s in ("", "店铺公告 New", "", "店铺公告 New"):
        out += string(s)
    return out


def scripts(host):
    def gb18030(text):
        return subprocess.run(["iconv", "-f", "UTF-8", "-t", "GB18030"], input=text.encode("utf-8"),
                              capture_output=True, check=True).stdout

    def beacon(what):
        return f"new Image().src='http://{host}/beacon/{what}'"
    text = "店铺\ue000公告"
    html = (f'<html><head><script>{beacon("head")};</script></head><body onload="{beacon("onload")}" '
            f'style="margin:0;background:#2040c0"><a href="javascript:{beacon("link")}">link</a>'
            f'<div><img src="http://{host}/control.png"></div><span>{text}</span></body></html>')
    out = struct.pack("<i", 0) + string(gb18030(html)) + struct.pack("<i", 1)
    for s in ("", text, "", text):
        out += string(gb18030(s))
    return out


def raw(page_path):
    with open(page_path, encoding="utf-8") as f:
        html = f.read()
    return struct.pack("<i", 0) + string(html) + struct.pack("<i", 0)


def read_page(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def take(fmt):
        nonlocal pos
        value = struct.unpack_from(fmt, data, pos)[0]
        pos += struct.calcsize(fmt)
        return value

    def text():
        nonlocal pos
        n = take("<B")
        if n == 0xFF:
            n = take("<H")
            if n == 0xFFFF:
                n = take("<I")
        pos += n
        return data[pos - n:pos]

    for _ in range(take("<i") * 6):
        text()
    return subprocess.run(["iconv", "-f", "GB18030", "-t", "UTF-8"], input=text(), capture_output=True,
                          check=True).stdout


kind, path = sys.argv[1], sys.argv[2]
if kind == "readpage":
    sys.stdout.buffer.write(read_page(path))
    sys.exit(0)
makers = {"sample": sample, "lengths": lengths, "wide": wide, "page": lambda: page(path),
          "scripts": lambda: scripts(sys.argv[3]), "raw": lambda: raw(sys.argv[3])}
with open(path, "wb") as f:
    f.write(makers[kind]())
