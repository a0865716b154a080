"""The effect dialogs and the picture they belong to, through the real designer: the
adjustment page's buttons are clicked as a person clicks them and the saved files are read by
ImageMagick. A save while 柔焦, 柔肤 or 黑白彩色显现 shows its preview writes the picture
itself, at its full size ("save"); 取消 after another picture became the active one puts back
the dialog's own picture exactly, as the screen shows ("switch"); every modeless effect dialog closes with its
picture, the designer staying alive ("close"); and the adjustment page's shaded 应用 and 取消,
their tick and cross at the right of the text, end a 图像调整 copy: 取消 leaves the picture as it
was, 应用 puts the copy's change into it ("ends"); a double click on an effect dialog's 确定 keeps
that one effect, though the page's button under the dialog takes the second click ("double").

effect_documents_gui.py BIN_DIR save|switch|close|ends|double   (under dbus-run-session)"""

import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "gui"))
from designer_session import (pause, Shot, activate_menu, centre, focus_dialog_and_type,  # noqa: E402
                              run_designer, showing)

MODELESS = ("柔焦", "柔肤", "黑白彩色显现", "美肤")
# The "调整" tab in the resource pane's tab strip, at its bottom left.
TAB_POINTS = [(109, 960), (105, 957), (113, 963)]


def make_picture(path):
    """A 1200 x 900 picture of noise over a gradient, larger than the view: the effects
    preview on a reduced copy."""
    subprocess.run(["convert", "-size", "1200x900", "gradient:#f0c0a0-#905838", "-attenuate", "0.4",
                    "+noise", "Uniform", "PNG24:" + path], check=True)


def same_pixels(a, b):
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return out.stderr.strip() == "0"


def size_of(path):
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout


def adjust_button(des, name):
    found = [b for b in des.find(des.frame, role="push button", name=name) if showing(b)]
    return found[0] if found else None


def open_effect(des, res, name):
    """Clicks the adjustment page's button of the effect and returns its dialog."""
    if adjust_button(des, name) is None:
        for x, y in TAB_POINTS:
            des.click_at(x, y)
            if des.wait(lambda: adjust_button(des, name), 2):
                break
    button = des.wait(lambda: adjust_button(des, name), 10)
    res.check(button is not None, f"the adjustment page shows {name}")
    if button is None:
        return None
    x, y = centre(button)
    des.click_at(x, y)
    dialog = des.wait(lambda: next((w for w in des.dialogs() if w.name == name), None), 10)
    res.check(dialog is not None, f"{name} opens its dialog")
    if dialog is not None and name in MODELESS:
        # These lie over the page of effects, over the button that opened them: a person goes
        # on once the dialog is there.
        def over_button():
            e = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return e.x <= x < e.x + e.width and e.y <= y < e.y + e.height
        res.check(des.wait(over_button, 10, 0.05) is not None, f"{name}: the dialog comes to rest over the page")
    return dialog


def press_in(des, dialog, name):
    button = des.find(dialog, role="push button", name=name)
    des.click_at(*centre(button[0]))


def preview_shown(des, before):
    """Waits for the picture on the screen to change from the screenshot before."""
    return des.wait(lambda: Shot(des).rgb != before.rgb, 15) is not None


def saved(des, path, stamp):
    """Ctrl+S in the main window, once 保存 is enabled: while the preview is made (the
    please-wait window shows) the save waits, as a person does; true once the file changed."""
    des.wait(lambda: des.enabled(des.menu_item("文件(F)", "保存")), 60)
    des.key("ctrl+s")
    return des.wait(lambda: os.stat(path).st_mtime_ns != stamp, 15) is not None


def answer_no(des):
    """Answers a save prompt "否", when one shows."""
    prompt = des.wait(lambda: next((w for w in des.dialogs()
                                    if des.find(w, role="push button", pred=lambda n: n.name.startswith("否"))), None), 3)
    if prompt is not None:
        des.click_at(*centre(des.find(prompt, role="push button", pred=lambda n: n.name.startswith("否"))[0]))


