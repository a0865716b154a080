"""A reader of the designer's layered files (.tvc, .tvt, .tvk) written apart from the program's
own, so a test checks what a file holds without trusting the code that wrote it, and turns a
layer into a PNG for ImageMagick to compare.

The file: an 8-byte mark, a 16-bit version, then the root record. Every number is
little-endian. A record: "LAYR", the bitmap header, the settings, the path, the text block, the
frame (kind and nine rectangles), the planes its flags name (each a size, a packed size and
zlib data), the frame's own picture when it has one, then the count of layers and each layer's
record."""

import struct
import subprocess
import zlib

MARK = b"TVC\r\n\x1a\n\x00"
HAS_PIXELS, HAS_SELECTION, HAS_ALPHA, HAS_SHADOW, HAS_SUBIMAGE = 1, 2, 4, 8, 16
FRAME_RECTS = ("top_left", "top_right", "bottom_left", "bottom_right", "inset", "left", "right", "top", "bottom")


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values[0] if len(values) == 1 else values

    def bytes(self, n):
        out = self.data[self.pos:self.pos + n]
        if len(out) != n:
            raise ValueError("the file is cut short")
        self.pos += n
        return out

    def plane(self):
        size, packed = self.take("II")
        if size == 0:
            return b""
        out = zlib.decompress(self.bytes(packed))
        if len(out) != size:
            raise ValueError("a plane unpacks to the wrong size")
        return out


class Layer:
    """One record: its size, place, display zoom, frame and pixels (rows top-down)."""

    def read(self, r):
        if r.take("I") != 0x5259414C:
            raise ValueError("not a layer record")
        self.width, self.height, self.bpp, self.colours, _, _, _, _, self.flags = r.take("iiHIIiiIB")
        # Settings: type, background, quality, delay, dpi, alpha flags, then the layer's place.
        r.take("Ii4sfIiiBBBB")
        self.left, self.top, self.show_width, self.show_height, self.frame_layer, self.selected = r.take("iiiiii")
        self.zoom = r.take("d")
        r.take("hBiiiiIII")
        # Path.
        r.take("i")
        r.take("ii" * r.take("B"))
        r.take("Bi")
        # Text block.
        r.bytes(r.take("H"))
        r.take("iiiIIiiiiiiiiiiBBBBBBBB")
        r.bytes(r.take("B"))
        r.take("IiBBIfBB")
        self.frame_kind = r.take("h")
        self.frame = {name: r.take("iiii") for name in FRAME_RECTS}
        self.rgb = self.alpha = None
        if self.flags & HAS_PIXELS:
            palette = r.bytes(self.colours * 4)
            self.rgb = self.top_down_rgb(r.plane(), palette)
        if self.flags & HAS_SELECTION:
            r.take("iiii")
            r.plane()
        if self.flags & HAS_ALPHA:
            plane = r.plane()
            rows = [plane[y * self.width:(y + 1) * self.width] for y in range(self.height)]
            self.alpha = b"".join(reversed(rows))
        if self.flags & HAS_SHADOW:
            r.take("i")
            r.plane()
        self.frame_picture = Layer().read(r) if self.flags & HAS_SUBIMAGE else None
        self.layers = [Layer().read(r) for _ in range(r.take("I"))]
        return self

    def top_down_rgb(self, bits, palette):
        """The bottom-up rows of the bitmap, padded to four bytes, as top-down RGB."""
        row = (self.width * self.bpp + 31) // 32 * 4
        if len(bits) != row * self.height or self.bpp not in (8, 24, 32):
            raise ValueError(f"pixels of {self.bpp} bits that this reader does not know")
        out = bytearray()
        for y in reversed(range(self.height)):
            line = bits[y * row:(y + 1) * row]
            for x in range(self.width):
                if self.bpp == 8:
                    b, g, r = palette[line[x] * 4:line[x] * 4 + 3]
                else:
                    step = self.bpp // 8
                    b, g, r = line[x * step:x * step + 3]
                out += bytes((r, g, b))
        return bytes(out)

    def save_png(self, path):
        """The layer's pixels, with its alpha when it has one, as a PNG."""
        if self.alpha is None:
            data, kind = self.rgb, "rgb"
        else:
            data = bytearray()
            for i in range(self.width * self.height):
                data += self.rgb[i * 3:i * 3 + 3] + self.alpha[i:i + 1]
            data, kind = bytes(data), "rgba"
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", f"{kind}:-", path],
                       input=data, check=True)
        return path


def read(path):
    """The root record of a layered file; raises ValueError on a file it cannot read."""
    with open(path, "rb") as f:
        data = f.read()
    r = Reader(data)
    if r.bytes(len(MARK)) != MARK:
        raise ValueError("not a layered file")
    r.take("H")   # version
    root = Layer().read(r)
    if r.pos != len(data):
        raise ValueError("data after the picture")
    return root


def rgb_bytes(*convert_args):
    """The 8-bit RGB bytes of what ImageMagick's convert makes of the arguments."""
    return subprocess.run(["convert", *convert_args, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def framed_expectation(target, size, pieces_png, s, out):
    """The target of that size with a frame of pieces of side s drawn inside it, as ImageMagick
    builds it: the corners at the corners, each edge piece stretched between its corners."""
    w, h = size
    places = [(0, 0, s, s), (s, 0, w - 2 * s, s), (w - s, 0, s, s), (w - s, s, s, h - 2 * s),
              (w - s, h - s, s, s), (s, h - s, w - 2 * s, s), (0, h - s, s, s), (0, s, s, h - 2 * s)]
    args = ["convert", target]
    for piece, (x, y, pw, ph) in zip(pieces_png, places):
        args += ["(", piece, "-filter", "Triangle", "-resize", f"{pw}x{ph}!", ")",
                 "-geometry", f"+{x}+{y}", "-composite"]
    subprocess.run(args + [out], check=True)
    return out


def compare_framed(got, want, size, s):
    """How far two RGB pictures of the size differ in the corners, along the edges and inside a
    frame of pieces of side s: {region: (mean, worst)} of the pixels' largest channel difference."""
    w, h = size
    regions = {"corners": [], "edges": [], "inside": []}
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 3
            d = max(abs(got[i + k] - want[i + k]) for k in range(3))
            near_x, near_y = x < s or x >= w - s, y < s or y >= h - s
            regions["corners" if near_x and near_y else "edges" if near_x or near_y else "inside"].append(d)
    return {name: (sum(ds) / len(ds), max(ds)) if ds else (0, 0) for name, ds in regions.items()}
