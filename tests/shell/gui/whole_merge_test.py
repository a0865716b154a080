"""整体合并 through the real designer keeps the design's look: 编辑 › 复制 before and after the
merge give pictures that agree within a few levels everywhere, ImageMagick comparing them. The
designer's window is smaller than the text, as on a small laptop.

"text": on a 1600 x 1200 photo, a text with an emoji made with the text tool at size 72, and a red
circle PNG inserted by 图层 › 插入图像 while the text layer is selected (the circle is a layer of
its own: the text stays) and dragged over the text's end. "by_hand": the circle is the first of two
pictures chosen and placed by hand while the text is selected: it comes in where the next click
falls, beside the text, which stays. "design": the "text" design with a framed product photo and
a logo, saved as the layered file, closed and opened again before the merge.

whole_merge_test.py BIN_DIR text|by_hand|design   (under dbus-run-session)"""

import os
import subprocess
import sys

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "textpanel", "gui"))
from designer_session import (Designer, Shot, activate_menu, centre, focus_dialog_and_type,  # noqa: E402
                              resize_window, run_scenario, settled_shot, showing, view_box)
from batch_test import window_named  # noqa: E402
from dialogs_test import file_chooser, save_layered_and_reopen  # noqa: E402
from keep_work_test import copied  # noqa: E402
from textpanel_test import focus_panel, panel, panel_text, paste_text, set_number  # noqa: E402

TEXT = "新品🎉上市 全场五折"
# The levels a merged layer may round a soft edge by (8 bits a channel).
LEVELS = 3
# The designer's window: smaller than the text in the photo's pixels.
WINDOW = (1000, 760)
# The insert choice's button for placing the first picture by hand.
BY_HAND = "手动操作:单击左键插入,并手动调整位置与大小"
# The inserted circle's flat red (the text's red is purer).
CIRCLE = (224, 16, 16)


def make(path, *spec, kind=""):
    """A picture ImageMagick draws; kind "PNG32:" keeps its alpha."""
    subprocess.run(["convert", *spec, kind + path], check=True)
    return path


def photo(work):
    """A 1600 x 1200 photo of soft blues and greens with a grain (no red, bluer than grey)."""
    return make(os.path.join(work, "photo.jpg"), "-size", "1600x1200", "gradient:#2c5a8c-#6cb4a0", "-fill", "#88c8e0",
                "-draw", "ellipse 500,400 300,160 0,360", "-fill", "#1c4870", "-draw", "ellipse 1200,800 260,220 0,360",
                "-blur", "0x30", "-attenuate", "0.4", "+noise", "Uniform", "-quality", "92")


def photo_box(shot, view):
    """Where the photo shows in the view: the pixels much bluer than the grey around it."""
    x0, y0, x1, y1 = view
    rows = [y for y in range(y0, y1, 4) if any(
        shot.rgb[i + 2] > shot.rgb[i] + 25 for i in range((y * shot.width + x0) * 3, (y * shot.width + x1) * 3, 12))]
    if not rows:
        return None
    y = (rows[0] + rows[-1]) // 2
    xs = [x for x in range(x0, x1) if shot.pixel(x, y)[2] > shot.pixel(x, y)[0] + 25]
    return xs[0], rows[0], xs[-1], rows[-1]


def circle(work):
    return make(os.path.join(work, "circle.png"), "-size", "160x160", "xc:none", "-fill", "#%02x%02x%02x" % CIRCLE,
                "-draw", "circle 80,80 80,6", kind="PNG32:")


def circle_box(shot, view):
    """The circle's box in the view: where runs of its flat red lie (the blends at the text's
    soft edges may come near that red, but never a run of it)."""
    x0, y0, x1, y1 = view
    run = bytes(CIRCLE) * 16
    found = None
    for y in range(y0, y1, 2):
        row = shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3]
        first = row.find(run)
        while first >= 0 and first % 3:
            first = row.find(run, first + 1)
        if first < 0:
            continue
        last = row.rfind(run)
        while last % 3:
            last = row.rfind(run, 0, last + len(run) - 1)
        left, right = x0 + first // 3, x0 + (last + len(run)) // 3 - 1
        found = [left, y, right, y] if found is None else [min(found[0], left), min(found[1], y),
                                                            max(found[2], right), y]
    return found


