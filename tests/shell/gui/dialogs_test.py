"""The designer's dialogs reached as a person reaches them, through the real program's menus,
keys and panel buttons, and what they leave behind: a new picture of the size typed, a JPEG of
the quality chosen, a shadow and an inserted framed picture kept in a layered file, colour adjustments and levels on the
screen, and the colourise picker's preview and result.

dialogs_test.py BIN_DIR PART [EFFECT_REFERENCE]   (run inside a D-Bus session)
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (deadline, pause, Shot, activate_menu, close_all, close_box,  # noqa: E402
                              focus_dialog_and_type, put_text, run_designer, settled_shot, showing, view_box,
                              window_ids)

RED, BLUE = (220, 20, 20), (20, 20, 220)


def identify(path, fmt="%m %wx%h"):
    return subprocess.run(["identify", "-format", fmt, path], capture_output=True, text=True).stdout.strip()


def shown_dialog(des, name, timeout=10):
    found = des.wait(lambda: [w for w in des.dialogs() if w.name == name], timeout)
    return found[0] if found else None


def file_chooser(des, timeout=10):
    found = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], timeout)
    return found[0] if found else None


def click_node(des, node, fx=0.5, fy=0.5):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    des.click_at(e.x + int(e.width * fx), e.y + int(e.height * fy))


def focus_window_of(des, title):
    """Gives the keyboard to the shown window of the title (there is no window manager)."""
    for wid in window_ids(des.env):
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                              env=des.env).stdout
        if title in name:
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=des.env)
            # The toolkit takes the focus a moment after the window got it.
            des.wait(lambda: [w for w in des.windows() if w is not None and title in w.name
                              and w.getState().contains(pyatspi.STATE_ACTIVE)], 3, 0.05)
            return wid
    return None


def xkey(des, *keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), env=des.env)
    pause(0.2)


def type_file_name(des, name, settle=True):
    """Puts a name into the shown file chooser in place of the proposed one, and Enter. The
    chooser is found by its title: a message box closed just before may still be the newest
    window. Without settle it returns as soon as Enter is pressed."""
    main = des.frame_xid()
    others = [w for w in window_ids(des.env) if w != main]
    chooser = file_chooser(des)
    if chooser is not None and chooser.name:
        named = [w for w in others if chooser.name in subprocess.run(
            ["xprop", "-id", w, "_NET_WM_NAME"], capture_output=True, text=True, env=des.env).stdout]
        others = named or others
    subprocess.run(["xdotool", "windowfocus", "--sync", others[-1]], env=des.env)
    xkey(des, "ctrl+l")
    xkey(des, "ctrl+a")
    put_text(des, name)
    pause(0.3)
    if settle:
        xkey(des, "Return")
    else:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=des.env)


def open_picture(des, path, res):
    """文件/打开... with the path typed into the chooser, as a person does."""
    activate_menu(des, "文件(F)", "打开...")
    res.check(file_chooser(des) is not None, "打开... shows the open dialog")
    focus_dialog_and_type(des, path)
    name = os.path.splitext(os.path.basename(path))[0]
    opened = des.wait(lambda: [t for t in des.tabs() if t.startswith(name)], 15)
    res.check(opened is not None, f"the open dialog opens {os.path.basename(path)}: {des.tabs()}")
    des.wait(lambda: any(p[0] == "图像(I)" for p, _ in des.menu_items()), 10)
    settled_shot(des, view_box(des))


def picture_box(des):
    shot = Shot(des)
    red, blue = shot.find(RED), shot.find(BLUE)
    if red is None or blue is None:
        return shot, None
    return shot, (min(red[0], blue[0]), red[1], max(red[2], blue[2]), blue[3])


def region(shot, box):
    x0, y0, x1, y1 = box
    return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1))


def changed_area(now, before, box):
    """Where two looks at the box differ: the bounding box of the changed pixels and their number."""
    width = box[2] - box[0]
    changed = [i // 3 for i in range(0, min(len(now), len(before)), 3) if now[i:i + 3] != before[i:i + 3]]
    if not changed:
        return "no pixel differs"
    xs = [i % width + box[0] for i in changed]
    ys = [i // width + box[1] for i in changed]
    return f"{len(changed)} pixels differ within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}"


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.x + e.width, e.y + e.height


def uncovered(box, window):
    """The largest part of the box beside the window: right of it, left of it, or below it."""
    x0, y0, x1, y1 = box
    wx0, wy0, wx1, wy1 = window
    parts = [(max(x0, wx1), y0, x1, y1), (x0, y0, min(x1, wx0), y1), (x0, max(y0, wy1), x1, y1),
             (x0, y0, x1, min(y1, wy0))]
    return max(parts, key=lambda b: max(0, b[2] - b[0]) * max(0, b[3] - b[1]))


def choose_row(des, res, combo, row):
    """Chooses the row of the chooser's list as a person does, once the list shows it chosen."""
    row.queryAction().doAction(0)
    res.check(des.wait(lambda: combo.name == row.name, 10) is not None, f"the row {row.name} is chosen: {combo.name}")


def undo_enabled(des):
    return des.enabled(des.menu_item("编辑(E)", "撤消"))


# ---- New picture ----

def new_dialog(des, res):
    """Ctrl+N: the 新建文档 dialog, once it shows."""
    des.key("ctrl+n")
    dialog = shown_dialog(des, "新建文档")
    res.check(dialog is not None, "Ctrl+N shows 新建文档")
    return dialog