def saving(des, res, picture, original):
    for name in MODELESS[:3]:
        before = Shot(des)
        dialog = open_effect(des, res, name)
        if dialog is None:
            continue
        if name == "柔肤":
            # The skin colour is picked in the picture.
            des.click_at(before.width // 2, before.height // 2)
        res.check(preview_shown(des, before), f"{name}: the preview shows")
        stamp = os.stat(picture).st_mtime_ns
        res.check(saved(des, picture, stamp), f"{name}: Ctrl+S writes the file while the dialog is open")
        pause(0.5)
        res.check(size_of(picture) == "1200x900", f"{name}: the file keeps the picture's size: {size_of(picture)}")
        res.check(same_pixels(picture, original), f"{name}: the file holds the picture, not the preview")
        press_in(des, dialog, "取消")
        res.check(des.wait(lambda: not showing(dialog), 10) is not None, f"{name}: 取消 closes the dialog")


def region(shot, box):
    x0, y0, x1, y1 = box
    return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1))


def switching(des, res, picture, original):
    """黑白彩色显现 greys the picture outside a circle round its middle: a block near the
    picture's left edge shows the preview, and shows the picture again once the dialog's 取消
    put it back, though another picture was made the active one in between."""
    block = (450, 500, 650, 600)
    before = Shot(des)
    dialog = open_effect(des, res, "黑白彩色显现")
    if dialog is None:
        return
    res.check(des.wait(lambda: region(Shot(des), block) != region(before, block), 15) is not None,
              "the preview greys the picture's edge")
    pause(1.0)
    des.key("ctrl+n")
    new = des.wait(lambda: next((w for w in des.dialogs() if w.name == "新建文档"), None), 10)
    res.check(new is not None, "Ctrl+N asks for the new picture")
    if new is not None:
        press_in(des, new, "确定")
    res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("新文档_")], 10) is not None,
              f"a new picture is the active one: {des.tabs()}")
    pause(1.0)
    press_in(des, dialog, "取消")
    res.check(des.wait(lambda: not showing(dialog), 10) is not None, "取消 closes the dialog")
    tab = next((t for t in des.find(des.frame, role="page tab") if t.name.startswith("pic")), None)
    res.check(tab is not None, f"the first picture's tab: {des.tabs()}")
    if tab is None:
        return
    des.click_at(*centre(tab))
    res.check(des.wait(lambda: region(Shot(des), block) == region(before, block), 15) is not None,
              "取消 put back the first picture exactly")


def closing(des, res, picture, original):
    for name in MODELESS:
        if not des.tabs():
            activate_menu(des, "文件(F)", "打开...")
            des.wait(lambda: len(des.dialogs()) > 0, 10)
            focus_dialog_and_type(des, picture)
            res.check(des.wait(lambda: des.tabs(), 15) is not None, f"{name}: the picture opens again")
            pause(1.0)
        dialog = open_effect(des, res, name)
        if dialog is None:
            continue
        pause(1.5)
        activate_menu(des, "文件(F)", "关闭所有")
        answer_no(des)
        res.check(des.wait(lambda: not des.tabs(), 10) is not None, f"{name}: 关闭所有 closes the picture")
        res.check(des.wait(lambda: not showing(dialog), 10) is not None, f"{name}: the dialog closes with its picture")
        res.check(des.process.poll() is None, f"{name}: the designer is alive")
    res.check(same_pixels(picture, original), "the file on the disk is untouched")


TICK = (33, 140, 33)   # the shaded 应用's icon


def icon_on_right(des, button, colour):
    """Whether the button's face shows the icon's colour, all of it in its right half."""
    x, y, w, h = button.queryComponent().getExtents(0)
    shot = Shot(des)
    xs = [px for px in range(x, x + w) for py in range(y, y + h)
          if all(abs(shot.pixel(px, py)[k] - colour[k]) < 40 for k in range(3))]
    return bool(xs) and min(xs) > x + w // 2


def adjust_copy(des, res):
    """图像(I) › 图像调整 opens the chosen layer's copy with the adjustment page; its tab, once there."""
    activate_menu(des, "图像(I)", "图像调整")
    tab = des.wait(lambda: [t for t in des.tabs() if t.startswith("图像调整_")], 15)
    res.check(tab is not None, f"图像调整 opens the copy: {des.tabs()}")
    return tab