def changed_box(before, after, box):
    """The bounding box (x0, y0, x1, y1) of the pixels inside the box that differ, or None."""
    x0, y0, x1, y1 = box
    found = None
    for y in range(y0, y1, 2):
        a = before.rgb[(y * before.width + x0) * 3:(y * before.width + x1) * 3]
        b = after.rgb[(y * after.width + x0) * 3:(y * after.width + x1) * 3]
        if a == b:
            continue
        xs = [x0 + i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
        if found is None:
            found = [xs[0], y, xs[-1], y]
        else:
            found = [min(found[0], xs[0]), min(found[1], y), max(found[2], xs[-1]), max(found[3], y)]
    return found


def size_of(path):
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout


def peak_difference(a, b):
    """The largest difference of a channel between the two pictures, in levels of 255, and the
    box where they differ by more than LEVELS."""
    out = subprocess.run(["compare", "-metric", "PAE", a, b, "null:"], capture_output=True, text=True).stderr
    levels = round(float(out.split("(")[1].split(")")[0]) * 255, 1)
    box = subprocess.run(["convert", a, b, "-compose", "difference", "-composite", "-separate", "-evaluate-sequence",
                          "max", "-threshold", f"{LEVELS * 100 / 255}%", "-format", "%@", "info:"],
                         capture_output=True, text=True).stdout
    return levels, box


def cartoon_panel(des):
    found = [w for w in des.dialogs() if w.name.startswith("卡通制作工具箱")]
    return found[0] if found else None


def mergeable(des):
    """Whether the cartoon panel offers 整体合并: the design holds two layers or more."""
    panel_window = cartoon_panel(des)
    return panel_window is not None and des.enabled(des.find(panel_window, name="整体合并", role="push button")[0])


def merge_keeps_look(des, res, work, spot, what):
    """复制, the cartoon panel's 整体合并, 复制 again: the two pictures agree within LEVELS. The
    panel follows the picture last clicked: spot is a point of its view beside the picture, where
    a click makes nothing, whatever the tool."""
    before = copied(des, os.path.join(work, f"{what}-before.png"))
    res.check(before is not None, f"{what}: 复制 puts the design on the clipboard")
    res.check(size_of(before) == "1600x1200", f"{what}: the copy is the whole photo: {size_of(before)}")
    activate_menu(des, "文件(F)", "卡通制作工具箱")
    res.check(des.wait(lambda: cartoon_panel(des), 10) is not None, "the cartoon panel opens")
    des.click_at(*spot)
    res.check(des.wait(lambda: mergeable(des), 10) is not None, f"{what}: 整体合并 is offered for the layers")
    des.click(des.find(cartoon_panel(des), name="整体合并", role="push button")[0])
    res.check(des.wait(lambda: not mergeable(des), 15) is not None, f"{what}: the layers became one")
    after = copied(des, os.path.join(work, f"{what}-after.png"))
    res.check(after is not None, f"{what}: 复制 after the merge puts the design on the clipboard")
    res.check(size_of(after) == "1600x1200", f"{what}: the merged copy is the whole photo: {size_of(after)}")
    levels, box = peak_difference(before, after)
    res.check(levels <= LEVELS, f"{what}: 整体合并 keeps the look: {levels} levels apart at most, beyond "
                                f"{LEVELS} in {box}")


def insert(des, res, path):
    """图层 › 插入图像 with the picture's path typed into the chooser."""
    activate_menu(des, "图层(L)", "插入图像")
    res.check(file_chooser(des) is not None, "插入图像 asks for a picture")
    focus_dialog_and_type(des, path)


def drag(des, source, target):
    """Presses at the source, moves in steps to the target and lets go there."""
    (sx, sy), (tx, ty) = source, target
    subprocess.run(["xdotool", "mousemove", str(sx), str(sy), "mousedown", "1"], env=des.env)
    for i in range(1, 11):
        subprocess.run(["xdotool", "mousemove", str(sx + (tx - sx) * i // 10), str(sy + (ty - sy) * i // 10)],
                       env=des.env)
    subprocess.run(["xdotool", "mouseup", "1"], env=des.env)


def text_layer(des, res):
    """The text at size 72 on the photo in a window narrower than the text is long in the photo's
    pixels, as on a small laptop, left selected. Returns the view's box, a spot of the view
    beside the photo, the text's box and the screen then."""
    resize_window(des.env, des.frame_xid(), WINDOW[0], WINDOW[1])
    res.check(des.wait(lambda: (lambda e: (e.width, e.height) == WINDOW)(
        des.frame.queryComponent().getExtents(0)), 10) is not None, f"the window is made {WINDOW}")
    view = des.wait(lambda: (lambda v: v if v[2] < WINDOW[0] else None)(view_box(des)), 10)
    res.check(view is not None, f"the view follows the window: {view_box(des)}")
    activate_menu(des, "查看(V)", "满画布显示")
    bare = settled_shot(des, view)
    picture = photo_box(bare, view)
    res.check(picture is not None, "the photo shows")
    beside = (picture[0] + 40, picture[1] - 10) if picture[1] - view[1] > 20 else (picture[0] - 10, picture[1] + 40)
    res.check(beside[0] > view[0] + 2 and beside[1] > view[1] + 2, f"the view shows grey beside the photo: {picture} "
                                                                   f"in {view}")
    x0, y0 = picture[0] + (picture[2] - picture[0]) // 20, (picture[1] + picture[3]) // 2
    # The tool bar's end lies beyond the small window: the text tool from its menu.
    activate_menu(des, "工具(T)", "添加文字")
    des.click_at(x0, y0)
    res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "a new text layer is in the panel")
    focus_panel(des)
    server = paste_text(des, TEXT)
    res.check(des.wait(lambda: panel_text(des) == TEXT, 10) is not None, f"the panel holds the text: {panel_text(des)!r}")
    server.terminate()
    res.check(set_number(des, "大小:", 72), "the size box takes 72")
    activate_menu(des, "工具(T)", "选择工具")
    res.check(des.wait(lambda: panel(des) is None, 10) is not None, "the select tool puts the text panel away")
    texted = settled_shot(des, view)
    # The text with its selection's handles: the layer stays selected.
    text = changed_box(bare, texted, view)
    res.check(text is not None and text[2] - text[0] > 300, f"the selected text shows: {text}")
    return view, beside, text, texted


def glyphs_of(text):
    """The text's glyphs: its box without the selection's handles around it."""
    return (text[0] + 8, text[1] + 8, text[2] - 8, text[3] - 8)


def text_stays(des, res, view, text, texted, red):
    """The text is still there where the circle does not lie: the circle is a layer of its own."""
    glyphs = glyphs_of(text)
    apart = red[3] < glyphs[1] or red[1] > glyphs[3] or red[2] < glyphs[0] or red[0] > glyphs[2]
    res.check(apart, f"the circle comes in beside the text: circle {red}, text {text}")
    shown = settled_shot(des, view)
    res.check(changed_box(texted, shown, glyphs) is None, f"the text stays: it is not replaced by the circle {red}")


def circle_over_text_end(des, res, view, text, red):
    """Drags the circle from its box over the text's end."""
    middle = ((red[0] + red[2]) // 2, (red[1] + red[3]) // 2)
    target = (text[2] - (red[2] - red[0]) // 3, (text[1] + text[3]) // 2)
    moved_box = lambda: (lambda b: b if b and max(abs(b[0] - red[0]), abs(b[1] - red[1])) > 20 else None)(  # noqa: E731
        circle_box(Shot(des), view))
    drag(des, middle, target)
    moved = des.wait(moved_box, 5)
    if moved is None:
        # The first press on a layer may bring the select tool's tip instead: dragged again, as
        # a person does once the tip is read.
        drag(des, middle, target)
        moved = des.wait(moved_box, 10)
    res.check(moved is not None and moved[0] < text[2] < moved[2], f"the circle lies over the text's end: {moved}, "
                                                                    f"text {text}")


def text_and_circle(des, res, work):
    """The text and the red circle over its end, inserted while the text layer is selected;
    returns the view's box, a spot of the view beside the photo and the text's box."""
    view, beside, text, texted = text_layer(des, res)
    insert(des, res, circle(work))
    red = des.wait(lambda: circle_box(Shot(des), view), 15)
    res.check(red is not None, "the inserted circle shows")
    text_stays(des, res, view, text, texted, red)
    circle_over_text_end(des, res, view, text, red)
    return view, beside, text


def text_scenario(bin_dir, display, work, res):
    des = Designer(bin_dir, display, photo(work))
    try:
        view, spot, _ = text_and_circle(des, res, work)
        settled_shot(des, view)
        merge_keeps_look(des, res, work, spot, "text")
    finally:
        des.close()


def design_scenario(bin_dir, display, work, res):
    des = Designer(bin_dir, display, photo(work))
    try:
        view, spot, text = text_and_circle(des, res, work)
        product = make(os.path.join(work, "product.jpg"), "-size", "500x400", "gradient:#f0e0c0-#806040", "-fill",
                       "#203080", "-draw", "roundrectangle 120,80 380,330 30,30", "-quality", "95")
        insert(des, res, product)
        navy = (32, 48, 128)
        fitted = des.wait(lambda: Shot(des).find(navy, 20, 2), 15)
        res.check(fitted is not None, "the product shows")
        # Made smaller with Ctrl and the wheel over it, and dragged below the text, partly over the circle.
        x, y = (fitted[0] + fitted[2]) // 2, (fitted[1] + fitted[3]) // 2
        smaller = lambda: (lambda b: b if b and b[2] - b[0] < (fitted[2] - fitted[0]) * 2 // 5 else None)(  # noqa: E731
            Shot(des).find(navy, 20, 2))
        small = None
        for _ in range(12):
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "--repeat", "3",
                            "--delay", "50", "5", "keyup", "ctrl"], env=des.env)
            small = des.wait(smaller, 1)
            if small:
                break
        res.check(small is not None, f"the wheel makes the product smaller: {fitted} then {small}")
        middle = ((small[0] + small[2]) // 2, (small[1] + small[3]) // 2)
        drag(des, middle, (view[0] + (view[2] - view[0]) * 3 // 4, view[1] + (view[3] - view[1]) * 7 // 10))
        placed = des.wait(lambda: (lambda b: b if b and b[1] > text[3] else None)(Shot(des).find(navy, 20, 2)), 10)
        res.check(placed is not None, f"the product is dragged below the text: {placed}, text {text}")
        logo = make(os.path.join(work, "logo.png"), "-size", "240x120", "xc:none", "-fill", "#f0c020",
                    "-draw", "roundrectangle 4,4 236,116 24,24", "-fill", "#202020", "-pointsize", "48",
                    "-gravity", "center", "-annotate", "0", "LOGO", kind="PNG32:")
        insert(des, res, logo)
        res.check(des.wait(lambda: Shot(des).find((240, 192, 32), 20, 2), 15) is not None, "the logo shows")
        settled_shot(des, view)
        shown = copied(des, os.path.join(work, "design-saved.png"))
        res.check(shown is not None, "复制 puts the design on the clipboard")
        save_layered_and_reopen(des, res, os.path.join(work, "design.tvc"))
        reopened = copied(des, os.path.join(work, "design-reopened.png"))
        res.check(reopened is not None, "复制 puts the reopened design on the clipboard")
        levels, box = peak_difference(shown, reopened)
        res.check(levels <= LEVELS, f"the reopened design looks as saved: {levels} levels apart, in {box}")
        merge_keeps_look(des, res, work, spot, "design")
    finally:
        des.close()


def pick_two(des, res, folder, names):
    """In the shown chooser, the folder opened and its two pictures picked: a click on the
    first and a Ctrl+click on the second, as a person picks two; then 打开."""
    focus_dialog_and_type(des, folder + "/")
    chooser = file_chooser(des)

    def cells():
        found = [c for t in des.find(chooser, role="table", showing=True) for n in names
                 for c in des.find(t, name=n, showing=True)[:1]]
        return found if len(found) == 2 else None

    listed = des.wait(cells, 10)
    res.check(listed is not None, f"the chooser lists {names}")
    des.click_at(*centre(listed[0]))
    x, y = centre(listed[1])
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"],
                   env=des.env)
    res.check(des.wait(lambda: all(c.getState().contains(pyatspi.STATE_SELECTED) for c in listed), 10) is not None,
              "the two pictures are picked")
    opener = [b for b in des.find(chooser, role="push button", showing=True) if b.name.startswith("打开")]
    des.click_at(*centre(opener[0]))


def by_hand_scenario(bin_dir, display, work, res):
    """Two pictures chosen by 插入图像 and placed by hand while the text is selected: the first
    waits for a click, which adds it where it falls; the text stays."""
    des = Designer(bin_dir, display, photo(work))
    try:
        view, spot, text, texted = text_layer(des, res)
        # A click on the text selects it for the text tool, its panel up again.
        des.click_at(text[0] + 30, (text[1] + text[3]) // 2)
        res.check(des.wait(lambda: panel(des), 10) is not None, "a click on the text brings its panel")
        folder = os.path.join(work, "pictures")
        os.makedirs(folder)
        circle(folder)
        make(os.path.join(folder, "square.png"), "-size", "80x80", "xc:#20d020")
        activate_menu(des, "图层(L)", "插入图像")
        res.check(file_chooser(des) is not None, "插入图像 asks for pictures")
        pick_two(des, res, folder, ["circle.png", "square.png"])
        choice = window_named(des, "插入图像")
        res.check(choice is not None, "two pictures bring the insert choice")
        des.click_at(*centre(des.find(choice, role="push button", name=BY_HAND)[0]))
        res.check(des.wait(lambda: not showing(choice), 10) is not None, "the choice closes")
        res.check(des.wait(lambda: panel(des) is None and circle_box(Shot(des), view) is None, 5) is not None,
                  "the circle waits for a click")
        # A click above the text's end, within the photo: the circle comes there.
        x, y = text[2] - 40, text[1] - 120
        des.click_at(x, y)
        red = des.wait(lambda: circle_box(Shot(des), view), 15)
        res.check(red is not None and red[0] - 40 < x < red[2] + 40 and red[1] - 40 < y < red[3] + 40,
                  f"the circle comes in where the click at {(x, y)} fell: {red}")
        text_stays(des, res, view, text, texted, red)
        circle_over_text_end(des, res, view, text, red)
        merge_keeps_look(des, res, work, spot, "by-hand")
    finally:
        des.close()


if __name__ == "__main__":
    sys.exit(run_scenario({"text": text_scenario, "design": design_scenario, "by_hand": by_hand_scenario},
                          "tesvan-merge-"))
