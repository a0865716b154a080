"""A design whose inserted animation was turned into frames ("转换为GIF帧") is closed by 退出
through the real designer: the design and its frame documents are asked about once, together.
否 ends the program with no file written ("no"); 是 writes the design into its own file, read
back by ImageMagick with the first frame on it, and every further frame beside it as a design of
its own, read back by a reader of our layered files written apart from the program ("yes").

gifframes_close_gui.py BIN_DIR no|yes   (under dbus-run-session)
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell", "gui"))
from designer_session import (Shot, activate_menu, centre, deadline, pause, run_designer)  # noqa: E402
from gifplayer_gui import choose_two  # noqa: E402
import layered_file  # noqa: E402

DESIGN_COLOUR = (200, 180, 60)
# Ten frames, each of its own colour, none near the design's.
FRAME_COLOURS = [(250 - 25 * i, 25 * i, 255 if i % 2 else 0) for i in range(10)]
DESIGN_SIZE = (200, 150)
FRAME_SIZE = (40, 30)


def make_files(work):
    design = os.path.join(work, "base.png")
    subprocess.run(["convert", "-size", "%dx%d" % DESIGN_SIZE, "xc:rgb%s" % (DESIGN_COLOUR,), "PNG24:" + design],
                   check=True)
    folder = os.path.join(work, "insert")
    os.makedirs(folder)
    args = ["convert", "-delay", "5"]
    for colour in FRAME_COLOURS:
        args += ["-size", "%dx%d" % FRAME_SIZE, "xc:rgb%s" % (colour,)]
    subprocess.run(args + ["-loop", "0", os.path.join(folder, "anim.gif")], check=True)
    subprocess.run(["convert", "-size", "10x10", "xc:white", os.path.join(folder, "other.png")], check=True)
    return design, folder


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return tuple(out)


def convert_to_frames(des, res, folder):
    """Inserts the animation at a point of the design, waits until it plays there, and turns it
    into frames; the point in the picture's pixels."""
    des.wait(lambda: "base.png" in des.tabs(), 15)
    box = des.wait(lambda: Shot(des).find(DESIGN_COLOUR, tolerance=2, step=1), 15)
    res.check(box is not None, "the design shows")
    activate_menu(des, "图层(L)", "插入图像")
    res.check(choose_two(des, res, folder), "the animation is chosen")
    manual = des.wait(lambda: [b for d in des.dialogs() for b in des.find(d, role="push button")
                               if b.name.startswith("手动")], 10)
    res.check(manual is not None, "the designer asks how to place the pictures")
    des.click_at(*centre(manual[0]))
    pause(0.5)
    at = (box[0] + 30, box[1] + 20)
    des.click_at(*at)
    probe = (at[0] + FRAME_SIZE[0] // 2, at[1] + FRAME_SIZE[1] // 2)
    res.check(des.wait(lambda: Shot(des).pixel(*probe) in FRAME_COLOURS, 20) is not None,
              "the animation plays where it was placed")
    res.check(activate_menu(des, "图层(L)", "转换为GIF帧"), "转换为GIF帧 is enabled while it plays")
    titles = {"base.png"} | {f"base.png_{n}" for n in range(2, len(FRAME_COLOURS) + 1)}
    res.check(des.wait(lambda: titles <= {t.rstrip("*") for t in des.tabs()}, 20) is not None,
              f"every further frame opens as a document: {des.tabs()}")
    # The view's frame line covers the picture's outer pixels: its first pixel lies one to the
    # left of and above the first one seen.
    return at[0] - (box[0] - 1), at[1] - (box[1] - 1)


def quit_answering(des, answer):
    """退出, every question answered; the texts of the questions asked once the program ended."""
    asked = []
    activate_menu(des, "文件(F)", "退出(X)")
    end = deadline(60)
    while time.time() < end and des.process.poll() is None:
        for dialog in des.dialogs():
            buttons = des.find(dialog, role="push button")
            chosen = [b for b in buttons if b.name.startswith(answer)]
            if not chosen or not any(b.name.startswith("否") for b in buttons):
                continue
            asked.append(" ".join(n.name for n in des.find(dialog, role="label")))
            des.click_at(*centre(chosen[0]))
            des.wait(lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING)
                     or des.process.poll() is not None, 10)
        time.sleep(0.2)
    return asked


def frame_files(work):
    return sorted(n for n in os.listdir(work) if n.endswith(".tvc"))


def no_road(bin_dir):
    work = tempfile.mkdtemp(prefix="gifframes-no-")
    design, folder = make_files(work)
    stamp = os.stat(design).st_mtime_ns

    def steps(des, res):
        convert_to_frames(des, res, folder)
        asked = quit_answering(des, "否")
        res.check(des.process.poll() is not None, "退出 ends the program")
        res.check(len(asked) == 1 and "帧已修改" in asked[0], f"退出 asks once for the design and its frames: {asked}")
        res.check(os.stat(design).st_mtime_ns == stamp, "the design's file stays as it was")
        res.check(not frame_files(work), f"no frame is written: {frame_files(work)}")

    return run_designer(bin_dir, steps, design)


def yes_road(bin_dir):
    work = tempfile.mkdtemp(prefix="gifframes-yes-")
    design, folder = make_files(work)

    def steps(des, res):
        ix, iy = convert_to_frames(des, res, folder)
        asked = quit_answering(des, "是")
        res.check(des.process.poll() is not None, "退出 ends the program once everything is written")
        res.check(len(asked) == 1 and f"{len(FRAME_COLOURS)} 帧" in asked[0],
                  f"退出 asks once for the design and its frames: {asked}")
        size = subprocess.run(["identify", "-format", "%m %wx%h", design], capture_output=True, text=True).stdout
        res.check(size == "PNG %dx%d" % DESIGN_SIZE, f"the design is written as a PNG of its size: {size!r}")
        centre_of_frame = (ix + FRAME_SIZE[0] // 2, iy + FRAME_SIZE[1] // 2)
        res.check(pixel(design, *centre_of_frame) == FRAME_COLOURS[0], "the design holds the first frame")
        res.check(pixel(design, 2, 2) == DESIGN_COLOUR, "around it, the design as it was")
        wanted = [f"base_{n}.tvc" for n in range(2, len(FRAME_COLOURS) + 1)]
        res.check(frame_files(work) == sorted(wanted), f"each further frame is written beside it: {frame_files(work)}")
        for n in range(2, len(FRAME_COLOURS) + 1):
            root = layered_file.read(os.path.join(work, f"base_{n}.tvc"))
            top = root.layers[-1] if root.layers else None
            res.check((root.width, root.height) == DESIGN_SIZE and top is not None and
                      (top.left, top.top, top.width, top.height) == (ix, iy) + FRAME_SIZE,
                      f"base_{n}.tvc is the design with its frame at its place")
            res.check(top.rgb[:3] == bytes(FRAME_COLOURS[n - 1]) and len(set(
                top.rgb[i:i + 3] for i in range(0, len(top.rgb), 3))) == 1, f"base_{n}.tvc holds frame {n}")

    return run_designer(bin_dir, steps, design)


if __name__ == "__main__":
    sys.exit({"no": no_road, "yes": yes_road}[sys.argv[2]](sys.argv[1]))