def new_picture(des, res, folder):
    """Ctrl+N with a typed size gives a white picture of that size; its first save proposes the
    user's save folder, as for every picture the program made itself."""
    dialog = new_dialog(des, res)
    if dialog is None:
        return
    edits = des.find(dialog, role="text")
    values = [e.queryText().getText(0, -1) for e in edits]
    res.check(values[:2] == ["800", "800"], f"the size starts at 800 x 800: {values}")
    focus_window_of(des, "新建文档")
    for edit, value in zip(edits[:2], ("320", "240")):
        click_node(des, edit)
        xkey(des, "ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "30", value], env=des.env)
    xkey(des, "Return")
    tab = des.wait(lambda: [t for t in des.tabs() if t.startswith("新文档_")], 10)
    res.check(tab is not None, f"OK opens the new picture's tab: {des.tabs()}")
    des.wait(lambda: any(p[0] == "图像(I)" for p, _ in des.menu_items()), 10)
    settled_shot(des, view_box(des))

    des.key("ctrl+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, "Ctrl+S on the new picture asks for a file")
    if chooser is None:
        return
    names = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")]
    res.check(any(n.startswith("新文档_") for n in names), f"the proposed name is the picture's: {names}")
    # A bare name lands in the folder the dialog proposes: the user's save folder.
    saves = os.path.join(des.root, "user", "TesvanSave")
    type_file_name(des, "made")
    written = des.wait(lambda: os.path.isdir(saves) and [f for f in os.listdir(saves) if f.startswith("made.")], 10)
    res.check(written is not None, f"the file is written into ~/TesvanSave: {written}")
    if written:
        path = os.path.join(saves, written[0])
        des.wait(lambda: identify(path, "%wx%h") == "320x240", 5)
        res.check(identify(path, "%wx%h") == "320x240", f"the saved picture is 320x240: {identify(path)}")
        low = identify(path, "%[fx:minima.r*255] %[fx:minima.g*255] %[fx:minima.b*255]")
        res.check(low == "255 255 255", f"and white everywhere: {low}")


def message_with(des, text, timeout=10):
    """The shown window with a label holding the text, and that label's whole text."""
    def find():
        for w in des.dialogs():
            for n in des.find(w, role="label"):
                if text in (n.name or ""):
                    return w, n.name
        return None
    return des.wait(find, timeout)


def new_picture_refusals(des, res):
    """新建文档 says in Chinese why a width of 0 or a picture too large to make is refused,
    and stays open for the numbers to be mended."""
    dialog = new_dialog(des, res)
    if dialog is None:
        return
    edits = des.find(dialog, role="text")
    for values, says in ((("0", "600"), "至少"), (("100000", "100000"), "太大")):
        for edit, value in zip(edits[:2], values):
            edit.queryEditableText().setTextContents(value)
        click_node(des, [b for b in des.find(dialog, role="push button") if b.name == "确定"][0])
        found = message_with(des, says)
        res.check(found is not None, f"{values[0]} x {values[1]} is refused with a Chinese reason")
        if found is None:
            return
        window, _ = found
        ok = des.find(window, role="push button")
        click_node(des, ok[0])
        des.wait(lambda: message_with(des, says, 0.1) is None, 5)
        res.check(shown_dialog(des, "新建文档", 2) is not None, "the dialog stays open")
    focus_window_of(des, "新建文档")
    xkey(des, "Escape")
    des.wait(lambda: shown_dialog(des, "新建文档", 0.1) is None, 5)


# ---- JPEG options ----

def jpeg_quality(des, res, folder):
    """A PNG saved is proposed as a JPEG beside it, named with the program's prefix and its own
    case; the JPEG's options follow, the quality set to 88 on their slider is the file's, and
    the next save proposes 88."""
    picture = os.path.join(folder, "Halves.png")
    subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                    "rectangle 0,75 199,149", picture], check=True)
    open_picture(des, picture, res)
    # The path was typed: the folder remembered for the next 打开... is the file's own.
    registry = open(os.path.join(des.root, "config", "tesvan", "registry.ini"), encoding="utf-8").read()
    remembered = [line.split("=", 1)[1] for line in registry.splitlines() if line.startswith("lastPath")]
    res.check(remembered and remembered[0].rstrip("/") == folder.rstrip("/"),
              f"打开... remembers the chosen file's folder {folder}: {remembered}")
    des.key("ctrl+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, "Ctrl+S asks for a file")
    if chooser is None:
        return
    names = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")]
    res.check("Tesvan_comHalves.jpg" in names, f"the proposed name is the JPEG's with the prefix: {names}")
    combos = [c.name for c in des.find(chooser, role="combo box")]
    res.check("JPG files" in combos, f"the list shows JPG files: {combos}")
    target = os.path.join(folder, "q88.jpg")
    type_file_name(des, target)
    options = shown_dialog(des, "保存设置")
    res.check(options is not None, "saving a JPEG shows 保存设置")
    if options is None:
        return
    slider = des.find(options, role="slider")
    res.check(len(slider) == 1, "the options show one quality slider")
    click_node(des, slider[0])
    # The keys of a slider: Home to the lowest quality (60), then 28 steps up.
    focus_window_of(des, "保存设置")
    click_node(des, slider[0], 0.0, 0.5)
    xkey(des, "Home")
    subprocess.run(["xdotool", "key", "--delay", "40"] + ["Right"] * 28, env=des.env)
    value = des.wait(lambda: slider[0].queryValue().currentValue == 88, 5)
    res.check(value is not None, f"the slider shows 88: {slider[0].queryValue().currentValue}")
    des.wait(lambda: identify(target, "%Q") == "88", 5)
    ok = [b for b in des.find(options, role="push button") if b.name == "确定"]
    click_node(des, ok[0])
    res.check(des.wait(lambda: shown_dialog(des, "保存设置", 0.1) is None, 10) is not None, "确定 closes it")
    res.check(identify(target, "%Q") == "88", f"the file's quality is 88: {identify(target, '%Q')}")
    res.check(identify(target, "%wx%h") == "200x150", "and it holds the picture")

    # The next save of the same picture proposes 88.
    activate_menu(des, "图像(I)", "水平翻转")
    des.wait(lambda: undo_enabled(des), 20)
    des.key("ctrl+s")
    # The name the save proposes is taken as it stands.
    if des.wait(lambda: file_chooser(des, 0.1) or shown_dialog(des, "保存设置", 0.1), 10) and file_chooser(des, 0.1):
        focus_dialog_and_type(des, None)
    options = shown_dialog(des, "保存设置")
    res.check(options is not None, "the next JPEG save shows 保存设置 again")
    if options:
        slider = des.find(options, role="slider")
        res.check(slider and slider[0].queryValue().currentValue == 88,
                  f"the next save proposes 88: {slider[0].queryValue().currentValue if slider else None}")
        focus_window_of(des, "保存设置")
        xkey(des, "Escape")


def new_canvas(des, res):
    """Ctrl+N and Enter: a new white picture of the dialog's size; true once its menus show."""
    des.key("ctrl+n")
    if shown_dialog(des, "新建文档") is None:
        res.check(False, "Ctrl+N shows 新建文档")
        return False
    focus_window_of(des, "新建文档")
    xkey(des, "Return")
    des.wait(lambda: any(p[0] == "图层(L)" for p, _ in des.menu_items()), 10)
    settled_shot(des, view_box(des))
    return True


def save_layered_and_reopen(des, res, target):
    """Ctrl+S on a picture without a file, the layered row of the list chosen as a person
    chooses it, the name typed; then every document closed and the file opened again."""
    des.key("ctrl+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, "Ctrl+S asks for the layered file")
    if chooser is None:
        return False
    rows = [(c, i) for c in des.find(chooser, role="combo box") for i in des.find(c, role="menu item")
            if "tvc" in i.name.lower()]
    res.check(bool(rows), "the save list has the layered row")
    if rows:
        choose_row(des, res, *rows[0])
    type_file_name(des, target[:-4])
    res.check(des.wait(lambda: os.path.exists(target), 10) is not None, "the design is written as .tvc")
    close_all(des)
    open_picture(des, target, res)
    return True


# ---- Shadow ----

def shadow(des, res, folder, picture):
    """A layer gets a shadow through 图像/添加阴影; the design saved and opened again keeps
    it; unchecking 使用阴影 takes it away."""
    # Settings of an earlier use: a dark shadow far from its layer.
    with open(os.path.join(des.home, "阴影.ini"), "w") as f:
        f.write("[阴影]\n自动=1\n位置=9\n透明度=150\n偏移=30\n大小=2\n")
    if not new_canvas(des, res):
        return
    # A picture with transparency inserted as a layer, laid out on the white canvas: the
    # shadow follows the shape its alpha draws.
    shape = os.path.join(folder, "shape.png")
    subprocess.run(["convert", "-size", "200x150", "xc:none", "-fill", "#dc1414", "-draw", "circle 100,75 100,20",
                    "PNG32:" + shape], check=True)
    insert_picture(des, res, shape)
    res.check(des.wait(lambda: des.enabled(des.menu_item("图像(I)", "添加阴影")), 10) is not None,
              "the inserted layer is selected")
    view = view_box(des)
    plain = settled_shot(des, view)
    activate_menu(des, "图像(I)", "添加阴影")
    dialog = shown_dialog(des, "阴影")
    res.check(dialog is not None, "添加阴影 shows the shadow dialog")
    if dialog is None:
        return
    # Up and to the left, away from the settings' direction: the dialog applies each change.
    up_left = [b for b in des.find(dialog, role="toggle button") if b.name == "左上方"]
    click_node(des, up_left[0])
    res.check(des.wait(lambda: des.checked(up_left[0]), 10) is not None, "左上方 is chosen")
    click_node(des, [b for b in des.find(dialog, role="push button") if b.name == "确定"][0])
    res.check(des.wait(lambda: shown_dialog(des, "阴影", 0.1) is None, 10) is not None, "确定 closes the dialog")
    kept = lambda: open(os.path.join(des.home, "阴影.ini")).read()  # noqa: E731
    res.check(des.wait(lambda: "位置=1" in kept(), 10) is not None, f"确定 keeps the settings: {kept()!r}")
    des.wait(lambda: diff_box(plain, Shot(des), view), 10)
    shadowed = settled_shot(des, view)
    box = diff_box(plain, shadowed, view)
    res.check(box is not None, "the shadow shows in the view")
    if box is None:
        return

    # Saved as a layered file and opened again.
    if not save_layered_and_reopen(des, res, os.path.join(folder, "shadow.tvc")):
        return
    # The shadow's own grey, looked for in the whole view.
    greys = [shadowed.pixel(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])
             if len(set(shadowed.pixel(x, y))) == 1 and 40 < shadowed.pixel(x, y)[0] < 230]
    res.check(bool(greys), "the shadow is grey over the white canvas")
    if not greys:
        return
    grey = max(set(greys), key=greys.count)
    def has_shadow():
        shot = Shot(des)
        return any(all(abs(a - b) <= 3 for a, b in zip(shot.pixel(x, y), grey))
                   for y in range(view[1], view[3], 2) for x in range(view[0], view[2], 2))

    res.check(des.wait(has_shadow, 10) is not None, f"the reopened design shows the shadow {grey}")

    # The shadow removed: the pixels of before the shadow.
    activate_menu(des, "图像(I)", "添加阴影")
    dialog = shown_dialog(des, "阴影")
    res.check(dialog is not None, "the shadow dialog opens on the reopened layer")
    if dialog is None:
        return
    use = [c for c in des.find(dialog, role="check box") if c.name == "使用阴影"]
    res.check(use and des.checked(use[0]), "the layer's shadow shows as used")
    click_node(des, use[0])
    res.check(des.wait(lambda: not des.checked(use[0]), 10) is not None, "使用阴影 is unchecked")
    focus_window_of(des, "阴影")
    xkey(des, "Escape")
    res.check(des.wait(lambda: shown_dialog(des, "阴影", 0.1) is None, 10) is not None, "Esc closes the dialog")
    res.check(des.wait(lambda: not has_shadow(), 10) is not None, "unchecking 使用阴影 takes the shadow away")


def insert_picture(des, res, path):
    """图层/插入图像 with the picture's path typed into the chooser."""
    activate_menu(des, "图层(L)", "插入图像")
    res.check(file_chooser(des) is not None, "插入图像 asks for a picture")
    focus_dialog_and_type(des, path)


def save_picture_as(des, res, folder, name):
    """Types the name into the save dialog shown; the picture is written in the format the
    dialog proposes (a JPEG's options are taken as they are). The file's path, or None."""
    type_file_name(des, os.path.join(folder, name))
    written = lambda: [f for f in os.listdir(folder) if f.startswith(name + ".")]  # noqa: E731
    options = des.wait(lambda: written() or shown_dialog(des, "保存设置", 0.1), 10)
    if shown_dialog(des, "保存设置", 0.1):
        ok = [b for b in des.find(shown_dialog(des, "保存设置"), role="push button") if b.name == "确定"]
        click_node(des, ok[0])
    found = des.wait(lambda: [f for f in written() if identify(os.path.join(folder, f), "%w")], 10)
    res.check(options is not None and found is not None, f"the picture is written: {written()}")
    return os.path.join(folder, found[0]) if found else None


def shadow_on_photo(des, res, folder):
    """An inserted JPEG has no alpha channel of its own: 添加阴影 still casts its shadow, which
    the saved picture holds."""
    with open(os.path.join(des.home, "阴影.ini"), "w") as f:
        f.write("[阴影]\n自动=1\n位置=9\n透明度=150\n偏移=30\n大小=2\n")
    if not new_canvas(des, res):
        return
    photo = os.path.join(folder, "photo.jpg")
    subprocess.run(["convert", "-size", "300x200", "xc:#1414dc", "-quality", "100", photo], check=True)
    insert_picture(des, res, photo)
    res.check(des.wait(lambda: des.enabled(des.menu_item("图像(I)", "添加阴影")), 10) is not None,
              "the inserted photo is selected")
    activate_menu(des, "图像(I)", "添加阴影")
    dialog = shown_dialog(des, "阴影")
    res.check(dialog is not None, "添加阴影 shows the shadow dialog")
    if dialog is None:
        return
    click_node(des, [b for b in des.find(dialog, role="push button") if b.name == "确定"][0])
    res.check(des.wait(lambda: shown_dialog(des, "阴影", 0.1) is None, 10) is not None, "确定 closes the dialog")
    res.check(des.wait(lambda: undo_enabled(des), 20) is not None, "the shadow is an edit that can be undone")
    des.key("ctrl+s")
    res.check(file_chooser(des) is not None, "Ctrl+S asks for a file")
    target = save_picture_as(des, res, folder, "shadowed")
    if target is None:
        return
    # The shadow's grey lies on the white canvas below and right of the photo.
    out = subprocess.run(["convert", target, "-depth", "8", "txt:-"], capture_output=True, text=True).stdout
    greys = 0
    for line in out.splitlines()[1:]:
        rgb = line.split("(")[1].split(")")[0].split(",")[:3] if "(" in line else None
        if rgb:
            r, g, b = (int(float(v)) for v in rgb)
            greys += max(r, g, b) - min(r, g, b) <= 8 and 40 < r < 230
    res.check(greys > 1000, f"the saved picture holds the shadow's grey: {greys} pixels")


# ---- Inserted picture through a layered file ----

def settled_shot_with(des, res, colour, what):
    """The screen once the colour shows and the view has settled; None, checked as failed,
    when it does not show."""
    shown = des.wait(lambda: Shot(des).find(colour), 10)
    res.check(shown is not None, what)
    if shown is None:
        return None
    return settled_shot(des, view_box(des))


def insert_and_reopen(des, res, folder):
    """插入图像 fits a picture into the canvas and dresses it in the default photo frame; the
    design saved as .tvc and opened again shows the picture at the same place and size, framed."""
    if not new_canvas(des, res):
        return
    photo = os.path.join(folder, "photo.jpg")
    subprocess.run(["convert", "-size", "300x200", "xc:#1414dc", "-quality", "100", photo], check=True)
    insert_picture(des, res, photo)
    before = settled_shot_with(des, res, BLUE, "the inserted picture shows")
    if before is None:
        return
    box = before.find(BLUE, step=1)
    x0, y0, x1, y1 = box
    # The frame's border lies just outside the picture: neither the canvas' white nor blue.
    # The points are a third of the way along, away from the selection's handles.
    w, h = x1 - x0, y1 - y0
    ring = [(x0 + w // 3, y0 - 6), (x0 + 2 * w // 3, y1 + 6), (x0 - 6, y0 + h // 3), (x1 + 6, y0 + 2 * h // 3)]
    framed = [before.pixel(x, y) for x, y in ring]
    res.check(all(p != (255, 255, 255) and p[2] < 150 for p in framed), f"the picture is framed: {framed}")
    res.check(x1 - x0 > 400, f"the picture is fitted to the canvas, larger than its 300 pixels: {box}")

    if not save_layered_and_reopen(des, res, os.path.join(folder, "inserted.tvc")):
        return
    after = settled_shot_with(des, res, BLUE, "the reopened design shows the picture")
    if after is None:
        return
    res.check(after.find(BLUE, step=1) == box, f"same place and size: {box} then {after.find(BLUE, step=1)}")
    kept = [after.pixel(x, y) for x, y in ring]
    res.check(kept == framed, f"the photo frame came back: {framed} then {kept}")


def is_gold(p):
    return p[0] > 150 and p[1] > 90 and p[0] > p[2] + 60 and p[1] > p[2] + 20


def box_of(pixels):
    """The bounding box (x0, y0, x1, y1) of the points given, or None."""
    if not pixels:
        return None
    xs, ys = [p[0] for p in pixels], [p[1] for p in pixels]
    return min(xs), min(ys), max(xs), max(ys)


def within(inner, outer, margin):
    return (inner[0] >= outer[0] - margin and inner[1] >= outer[1] - margin and inner[2] <= outer[2] + margin
            and inner[3] <= outer[3] + margin)


EDITOR_GREEN, EDITOR_GROUND = (0, 192, 0), (112, 112, 112)


def green_within(shot, box, step=2):
    """The bounding box of the cut-out editor's green inside the box, or None."""
    return box_of([(x, y) for y in range(box[1], box[3], step) for x in range(box[0], box[2], step)
                   if all(abs(shot.pixel(x, y)[k] - EDITOR_GREEN[k]) <= 30 for k in range(3))])


def editor_picture(des, editor, size):
    """The box of the cut-out editor's own picture of a green photo of the size: shown one to one
    on the editor's grey ground, left of its panel, and the same in two looks. Green anywhere
    else (the main view's photo, larger and framed, wherever it shows) or a picture still being
    painted is not it: a click there would land beside the editor's picture. None when it never
    shows."""
    e = editor.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    area = (e.x, e.y, e.x + e.width - 260, e.y + e.height)
    last = []

    def on_ground(shot, box):
        x0, y0, x1, y1 = box
        around = [(x0 - 6, (y0 + y1) // 2), (x1 + 6, (y0 + y1) // 2), ((x0 + x1) // 2, y0 - 6),
                  ((x0 + x1) // 2, y1 + 6)]
        return all(area[0] <= x < area[2] and area[1] <= y < area[3]
                   and all(abs(shot.pixel(x, y)[k] - EDITOR_GROUND[k]) <= 8 for k in range(3)) for x, y in around)

    def look():
        shot = Shot(des)
        box = green_within(shot, area, 4)
        fits = (box is not None and abs(box[2] - box[0] - size[0]) <= 8 and abs(box[3] - box[1] - size[1]) <= 8
                and on_ground(shot, box))
        settled = fits and last and last[-1] == box
        last.append(box if fits else None)
        return box if settled else None

    return des.wait(look, 10, 0.2)


def framed_photo_cutout(des, res, folder):
    """An inserted product photo wears the default frame; cut out in the editor, the frame
    follows the cut-out layer (nothing of it strays over the canvas, in the view or in the saved
    picture), and 删除相框层 takes it off."""
    if not new_canvas(des, res):
        return
    photo = os.path.join(folder, "product.jpg")
    subprocess.run(["convert", "-size", "300x200", "xc:#00c000", "-fill", "#1414dc", "-draw",
                    "rectangle 100,60 199,139", "-quality", "100", photo], check=True)
    insert_picture(des, res, photo)
    if settled_shot_with(des, res, BLUE, "the inserted photo shows") is None:
        return
    view = view_box(des)

    def gold_and_blue():
        shot = Shot(des)
        gold, blue = [], []
        for y in range(view[1], view[3], 2):
            for x in range(view[0], view[2], 2):
                p = shot.pixel(x, y)
                if is_gold(p):
                    gold.append((x, y))
                elif all(abs(p[k] - BLUE[k]) <= 40 for k in range(3)):
                    blue.append((x, y))
        return box_of(gold), box_of(blue)

    gold, _ = gold_and_blue()
    res.check(gold is not None, "the inserted photo wears the default frame")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "编辑(抠图)")), 10) is not None,
              "the photo's layer can be cut out")
    activate_menu(des, "编辑(E)", "编辑(抠图)")
    editor = des.wait(lambda: [w for w in des.windows() if w is not None and w.name == "编辑图片(抠图)"
                               and w.getState().contains(pyatspi.STATE_SHOWING)], 10)
    res.check(editor is not None, "编辑(抠图) opens the editor")
    if not editor:
        return
    green = editor_picture(des, editor[0], (300, 200))
    res.check(green is not None, "the editor shows the photo one to one on its own ground")
    if green is None:
        return
    # On the green left of the blue, away from the picture's edges.
    des.click_at(green[0] + (green[2] - green[0]) // 6, (green[1] + green[3]) // 2)
    res.check(des.wait(lambda: green_within(Shot(des), green) is None, 20) is not None,
              "a click on the green ground cuts it away")
    save = [b for b in des.find(editor[0], role="push button") if b.name == "保 存"]
    click_node(des, save[0])
    des.wait(lambda: not [w for w in des.windows() if w is not None and w.name == "编辑图片(抠图)"
                          and w.getState().contains(pyatspi.STATE_SHOWING)], 10)
    des.wait(lambda: (lambda g, b: b is not None and g is not None and within(g, b, 80))(*gold_and_blue()), 10)
    gold, blue = gold_and_blue()
    res.check(blue is not None and gold is not None and within(gold, blue, 80),
              f"the frame follows the cut-out product: frame {gold} around {blue}")

    # The picture saved holds the frame where the view shows it.
    des.key("ctrl+s")
    res.check(file_chooser(des) is not None, "Ctrl+S asks for a file")
    target = save_picture_as(des, res, folder, "framed")
    if target:
        size = identify(target, "%w %h").split()
        w, h = int(size[0]), int(size[1])
        data = subprocess.run(["convert", target, "-depth", "8", "rgb:-"], capture_output=True).stdout
        gold_px, blue_px = [], []
        for y in range(0, h, 2):
            for x in range(0, w, 2):
                i = (y * w + x) * 3
                p = tuple(data[i:i + 3])
                if is_gold(p):
                    gold_px.append((x, y))
                elif all(abs(p[k] - BLUE[k]) <= 40 for k in range(3)):
                    blue_px.append((x, y))
        fg, fb = box_of(gold_px), box_of(blue_px)
        res.check(fb is not None and fg is not None and within(fg, fb, 120),
                  f"the saved picture's frame lies round the product only: frame {fg} around {fb}")

    res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", "删除相框层")), 10) is not None,
              "删除相框层 is enabled for the framed layer")
    activate_menu(des, "图层(L)", "删除相框层")
    res.check(des.wait(lambda: gold_and_blue()[0] is None, 10) is not None, "删除相框层 takes the frame off")
    res.check(gold_and_blue()[1] is not None, "the product stays")


def diff_box(a, b, box, step=2):
    x0, y0, x1, y1 = box
    out = None
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            if a.pixel(x, y) != b.pixel(x, y):
                out = [x, y, x + 1, y + 1] if out is None else [min(out[0], x), min(out[1], y),
                                                                max(out[2], x + 1), max(out[3], y + 1)]
    return out


# ---- Colour adjust and levels ----

def luminance(c):
    return (306 * c[0] + 601 * c[1] + 117 * c[2]) >> 10


def half_tint(c, hue_slider):
    """色彩调整 in HSL mode with saturation 0 and lightness 50: each channel halfway to the
    pixel's grey luminance, whatever the hue."""
    grey = luminance(c)
    return tuple((v * 128 + grey * 128) >> 8 for v in c)


def gamma_of(c, slider):
    """色阶调整's gamma slider at p: gamma p / 100, i^(1/gamma) scaled so that 255 stays 255."""
    g = 100.0 / slider
    return tuple(int(v ** g * 255 / 255 ** g) for v in c)


def samples(box, seen):
    """Points in the middle of the red and of the blue half that the dialog leaves in sight."""
    x0, y0, x1, y1 = box
    sx0, sy0, sx1, sy1 = seen
    x = (sx0 + sx1) // 2
    points = [(x, y0 + (y1 - y0) // 4), (x, y0 + 3 * (y1 - y0) // 4)]
    return [(px, py) for px, py in points if sx0 <= px < sx1 and sy0 + 4 <= py < sy1 - 4]


def near(a, b, tolerance=3):
    return all(abs(a[k] - b[k]) <= tolerance for k in range(3))


def adjust_and_levels(des, res, picture):
    """色彩调整 and 色阶调整 from their menu items: a slider released previews on the screen
    the colours the adjustment gives, 确定 keeps them, and undo takes them back."""
    open_picture(des, picture, res)
    for item, title, fraction, expected in (("色彩调整...", "色彩调整", 0.8, half_tint),
                                             ("色阶调整", "色阶调整", 0.75, gamma_of)):
        shot, box = picture_box(des)
        res.check(box is not None, "the picture shows")
        if box is None:
            return
        activate_menu(des, "图像(I)", item)
        dialog = shown_dialog(des, title)
        res.check(dialog is not None, f"{item} shows {title}")
        if dialog is None:
            continue
        # The first slider from the top (hue, gamma); the dialog may cover part of the picture.
        sliders = sorted(des.find(dialog, role="slider"), key=lambda n: extents(n)[1])
        click_node(des, sliders[0], fraction)
        seen = uncovered(box, extents(dialog))
        points = samples(box, seen)
        res.check(points, f"{title}: part of the picture stays in sight beside the dialog")
        value = des.wait(lambda: sliders[0].queryValue().currentValue or None, 5) or 0
        res.check(value > 0, f"{title}: the slider moved: {value}")
        if value <= 0:
            return
        want = {p: expected(shot.pixel(*p), value) for p in points}
        previewed = des.wait(lambda: all(near(Shot(des).pixel(*p), want[p]) for p in points), 10)
        now = Shot(des)
        res.check(previewed is not None,
                  f"{title}: releasing the slider at {value} shows "
                  + ", ".join(f"{shot.pixel(*p)} -> {now.pixel(*p)} (worked out {want[p]})" for p in points))
        click_node(des, [b for b in des.find(dialog, role="push button") if b.name == "确定"][0])
        res.check(des.wait(lambda: shown_dialog(des, title, 0.1) is None, 10) is not None, f"{title}: 确定 closes it")
        after = settled_shot(des, box)
        res.check(all(near(after.pixel(*p), want[p]) for p in points), f"{title}: the colours stay after 确定")
        res.check(des.wait(lambda: undo_enabled(des), 10) is not None, f"{title}: the change can be undone")
        activate_menu(des, "编辑(E)", "撤消")
        res.check(des.wait(lambda: region(Shot(des), box) == region(shot, box), 10) is not None,
                  f"{title}: undo shows the picture as before")
        while undo_enabled(des):
            activate_menu(des, "编辑(E)", "撤消")
            des.wait(lambda: not undo_enabled(des), 5)
    # 调暗 takes 20 off every channel.
    shot, box = picture_box(des)
    x, y = box[0] + 20, box[1] + 10
    was = shot.pixel(x, y)
    activate_menu(des, "图像(I)", "调暗")
    res.check(des.wait(lambda: Shot(des).pixel(x, y) != was, 10) is not None, "调暗 darkens the picture")
    now = Shot(des).pixel(x, y)
    res.check(all(abs(now[k] - max(0, was[k] - 20)) <= 1 for k in range(3)), f"by 20: {was} became {now}")


def adjust_mask(des, res):
    """The adjustment page lays its mask over the menus and bars. Xvfb has no compositor, so the
    mask shows those pixels darkened: each about half as bright as before (never plain black),
    and leaving the page takes it away. 制作相框 opened over the page's mask shows the bars
    dimmed once, not its mask over the page's."""
    x0, y0, x1, _ = extents(des.frame)
    strip = (x0, y0, x1, y0 + 100)
    # The bars take the last command's state on the program's idle time: they are read once
    # two looks half a second apart agree.
    before = region(settled_shot(des, strip, step=0.5), strip)

    def dimmed_once(what):
        # The mask is read once it has been painted whole.
        after = region(settled_shot(des, strip), strip)
        dimmed = sum(1 for a, b in zip(after, before) if abs(a - b * (1 - 125 / 255)) <= 6)
        res.check(dimmed >= 0.95 * len(before), f"{what}: the bars dimmed once: {dimmed} of {len(before)} values")
        res.check(len(set(after)) > 8, f"{what}: not one flat colour: {len(set(after))} values")

    for attempt in ("page", "frame"):
        windows = set(window_ids(des.env))
        res.check(adjust_page(des), "the adjustment page shows its buttons")
        res.check(des.wait(lambda: set(window_ids(des.env)) - windows, 10) is not None, "the mask shows")
        dimmed_once("the adjustment page's mask")
        if attempt == "page":
            cancel = des.wait(lambda: [b for b in des.buttons() if b.name == "取消" and showing(b)], 10)
            res.check(cancel is not None, "the adjustment page has its 取消")
            if not cancel:
                return
            click_node(des, cancel[0])
            # The mask darkens every pixel of the bars; once it is gone they are as before, but for
            # the zoom slider, which may meanwhile have taken up the active picture's zoom.
            def undimmed():
                now = region(Shot(des), strip)
                same = sum(1 for i in range(0, len(now), 3) if now[i:i + 3] == before[i:i + 3])
                return same >= 0.98 * len(before) // 3

            gone = des.wait(undimmed, 10) is not None
            res.check(gone, "取消 takes the mask away" + ("" if gone else ": " + changed_area(region(Shot(des), strip), before, strip)))
        else:
            # The mask lies over the menu bar: the menu opens through its key.
            activate_menu(des, "图层(L)", "制作相框", by_key=True)
            res.check(shown_dialog(des, "制作相框") is not None, "制作相框 shows its dialog")
            dimmed_once("制作相框's mask")
            focus_window_of(des, "制作相框")
            xkey(des, "Escape")
            res.check(des.wait(lambda: shown_dialog(des, "制作相框", 0.1) is None, 10) is not None, "Esc closes it")


# ---- Colourise ----

TABLE_LEFT, TABLE_TOP, TABLE_WIDTH, TABLE_HEIGHT = 39, 37, 200, 100


def adjust_button(des):
    found = [b for b in des.buttons() if b.name == "着色" and b.getState().contains(pyatspi.STATE_SHOWING)]
    return found[0] if found else None


def adjust_page(des):
    """The resource pane's page 调整, chosen by its tab in the strip under the pages (the tabs
    are drawn by the pane, so they are found by the place of the page above them)."""
    if adjust_button(des):
        return True
    pages = [n for n in des.find(des.frame, name="素材") if showing(n)]
    if not pages:
        return False
    e = pages[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for dy in (12, 6, 20):
        for x in range(e.x + 70, e.x + 200, 20):
            des.click_at(x, e.y + e.height + dy)
            if des.wait(lambda: adjust_button(des), 1):
                return True
    return False


def colorize(des, res, picture, reference):
    """着色 on the adjustment page opens the colour picker over the pane; a click on its table
    previews the tint, 取消 brings back the pixels, and 确定 applies the clicked colour at full
    size as the library does."""
    shot, box = picture_box(des)
    res.check(box is not None, "the picture shows")
    if box is None:
        return
    res.check(adjust_page(des), "the adjustment page shows its buttons")
    for attempt in ("cancel", "ok"):
        click_node(des, adjust_button(des))
        dialog = shown_dialog(des, "着色")
        res.check(dialog is not None, "着色 opens the colour picker")
        if dialog is None:
            return
        e = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = e.x + TABLE_LEFT + TABLE_WIDTH // 4, e.y + TABLE_TOP + TABLE_HEIGHT // 2
        # The table is read once the dialog has painted it.
        colour = settled_shot(des, (e.x, e.y, e.x + e.width, e.y + e.height)).pixel(x, y)
        res.check(colour[0] > 100 and colour[2] < 100, f"the table shows a warm colour there: {colour}")
        des.click_at(x, y)
        previewed = des.wait(lambda: region(Shot(des), box) != region(shot, box), 10)
        res.check(previewed is not None, f"a click on the table previews ({attempt})")
        name = "取消" if attempt == "cancel" else "确定"
        click_node(des, [b for b in des.find(dialog, role="push button") if b.name == name][0])
        res.check(des.wait(lambda: shown_dialog(des, "着色", 0.1) is None, 10) is not None, f"{name} closes it")
        if attempt == "cancel":
            res.check(des.wait(lambda: region(Shot(des), box) == region(shot, box), 10) is not None,
                      "取消 restores the picture's pixels exactly")
    res.check(des.wait(lambda: undo_enabled(des), 20) is not None, "确定 applies the tint, a step 撤消 takes back")
    before = open(picture, "rb").read()
    des.key("ctrl+s")
    res.check(des.wait(lambda: open(picture, "rb").read() != before, 10) is not None, "the result is saved")
    colorref = colour[0] | (colour[1] << 8) | (colour[2] << 16)
    same = subprocess.run([reference, original_of(picture), picture, "colorize", str(colorref)]).returncode == 0
    res.check(same, f"the saved tint equals the library's colourise with the clicked colour {colour}")

    # Once another file is asked for, the picture is no longer written back where it came from.
    # (The panel's 取消 leaves the adjustment page, whose mask covers the menus.)
    cancel = des.wait(lambda: [b for b in des.buttons() if b.name == "取消" and showing(b)], 10)
    res.check(cancel is not None, "the adjustment page has its 取消")
    if cancel is None:
        return
    click_node(des, cancel[0])
    des.wait(lambda: not adjust_button(des), 5)
    open_picture(des, os.path.join(os.path.dirname(picture), "halves.jpg"), res)
    tab = des.wait(lambda: [t for t in des.find(des.frame, role="page tab") if t.name == "halves"], 10)
    res.check(bool(tab), f"the first picture's tab: {des.tabs()}")
    if not tab:
        return
    click_node(des, tab[0])
    res.check(des.wait(lambda: tab[0].getState().contains(pyatspi.STATE_SELECTED), 10) is not None,
              "the first picture's tab is chosen")
    activate_menu(des, "图像(I)", "水平翻转")
    des.wait(lambda: undo_enabled(des), 20)
    des.key("ctrl+s")
    res.check(file_chooser(des) is not None, "after another file is opened, Ctrl+S asks for a file")


# ---- A long job ----

def long_job(des, res, folder):
    """A long filter on a large picture from the menu: the please-wait window shows, the status
    bar's progress moves between its ends and the image commands wait while it runs; at its end
    the window goes, the progress is back at 0, and Ctrl+Z takes the filter back."""
    # Large enough that the job outlasts a few looks at the menus on a fast machine.
    big = os.path.join(folder, "big.jpg")
    subprocess.run(["convert", "-size", "10000x7500", "gradient:red-blue", big], check=True)
    open_picture(des, big, res)
    # Two layers, the first deleted again: the layer commands follow the one left. Each command
    # is chosen once the one before has made it available.
    for item in ("背景转换为图层", "复制图层"):
        res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", item)), 30) is not None, f"{item} is enabled")
        activate_menu(des, "图层(L)", item)
    up = lambda: des.enabled(des.menu_item("图层(L)", "排列", "上移一层"))  # noqa: E731
    # Each layer command copies the 75-megapixel picture for undo: slow on a loaded machine.
    res.check(des.wait(up, 30) is not None, "the first of two layers can move up")
    activate_menu(des, "编辑(E)", "删除图像")
    res.check(des.wait(lambda: not up() and not des.enabled(des.menu_item("图层(L)", "排列", "移到最后")), 30)
              is not None, "删除图像 leaves one layer, which has nowhere to move")
    middle = (700, 400, 1000, 600)
    before_job = settled_shot(des, middle)
    bars = [b for b in des.find(des.frame, role="progress bar")]
    res.check(len(bars) == 1, f"the status bar has one progress bar: {len(bars)}")
    # (图像调整 only shows the adjustment page.)
    waiting = {"/".join(p): i for p, i in des.menu_items()
               if (p[0] == "图像(I)" and p[1] != "图像调整") or p in (["编辑(E)", "删除图像"], ["图层(L)", "复制图层"])}
    before = set(window_ids(des.env))
    activate_menu(des, "图像(I)", "扭曲", "Twirl")
    res.check(des.wait(lambda: set(window_ids(des.env)) - before, 10, step=0.02) is not None,
              "the please-wait window shows while the job runs")
    # Every image command and the commands that change layers wait for the job.
    seen = set()
    end = deadline(60)
    turn = 0
    while time.time() < end and set(window_ids(des.env)) - before:
        # The toolkit tells a progress bar's value as the filled fraction.
        seen.update(round(b.queryValue().currentValue / (b.queryValue().maximumValue or 1), 2) for b in bars)
        if turn % 2 == 1:
            for path in [p for p, i in waiting.items() if not des.enabled(i)]:
                del waiting[path]
        turn += 1
        time.sleep(0.02)
    enabled_during = sorted(waiting)
    res.check(not (set(window_ids(des.env)) - before), "the please-wait window closes when the job ends")
    res.check(any(0 < v < 1 for v in seen), f"the progress moves between its ends: {sorted(seen)}")
    res.check(not enabled_during, f"the image and layer commands are disabled while the job runs: {enabled_during}")
    res.check(des.wait(lambda: all(b.queryValue().currentValue == 0 for b in bars), 10) is not None,
              "the progress is back at 0")
    res.check(des.wait(lambda: region(Shot(des), middle) != region(before_job, middle), 10) is not None,
              "the filtered picture shows")
    res.check(des.wait(lambda: undo_enabled(des), 10) is not None, "the job can be undone")
    res.check("big.jpg*" in des.tabs(), f"the tab marks the picture changed: {des.tabs()}")
    view = view_box(des)
    des.click_at(view[2] - 5, view[3] - 5)
    filtered = Shot(des)
    redo = lambda: des.enabled(des.menu_item("编辑(E)", "恢复"))  # noqa: E731
    res.check(des.key_until(["ctrl+z"], redo, 10), "Ctrl+Z undoes the job")
    same = des.wait(lambda: region(Shot(des), middle) != region(filtered, middle), 5)
    res.check(same is not None, "Ctrl+Z takes the filter off the screen")


# ---- Frame making ----

def frame_making(des, res, picture):
    """图层/制作相框 hides the resource pane behind a mask and shows its dialog; closing the
    dialog by Esc or by its close box brings both back, gives the picture the select tool again
    and writes no frame."""
    open_picture(des, picture, res)
    pane = lambda: [n for n in des.find(des.frame, name="资源窗口") if showing(n)]  # noqa: E731
    select = lambda: des.checked(des.menu_item("工具(T)", "选择工具"))  # noqa: E731
    for how in ("Esc", "close box"):
        res.check(des.wait(pane, 10) is not None, f"{how}: the resource pane shows")
        before = set(window_ids(des.env))
        activate_menu(des, "图层(L)", "制作相框")
        dialog = shown_dialog(des, "制作相框")
        res.check(dialog is not None, f"{how}: 制作相框 shows its dialog")
        res.check(dialog is not None and extents(dialog)[:2] == (3, 180), f"{how}: at the screen's left, 180 down")
        res.check(des.wait(lambda: not pane(), 10) is not None, f"{how}: the resource pane hides")
        res.check(des.wait(lambda: len(set(window_ids(des.env)) - before) >= 2, 10) is not None,
                  f"{how}: the mask shows beside the dialog")
        res.check(des.wait(lambda: not select(), 10) is not None, f"{how}: the frame's tool replaces selecting")
        wid = focus_window_of(des, "制作相框")
        if how == "Esc":
            xkey(des, "Escape")
        else:
            close_box(des.env, wid)
        res.check(des.wait(lambda: shown_dialog(des, "制作相框", 0.1) is None, 10) is not None, f"{how} closes it")
        res.check(des.wait(pane, 10) is not None, f"{how}: the resource pane comes back")
        res.check(des.wait(lambda: not (set(window_ids(des.env)) - before), 10) is not None, f"{how}: the mask goes")
        res.check(des.wait(select, 10) is not None, f"{how}: the select tool is back")
    written = [os.path.join(r, f) for r, _, files in os.walk(des.root) for f in files
               if f.endswith(".tvk") and f != "default.tvk"]
    res.check(not written, f"no frame is written: {written}")


def original_of(picture):
    return picture + ".original.png"


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    reference = sys.argv[3] if len(sys.argv) > 3 else None
    folder = tempfile.mkdtemp(prefix="tesvan-dialogs-")
    picture = os.path.join(folder, "halves.jpg")
    subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                    "rectangle 0,75 199,149", "-quality", "100", picture], check=True)
    argument = None
    if part == "colorize":
        # Handed over as the template editor does, the picture is saved back where it came from.
        argument = os.path.join(folder, "halves.png")
        subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                        "rectangle 0,75 199,149", "PNG24:" + argument], check=True)
        subprocess.run(["cp", argument, original_of(argument)], check=True)

    def steps(des, res):
        if part == "new":
            new_picture_refusals(des, res)
            new_picture(des, res, folder)
        elif part == "jpeg":
            jpeg_quality(des, res, folder)
        elif part == "insert":
            insert_and_reopen(des, res, folder)
        elif part == "framed_cutout":
            framed_photo_cutout(des, res, folder)
        elif part == "shadow":
            shadow(des, res, folder, picture)
        elif part == "shadow_photo":
            shadow_on_photo(des, res, folder)
        elif part == "adjust":
            adjust_and_levels(des, res, picture)
            adjust_mask(des, res)
        elif part == "job":
            long_job(des, res, folder)
        elif part == "frame":
            frame_making(des, res, picture)
        elif part == "colorize":
            des.wait(lambda: picture_box(des)[1], 15)
            colorize(des, res, argument, reference)

    return run_designer(bin_dir, steps, ["--return-path", argument] if argument else None)


if __name__ == "__main__":
    sys.exit(main())
