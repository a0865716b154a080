"""Animations whose frames carry a disc, and the measures that tell whether a frame kept its
shape: its size and how round its disc is, as ImageMagick reads the pictures."""

import subprocess

DISCS = [((208, 32, 32), (20, 40, 160)), ((32, 160, 64), (120, 20, 120))]   # ground, disc of each frame


def hexed(colour):
    return "#%02x%02x%02x" % colour


def disc_animation(path, width, height):
    """Two frames, each a ground with a disc of a third of the height's radius left of centre."""
    r, cx, cy = height // 3, width * 2 // 5, height // 2
    args = ["convert", "-delay", "20"]
    for ground, disc in DISCS:
        args += ["(", "-size", f"{width}x{height}", "xc:" + hexed(ground), "-fill", hexed(disc),
                 "-draw", f"circle {cx},{cy} {cx + r},{cy}", ")"]
    subprocess.run(args + ["-loop", "0", path], check=True)
    return path


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split()) if out else None


def disc_box(path, colour, tolerance=48):
    """The bounding box (width, height) of the disc's colour in the picture."""
    w, h = size_of(path)
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    xs, ys = [], []
    for i in range(0, min(len(rgb), w * h * 3), 3):
        if all(abs(rgb[i + k] - colour[k]) <= tolerance for k in range(3)):
            xs.append(i // 3 % w)
            ys.append(i // 3 // w)
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else None


def round_disc(path, colour):
    """Whether the disc is round: its box as wide as high within 4 %."""
    box = disc_box(path, colour)
    return box is not None and abs(box[0] - box[1]) <= max(2, 0.04 * max(box)), box
