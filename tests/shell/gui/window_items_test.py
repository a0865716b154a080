"""Commands of the designer's window, driven as a person drives them: the crop tool chosen from
its menu crops a dragged rectangle on Enter; 满画布显示 shows a tall picture whole, its bottom
band included; 背景转换为图层 is a step 撤消 takes back.

window_items_test.py BIN_DIR crop|fit|undo   (run under dbus-run-session)
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Shot, activate_menu, centre, pause, run_designer, settled_shot  # noqa: E402

RED, BLUE = (220, 20, 20), (20, 20, 220)


def view_box(des):
    """The document's view: the largest scroll pane shown."""
    best = None
    for p in des.find(des.frame, role="scroll pane", showing=True):
        e = p.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if best is None or e.width * e.height > best[2] * best[3]:
            best = (e.x, e.y, e.width, e.height)
    return None if best is None else (best[0], best[1], best[0] + best[2], best[1] + best[3])


def drag(des, a, b):
    subprocess.run(["xdotool", "mousemove", str(a[0]), str(a[1]), "mousedown", "1"], env=des.env)
    for i in range(1, 9):
        x, y = a[0] + (b[0] - a[0]) * i // 8, a[1] + (b[1] - a[1]) * i // 8
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=des.env)
        pause(0.05)
    subprocess.run(["xdotool", "mouseup", "1"], env=des.env)


def crop(des, res):
    red = des.wait(lambda: Shot(des).find(RED, step=2), 15)
    res.check(red is not None, "the picture shows")
    if red is None:
        return
    # The tool bar's toggle, clicked: it keeps the keyboard focus, and Enter must still crop.
    des.click_at(*centre(des.button("裁切工具")))
    # A rectangle inside the red upper half, then Enter: only red is left.
    drag(des, (red[0] + 20, red[1] + 10), (red[2] - 20, red[3] - 15))
    des.key("Return")
    res.check(des.wait(lambda: Shot(des).find(BLUE, step=2) is None, 10) is not None,
              "Enter in the crop tool crops to the rectangle")
    res.check(Shot(des).find(RED, step=2) is not None, "the cropped picture shows")


def fit(des, res):
    des.wait(lambda: Shot(des).find(BLUE, step=2), 15)
    activate_menu(des, "查看(V)", "满画布显示")
    view = view_box(des)

    def fitted(shot):
        """Whether the picture shows whole inside the view: the blue band is the bottom 100 of
        1600 rows, a sixteenth of the shown height."""
        red, blue = shot.find(RED, step=1), shot.find(BLUE, step=1)
        return red and blue and abs((blue[3] - blue[1] + 1) * 16 - (blue[3] - red[1] + 1)) <= 24 and blue[3] < view[3]

    des.wait(lambda: fitted(Shot(des)), 10)
    shot = settled_shot(des, view)
    red, blue = shot.find(RED, step=1), shot.find(BLUE, step=1)
    res.check(red is not None and blue is not None, "the picture shows")
    if red is None or blue is None or view is None:
        return
    shown = blue[3] - red[1] + 1
    band = blue[3] - blue[1] + 1
    res.check(abs(band * 16 - shown) <= 24, f"the bottom band shows whole: {band} of {shown} pixels")
    res.check(blue[3] < view[3], f"the picture ends inside the view: {blue[3]} < {view[3]}")


def undo(des, res):
    des.wait(lambda: des.enabled(des.menu_item("图层(L)", "背景转换为图层")), 15)
    res.check(not des.enabled(des.menu_item("编辑(E)", "撤消")), "nothing to take back at first")
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 10) is not None,
              "背景转换为图层 can be taken back")


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-window-")
    picture = os.path.join(folder, "picture.png")
    if part == "fit":
        subprocess.run(["convert", "-size", "300x1600", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                        "rectangle 0,1500 299,1599", picture], check=True)
    else:
        subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                        "rectangle 0,75 199,149", picture], check=True)
    steps = {"crop": crop, "fit": fit, "undo": undo}[part]
    return run_designer(bin_dir, steps, picture)


if __name__ == "__main__":
    sys.exit(main())
