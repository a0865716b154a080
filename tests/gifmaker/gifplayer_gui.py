"""An animated GIF inserted into a picture plays in the view, and "转换为GIF帧" turns it into
frames: through the real designer. "插入图像" takes the animation (with a second picture, so the
designer asks how to place them; the manual choice places the animation with the next click); the
screen under the player changes with the frames; the conversion leaves the first frame as a
layer of the picture and opens one document per further frame, which the GIF maker then writes:
each frame of that file is the picture with ImageMagick's coalesced frame at the clicked point.

gifplayer_gui.py BIN_DIR   (run under dbus-run-session)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "gui"))
from designer_session import (deadline, pause, Shot, activate_menu, centre,  # noqa: E402
                              focus_dialog_and_type, run_designer)

GREY = (200, 180, 60)
FRAMES = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
BASE = (200, 150)
ANIM = (40, 30)


def rgb(args):
    return subprocess.run(["convert"] + args + ["-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def choose_two(des, res, folder):
    """The chooser of "插入图像": into the folder, every file selected, opened."""
    res.check(des.wait(lambda: des.dialogs(), 10) is not None, "插入图像 asks for pictures")
    focus_dialog_and_type(des, folder + "/")
    chooser = des.wait(lambda: des.dialogs()[-1], 10)
    tables = des.wait(lambda: [t for t in des.find(chooser, role="table", showing=True)
                               if t.childCount > 0], 10)
    if not tables:
        res.check(False, "the chooser lists the folder")
        return False
    cells = []
    for name in ("anim.gif", "other.png"):
        found = des.wait(lambda: [c for c in des.find(tables[0], name=name, showing=True)], 5)
        res.check(found is not None, f"the chooser lists {name}")
        if not found:
            return False
        cells.append(found[0])
    # A click on the first, a Ctrl+click on the second: both are chosen.
    des.click_at(*centre(cells[0]))
    x, y = centre(cells[1])
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"],
                   env=des.env)
    pause(0.3)
    ok = [b for b in des.find(chooser, role="push button", showing=True) if b.name in ("Open", "_Open", "打开(O)")]
    res.check(bool(ok), "the chooser has its open button")
    des.click_at(*centre(ok[0]))
    return True


def main():
    bin_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="gifplayer-")
    base = os.path.join(work, "base.png")
    subprocess.run(["convert", "-size", f"{BASE[0]}x{BASE[1]}", "xc:rgb(200,180,60)", base], check=True)
    folder = os.path.join(work, "insert")
    os.makedirs(folder)
    animation = os.path.join(folder, "anim.gif")
    args = ["convert", "-delay", "7"]
    for r, g, b in FRAMES:
        args += ["-size", f"{ANIM[0]}x{ANIM[1]}", f"xc:rgb({r},{g},{b})"]
    subprocess.run(args + ["-loop", "0", animation], check=True)
    subprocess.run(["convert", "-size", "10x10", "xc:white", os.path.join(folder, "other.png")], check=True)
    made = os.path.join(work, "frames.gif")

    def steps(des, res):
        des.wait(lambda: "base.png" in des.tabs(), 15)
        pause(1)
        box = Shot(des).find(GREY, tolerance=2, step=1)
        res.check(box is not None, "the picture shows")
        activate_menu(des, "图层(L)", "插入图像")
        if not choose_two(des, res, folder):
            return
        manual = des.wait(lambda: [b for d in des.dialogs() for b in des.find(d, role="push button")
                                   if b.name.startswith("手动")], 10)
        res.check(manual is not None, "two pictures: the designer asks how to place them")
        des.click_at(*centre(manual[0]))
        pause(0.5)
        at = (box[0] + 30, box[1] + 20)
        des.click_at(*at)
        probe = (at[0] + ANIM[0] // 2, at[1] + ANIM[1] // 2)
        seen = set()
        # Screenshots are slow on a loaded display: sample long enough to meet every frame.
        # What the probe shows before the animation is placed is no frame.
        end = deadline(20)
        while time.time() < end and not all(c in seen for c in FRAMES):
            seen.add(Shot(des).pixel(*probe))
            time.sleep(0.03)
        res.check(all(c in seen for c in FRAMES), f"the animation plays where it was placed: {sorted(seen)}")

        res.check(activate_menu(des, "图层(L)", "转换为GIF帧"), "转换为GIF帧 is enabled while it plays")
        res.check(des.wait(lambda: {"base.png_2", "base.png_3"} <= {t.rstrip("*") for t in des.tabs()}, 15) is not None,
                  f"every further frame opens as a document: {des.tabs()}")
        save = des.wait(lambda: [b for b in des.find(des.app, role="push button", name="保存GIF", showing=True)], 10)
        res.check(save is not None, "the conversion opens the GIF maker")
        pause(0.5)
        des.click_at(*centre(save[0]))
        res.check(des.wait(lambda: des.dialogs(), 10) is not None, "保存GIF asks for the path")
        focus_dialog_and_type(des, made)
        res.check(des.wait(lambda: os.path.exists(made) and os.path.getsize(made) > 0, 15) is not None,
                  "the frames are written")
        # The view's frame line covers the picture's outer pixels: its first pixel lies one
        # to the left of and above the first one seen.
        ix, iy = at[0] - (box[0] - 1), at[1] - (box[1] - 1)
        got = rgb([made, "-coalesce"])
        size = BASE[0] * BASE[1] * 3
        frames = [got[i:i + size] for i in range(0, len(got), size)]
        res.check(len(frames) == 3, f"three frames: {len(frames)}")
        subprocess.run(["convert", animation, "-coalesce", os.path.join(work, "coalesced_%d.png")], check=True)
        for i in range(min(3, len(frames))):
            expected = rgb([base, os.path.join(work, f"coalesced_{i}.png"), "-geometry", f"+{ix}+{iy}", "-composite"])
            res.check(frames[i] == expected, f"frame {i + 1} is the picture with the animation's frame {i + 1}")

    return run_designer(bin_dir, steps, base)


if __name__ == "__main__":
    sys.exit(main())