def grey_then(des, res, end):
    """黑白 on the copy, then the page's end button; true once the copy's tab is gone."""
    grey = des.wait(lambda: adjust_button(des, "黑白"), 10)
    button = des.wait(lambda: adjust_button(des, end), 10)
    res.check(grey is not None and button is not None, f"the page shows 黑白 and {end}")
    if grey is None or button is None:
        return False
    before = Shot(des)
    des.click_at(*centre(grey))
    res.check(preview_shown(des, before), "黑白 greys the copy")
    des.click_at(*centre(button))
    return des.wait(lambda: not [t for t in des.tabs() if t.startswith("图像调整_")], 10) is not None


# A block in the middle of the view, inside the fitted picture.
MIDDLE = (880, 480, 920, 520)


def middle_colour(des):
    shot = Shot(des)
    x0, y0, x1, y1 = MIDDLE
    points = [shot.pixel(x, y) for x in range(x0, x1) for y in range(y0, y1)]
    return tuple(sum(p[k] for p in points) / len(points) for k in range(3))


def is_grey(colour):
    return max(colour) - min(colour) < 6


def ends(des, res, picture, original):
    res.check(des.wait(lambda: des.tabs(), 15) is not None, "the picture opens")
    # A copy is made of a layer: the picture's background becomes its one layer.
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 10) is not None,
              "the background becomes a layer")
    before = des.wait(lambda: (lambda c: c if not is_grey(c) else None)(middle_colour(des)), 10)
    res.check(before is not None, "the picture shows in colour")
    if before is None:
        return
    if not adjust_copy(des, res):
        return
    apply, cancel = des.wait(lambda: adjust_button(des, "应用"), 10), adjust_button(des, "取消")
    res.check(apply is not None and cancel is not None, "AT-SPI finds the page's 应用 and 取消 as push buttons")
    if apply is None or cancel is None:
        return
    res.check(des.wait(lambda: icon_on_right(des, apply, TICK), 5) is not None,
              "应用 is the shaded kind, its tick at the right of the text")
    res.check(grey_then(des, res, "取消"), "取消 closes the copy")
    res.check(des.wait(lambda: all(abs(a - b) < 3 for a, b in zip(middle_colour(des), before)), 10) is not None,
              f"取消 leaves the picture as it was: {middle_colour(des)} against {before}")

    if not adjust_copy(des, res):
        return
    res.check(grey_then(des, res, "应用"), "应用 closes the copy")
    res.check(des.wait(lambda: is_grey(middle_colour(des)), 10) is not None,
              f"应用 greys the picture: {middle_colour(des)}")


def double_ok(des, res, picture, original):
    dialog = open_effect(des, res, "柔光镜")
    if dialog is None:
        return
    x, y = centre(des.find(dialog, role="push button", name="确定")[0])
    # The second click within the double-click time, once the dialog has gone from under it.
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1", "sleep", "0.25", "click", "1"], env=des.env)
    res.check(des.wait(lambda: not showing(dialog), 10) is not None, "确定 closes the dialog")
    res.check(des.wait(lambda: des.tabs() == ["pic.png*"], 15) is not None, f"the effect marks the picture: {des.tabs()}")
    pause(2.0)
    # One 撤消 takes back everything the double click did: the picture is as opened again.
    des.key("ctrl+z")
    res.check(des.wait(lambda: des.tabs() == ["pic.png"], 15) is not None,
              f"the double click kept one effect: one 撤消 gives the picture back: {des.tabs()}")
    stamp = os.stat(picture).st_mtime_ns
    des.key("ctrl+s")
    des.wait(lambda: os.stat(picture).st_mtime_ns != stamp, 5)
    res.check(same_pixels(picture, original), "the picture is the one opened")


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-effect-docs-")
    picture, original = os.path.join(folder, "pic.png"), os.path.join(folder, "original.png")
    make_picture(picture)
    shutil.copy(picture, original)
    steps = {"save": saving, "switch": switching, "close": closing, "ends": ends,
             "double": double_ok}[part]
    try:
        # Handed over as the template editor does, so that Ctrl+S writes the picture back.
        return run_designer(bin_dir, lambda des, res: steps(des, res, picture, original), ["--return-path", picture])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
