"""The cut-out editor reached as a person reaches it: a product photo on a green ground (made
by ImageMagick) is opened in the designer, its background becomes a layer, "编辑(抠图)" opens
the editor, a click with the pick tool keys the green out, the eraser brush and a rectangle
selection with 删除 cut into the product, 撤消 and 恢复 walk that back and forth, and 保 存
puts the result into the layer. The layer, written by the designer's own "保存为图片水印", is
read back by ImageMagick: its alpha shows every step (the part "cut"). The editor's 手动抠图 and a
click open the alpha steps panel, whose steps unlock one after the other, the 图层透明 trackbar
shows on the canvas, and a rectangle grabbed
with Ctrl+C becomes a layer at the page's corner (the part "steps"). The editor outlives its
picture closed or its layer deleted, and keeps its cut until it is written (the parts "closed"
and "deleted"). One click on the white ground between four pastel goods takes the ground and
keeps the goods (the part "pastel"). A clean-up that lands while the editor's colour chooser is up
saves only once the chooser is answered (the part "big_chooser")."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (deadline, scaled, Shot, activate_menu, centre, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              run_designer, showing, shown_window_titled)
from gi.repository import Atspi  # noqa: E402  (loaded by pyatspi, in the version it asked for)
import pyatspi  # noqa: E402

GREEN, RED = (0, 192, 0), (192, 32, 32)
EDITOR = "编辑图片(抠图)"


def editor_window(des):
    for w in des.windows():
        try:
            if w is not None and w.name == EDITOR and showing(w):
                return w
        except Exception:
            pass
    return None


def editor_xid(des):
    return shown_window_titled(des.env, "编辑图片")


def extents(node):
    e = node.queryComponent().getExtents(0)
    return e.x, e.y, e.width, e.height


def find_in(shot, colour, box, tolerance=30, step=2):
    """Bounding box of the colour inside box (x, y, w, h) of the screen, sampled every step."""
    x0, y0, w, h = box
    found = None
    for y in range(max(0, y0), min(shot.height, y0 + h), step):
        for x in range(max(0, x0), min(shot.width, x0 + w), step):
            p = shot.pixel(x, y)
            if all(abs(p[k] - colour[k]) <= tolerance for k in range(3)):
                found = [x, y, x, y] if found is None else [min(found[0], x), min(found[1], y),
                                                            max(found[2], x), max(found[3], y)]
    return found


def is_red(des, x, y):
    p = Shot(des).pixel(x, y)
    return all(abs(p[k] - RED[k]) <= 30 for k in range(3))


def drag(des, points):
    env = des.env
    subprocess.run(["xdotool", "mousemove", str(points[0][0]), str(points[0][1]), "mousedown", "1"], env=env)
    for x, y in points[1:]:
        time.sleep(0.05)
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env)
    time.sleep(0.05)
    subprocess.run(["xdotool", "mouseup", "1"], env=env)


def rgba(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True).stdout
    return w, h, data


NOTE_GONE = "抠图的图片或图层已关闭或删除,请将结果保存为文件."


def message_with(des, pred):
    return next((w for w in des.dialogs() if des.find(w, pred=lambda n: pred(n.name or ""))), None)


def answer(des, message, name):
    """Presses the message box's button of that name (or its only one)."""
    buttons = des.find(message, role="push button")
    chosen = [b for b in buttons if b.name.replace("_", "").startswith(name)] or buttons
    des.click(chosen[0])


def dialog_gone(des, dialog, timeout=10):
    """Waits until the dialog (a message box or the file dialog) has gone: its answer handled."""
    return des.wait(lambda: not showing(dialog), timeout) is not None


def file_dialog(des, res, what):
    """The file dialog "保存", once its window is on the screen to take keys."""
    dialog = des.wait(lambda: [w for w in des.dialogs() if w.name == "保存"], 10)
    res.check(dialog is not None, what)
    res.check(des.wait(lambda: shown_window_titled(des.env, '"保存"'), 10) is not None,
              "the file dialog's window shows")
    return dialog[0]


def written_layer(des, res, timeout=10):
    """保 存 was pressed: the editor closes and its window leaves the screen, then the layer is
    written by the designer's "保存为图片水印". The file's path, which ImageMagick reads whole."""
    res.check(des.wait(lambda: editor_window(des) is None and editor_xid(des) is None, timeout) is not None,
              "保 存 closes the editor")
    saved = os.path.join(des.home, "图片水印.png")
    if os.path.exists(saved):
        os.remove(saved)
    activate_menu(des, "图层(L)", "保存为图片水印")
    readable = lambda: subprocess.run(["identify", saved], capture_output=True).returncode == 0  # noqa: E731
    res.check(des.wait(lambda: os.path.exists(saved) and readable(), max(timeout, 30)) is not None,
              "the layer is written")
    return saved


def outlives(des, res, part, press, green, canvas, folder, unwritable=True):
    """The editor's picture closes ("closed": 文件 › 关闭所有) or its layer goes ("deleted": the
    tool bar's 删除) while the editor is open: the editor stays with its cut, and 保 存 says the
    picture is gone and asks for a file. Cancelling that dialog, or a file that cannot be
    written, keeps the editor and its cut; the file written holds the cut, read by ImageMagick."""
    des.click_at(green[0] + 5, green[1] + 5)
    res.check(des.wait(lambda: find_in(Shot(des), GREEN, canvas, 20) is None, 15) is not None,
              "the pick keys the green ground out")
    # The editor fills the screen over the main window: its tool bar is reached through the
    # button's accessible action, its menu through the menu's key (an accessible action that
    # opens the save prompt would hold the program's accessibility until the prompt closes).
    if part == "closed":
        activate_menu(des, "文件(F)", "关闭所有", by_key=True)
        prompt = des.wait(lambda: message_with(des, lambda n: n.startswith("否")), 10)
        if prompt is not None:
            answer(des, prompt, "否")
        res.check(des.wait(lambda: not des.tabs(), 10) is not None, f"关闭所有 closes the picture: {des.tabs()}")
        # The answered prompt leaves the main window on top (there is no window manager here to
        # keep the stacking): the editor is brought up again, as a person does through the task bar.
        wid = editor_xid(des)
        if wid:
            subprocess.run(["xdotool", "windowraise", wid], env=des.env)
    else:
        des.click(des.button("删除图像"))
        res.check(des.wait(lambda: not des.enabled(des.menu_item("编辑(E)", "编辑(抠图)")), 10) is not None,
                  "删除 deletes the picture's only layer")
    # A window the main window's close went over shows again once that has been handled.
    res.check(des.wait(lambda: editor_window(des), 10) is not None, "the editor stays open with its cut")

    def save_to(path):
        press("保 存")
        note = des.wait(lambda: message_with(des, lambda n: n == NOTE_GONE), 10)
        res.check(note is not None, "保 存 says the picture is gone")
        if note is None:
            return
        answer(des, note, "确定")
        dialog = file_dialog(des, res, "保 存 asks for a file")
        if path is None:
            escape_dialog(des)
            res.check(dialog_gone(des, dialog), "Esc closes the file dialog")
        else:
            focus_dialog_and_type(des, path, title="保存")

    save_to(None)
    res.check(editor_window(des) is not None, "cancelling the file dialog keeps the editor and its cut")
    if part == "closed" and unwritable:
        # No one may write into the kernel's folder, not even the super-user.
        save_to("/proc/tesvan-cut.png")
        failed = des.wait(lambda: message_with(des, lambda n: n.startswith("无法保存文件")), 10)
        res.check(failed is not None, "a file that cannot be written says so")
        if failed is not None:
            answer(des, failed, "确定")
            res.check(dialog_gone(des, failed), "确定 closes the message")
        res.check(editor_window(des) is not None, "the failed save keeps the editor and its cut")
    target = os.path.join(folder, "cut.png")
    save_to(target)
    res.check(des.wait(lambda: os.path.exists(target), 10) is not None, "the cut is written into the file")
    res.check(des.wait(lambda: editor_window(des) is None, 10) is not None, "the written file closes the editor")
    if os.path.exists(target):
        w, h, data = rgba(target)
        corner, middle = data[0:4], data[((h // 2) * w + w // 2) * 4:][:4]
        res.check(corner[3] == 0 and tuple(middle) == (192, 32, 32, 255),
                  f"the file holds the cut: corner {tuple(corner)}, middle {tuple(middle)}")
    res.check(des.process.poll() is None, "the designer is alive")


QUESTION = "抠图编辑器中的抠图还没有保存"
CLOSE_NOTE = "正在抠图, 完成后关闭编辑器"


def quit_with_cut(des, res, green, canvas, folder):
    """Work in the editor is asked about like a changed picture. Esc during a run closes the
    editor once the run ends, saying so meanwhile; the question then comes, and 取消 keeps the
    editor. 文件 › 退出 asks too: 取消 keeps the program; with the picture closed, 是 saves the
    cut into a file (read back by ImageMagick) and the program ends."""
    wid = editor_xid(des)

    def progress():
        return [w for w in des.windows() if w is not None and w.name == "进度" and showing(w)]

    subprocess.run(["xdotool", "mousemove", str(green[0] + 5), str(green[1] + 5), "click", "1"], env=des.env)
    res.check(des.wait(progress, 15, 0.02) is not None, "the pick starts a run")
    subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "Escape"], env=des.env)
    note = des.wait(lambda: editor_window(des) and des.find(editor_window(des), role="label", name=CLOSE_NOTE), 10)
    res.check(bool(note) and progress(), "Esc during the run says the editor closes when it ends")
    # The question may come up a moment before the progress window's own close is handled.
    question = des.wait(lambda: not progress() and message_with(des, lambda n: n.startswith(QUESTION)), 120)
    res.check(question is not None, "once the run ended, the editor asks about the cut")
    if question is None:
        return
    answer(des, question, "取消")
    res.check(dialog_gone(des, question), "取消 closes the question")
    res.check(editor_window(des) is not None and find_in(Shot(des), GREEN, canvas, 20) is None,
              "取消 keeps the editor with its cut")

    for attempt in ("取消", "是"):
        if attempt == "是":
            activate_menu(des, "文件(F)", "关闭所有", by_key=True)
            prompt = des.wait(lambda: message_with(des, lambda n: n.startswith("否")), 10)
            if prompt is not None:
                answer(des, prompt, "否")
            res.check(des.wait(lambda: not des.tabs(), 10) is not None, f"关闭所有 closes the picture: {des.tabs()}")
            subprocess.run(["xdotool", "windowraise", wid], env=des.env)
        activate_menu(des, "文件(F)", "退出(X)", by_key=True)
        question = des.wait(lambda: message_with(des, lambda n: n.startswith(QUESTION)), 15)
        res.check(question is not None, f"退出 asks about the cut ({attempt})")
        if question is None:
            return
        answer(des, question, attempt)
        if attempt == "取消":
            res.check(dialog_gone(des, question), "取消 closes the question")
            res.check(des.process.poll() is None and editor_window(des) is not None,
                      "取消 keeps the program and the editor")
    note = des.wait(lambda: message_with(des, lambda n: n == NOTE_GONE), 10)
    if note is not None:
        answer(des, note, "确定")
    file_dialog(des, res, "是 asks where to save the cut")
    target = os.path.join(folder, "quit cut.png")
    focus_dialog_and_type(des, target, title="保存")
    res.check(des.wait(lambda: os.path.exists(target), 15) is not None, "the cut is written")
    res.check(des.wait(lambda: des.process.poll() is not None, 30) is not None, "then the program ends")
    if os.path.exists(target):
        w, h, data = rgba(target)
        corner, middle = data[0:4], data[((h // 2) * w + w // 2) * 4:][:4]
        res.check(corner[3] == 0 and tuple(middle) == (192, 32, 32, 255),
                  f"the file holds the cut: corner {tuple(corner)}, middle {tuple(middle)}")


BLUE, GROUND = (32, 80, 176), (244, 244, 242)


TOOLS = ["吸取抠图色", "线性采集抠图色", "手动抠图", "橡皮擦", "还原笔", "缩放工具", "平移工具", "套索", "多边形套索",
         "矩形", "圆形", "减淡", "加深", "原图", "透明", "掩图", "滤色后"]


# The tool whose picture is the desktop theme's own icon.
THEMED = {"缩放工具": "/usr/share/icons/Adwaita/24x24/legacy/zoom-in.png"}


def shows_icon(shot, box, png):
    """Whether the icon file's opaque pixels appear unchanged somewhere in the box."""
    w, h, data = rgba(png)
    solid = [(x, y, tuple(data[(y * w + x) * 4:(y * w + x) * 4 + 3])) for y in range(h) for x in range(w)
             if data[(y * w + x) * 4 + 3] == 255]
    bx, by, bw, bh = box
    return bool(solid) and any(all(max(abs(a - b) for a, b in zip(shot.pixel(ox + x, oy + y), c)) <= 8
                                   for x, y, c in solid)
                               for oy in range(by, by + bh - h + 1) for ox in range(bx, bx + bw - w + 1))


def tool_faces(des, res):
    """Every tool and view button is found by its name and shows a picture: the theme's icon, or
    our own with coloured pixels, which a text face (grey on grey) never has; and no two faces
    are alike."""
    shot = Shot(des)
    faces = {}
    for name in TOOLS:
        found = [b for b in des.find(editor_window(des), role="toggle button") if b.name == name]
        res.check(len(found) == 1, f"the tool button {name} is found by its name")
        if not found:
            continue
        x, y, w, h = extents(found[0])
        pixels = [shot.pixel(px, py) for py in range(y + 3, y + h - 3) for px in range(x + 3, x + w - 3)]
        if name in THEMED:
            res.check(shows_icon(shot, (x, y, w, h), THEMED[name]), f"{name} shows the theme's icon")
        else:
            coloured = sum(1 for p in pixels if max(p) - min(p) > 60)
            res.check(coloured >= 8, f"{name} shows a coloured picture: {coloured} coloured pixels")
        faces[name] = (bytes(b for p in pixels for b in p), w, h)
    same = [(a, b) for i, a in enumerate(faces) for b in list(faces)[i + 1:] if faces[a] == faces[b]]
    res.check(not same, f"no two tool buttons look alike: {same}")


def is_product(p):
    return p[2] > p[0] + 60


def open_editor(des, res):
    """背景转换为图层, then 编辑(抠图): the editor's window, once it shows."""
    des.wait(lambda: des.enabled(des.menu_item("图层(L)", "背景转换为图层")), 15)
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "编辑(抠图)")), 10) is not None,
              "a selected layer enables 编辑(抠图)")
    activate_menu(des, "编辑(E)", "编辑(抠图)")
    editor = des.wait(lambda: editor_window(des), 10)
    res.check(editor is not None, "编辑(抠图) opens the cut-out editor")
    # The window takes its size a moment after it shows: its place is read once two looks agree.
    last = []

    def settled():
        e = extents(editor)
        same = bool(last) and last[-1] == e
        last.append(e)
        return same

    res.check(des.wait(settled, 10, 0.3) is not None, f"the editor keeps its place: {last[-2:]}")
    return editor


def light_ground(des, res, photo):
    """A blue product on a light grey ground (#f4f4f2), a click on the ground with the settings
    the program ships: the ground goes, the product stays. The run shows its percentage and
    ends with "操作完成!"."""
    editor = open_editor(des, res)
    if editor is None:
        return
    ex, ey, ew, eh = extents(editor)
    product = des.wait(lambda: find_in(Shot(des), BLUE, (ex, ey, ew - 260, eh), step=2), 10)
    res.check(product is not None, "the canvas shows the product")
    if product is None:
        return
    labels = set()
    # "操作完成!" stays for half a second: once the window is found its labels are read alone,
    # a query each, so a busy program still answers within that time.
    nodes = []

    def progress_texts():
        if not nodes:
            for w in des.windows():
                if w is not None and w.name == "进度" and showing(w):
                    nodes.extend(des.find(w, role="label"))
        for n in nodes:
            labels.add(n.name)
        return "操作完成!" in labels

    # Clicked without the settling pause that follows other clicks: on a busy machine that pause
    # outlasts the window.
    subprocess.run(["xdotool", "mousemove", str(product[0] - 12), str((product[1] + product[3]) // 2), "click", "1"],
                   env=des.env)
    des.wait(progress_texts, 15, 0.02)
    res.check(any(t.endswith("%") for t in labels) and "操作完成!" in labels,
              f"the progress window shows the percentage and 操作完成!: {sorted(labels)}")
    res.check(des.wait(lambda: not any(showing(n) for n in nodes), 15) is not None, "the progress window closes")
    buttons = [b for b in des.find(editor_window(des), role="push button") if b.name == "保 存"]
    des.click_at(*centre(buttons[0]))
    saved = written_layer(des, res)
    w, h, data = rgba(photo)
    source = [tuple(data[i:i + 3]) for i in range(0, len(data), 4)]
    products = sum(1 for p in source if is_product(p))
    grounds = sum(1 for p in source if min(p) > 200)
    w, h, data = rgba(saved)
    opaque = [tuple(data[i:i + 3]) for i in range(0, len(data), 4) if data[i + 3] == 255]
    kept = sum(1 for p in opaque if is_product(p))
    left = sum(1 for p in opaque if min(p) > 200)
    res.check(kept >= 0.95 * products, f"the product stays opaque: {kept} of {products} pixels")
    res.check(left <= 0.05 * grounds, f"the ground is cleared: {left} of {grounds} pixels stay")


# Pastel goods on white, each nearer to white (Lab 11..17) than the shipped preset's tolerance
# (20): four of them, 200 x 240 with rounded corners, in a 480 x 560 photo, a cross of ground
# between them.
PASTELS = {"baby blue": (0xdd, 0xe8, 0xf5), "lavender": (0xe6, 0xe6, 0xfa), "mint": (0xd5, 0xf5, 0xe3),
           "baby pink": (0xf8, 0xd7, 0xe0)}
PASTEL_BOXES = [(20, 20), (260, 20), (20, 300), (260, 300)]


def pastel_photo(path):
    """The photo as a shop has it: drawn anti-aliased by ImageMagick and written as a JPEG."""
    draw = []
    for (x, y), rgb in zip(PASTEL_BOXES, PASTELS.values()):
        draw += ["-fill", "#%02x%02x%02x" % rgb, "-draw", f"roundrectangle {x},{y} {x + 199},{y + 239} 16,16"]
    subprocess.run(["convert", "-size", "480x560", "xc:white"] + draw + ["-quality", "85", path], check=True)


def nearest(p):
    """The name of the pastel nearest the colour, or "white"."""
    colours = dict(PASTELS, white=(255, 255, 255))
    return min(colours, key=lambda k: sum((a - b) ** 2 for a, b in zip(p, colours[k])))


def pastel_ground(des, res, photo):
    """One click with the pick tool on the ground between four pastel goods, with the settings
    the program ships: the ground goes and every product stays, read back by ImageMagick from
    the layer written after 保 存."""
    editor = open_editor(des, res)
    if editor is None:
        return
    ex, ey, ew, eh = extents(editor)
    pink = PASTELS["baby pink"]
    last = []

    def settled():
        """The pink product's box once two looks in a row agree: the editor has its size."""
        box = find_in(Shot(des), pink, (ex, ey, ew - 260, eh), tolerance=8, step=2)
        same = box is not None and last and last[-1] == box
        last.append(box)
        return box if same else None

    shown = des.wait(settled, 15, 0.3)
    res.check(shown is not None, f"the canvas shows the pastel goods: {last[-3:]}")
    if shown is None:
        return
    # Shown at its own size: the pink one's box starts at (260, 300) of the photo, and the
    # ground's cross runs through (240, 280).
    left, top = shown[0] - 260, shown[1] - 300
    undo = [b for b in des.find(editor_window(des), role="push button") if b.name == "撤消"]
    res.check(undo and not des.enabled(undo[0]), "nothing to undo before the click")
    des.click_at(left + 240, top + 280)
    res.check(des.wait(lambda: des.enabled(undo[0]), 30) is not None, "the click keys the ground out (撤消 enabled)")
    saves = [b for b in des.find(editor_window(des), role="push button") if b.name == "保 存"]
    des.click_at(*centre(saves[0]))
    saved = written_layer(des, res)
    # The layer is cropped to what shows, so pixels are told apart by colour, not place.
    w, h, data = rgba(photo)
    source = {}
    for i in range(0, len(data), 4):
        name = nearest(data[i:i + 3])
        source[name] = source.get(name, 0) + 1
    w, h, data = rgba(saved)
    opaque = {}
    for i in range(0, len(data), 4):
        if data[i + 3] == 255:
            name = nearest(data[i:i + 3])
            opaque[name] = opaque.get(name, 0) + 1
    for name in PASTELS:
        kept, total = opaque.get(name, 0), source.get(name, 0)
        res.check(total > 40000 and kept >= 0.95 * total, f"the {name} product stays opaque: {kept} of {total} pixels")
    left_over, ground = opaque.get("white", 0), source.get("white", 0)
    res.check(left_over <= 0.05 * ground, f"the ground is cleared: {left_over} of {ground} pixels stay")


def lab(p):
    """CIE Lab (D65) of an sRGB colour."""
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(float(c)) for c in p)
    xyz = ((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
           (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883)
    f = [t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116 for t in xyz]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


def reddish(p):
    return p[0] > p[1] + 80


def jpeg_ring(des, res, photo):
    """A red box on white as a JPEG of quality 80, one click on the ground with the settings the
    program ships: after 保 存 no ring of ground (within Lab 20 of the clicked white) stays opaque
    around the product, right up to its edge, and the product stays whole."""
    editor = open_editor(des, res)
    if editor is None:
        return
    ex, ey, ew, eh = extents(editor)
    last = []

    def settled():
        box = find_in(Shot(des), (0xd0, 0x18, 0x18), (ex, ey, ew - 260, eh), tolerance=30, step=2)
        same = box is not None and last and last[-1] == box
        last.append(box)
        return box if same else None

    shown = des.wait(settled, 15, 0.3)
    res.check(shown is not None, f"the canvas shows the product: {last[-3:]}")
    if shown is None:
        return
    undo = [b for b in des.find(editor_window(des), role="push button") if b.name == "撤消"]
    des.click_at(shown[0] - 20, (shown[1] + shown[3]) // 2)
    res.check(des.wait(lambda: des.enabled(undo[0]), 30) is not None, "the click keys the ground out (撤消 enabled)")
    saves = [b for b in des.find(editor_window(des), role="push button") if b.name == "保 存"]
    des.click_at(*centre(saves[0]))
    saved = written_layer(des, res)
    white = lab((255, 255, 255))
    w, h, data = rgba(photo)
    products = sum(1 for i in range(0, len(data), 4) if reddish(data[i:i + 3]))
    w, h, data = rgba(saved)
    opaque = [tuple(data[i:i + 3]) for i in range(0, len(data), 4) if data[i + 3] == 255]
    kept = sum(1 for p in opaque if reddish(p))
    ring = sum(1 for p in opaque if sum((a - b) ** 2 for a, b in zip(lab(p), white)) <= 400)
    res.check(kept >= 0.95 * products, f"the product stays opaque: {kept} of {products} pixels")
    res.check(ring <= 300, f"no ring of ground stays around the product: {ring} pixels within Lab 20 of white")


def big_threshold(des, res, chooser=False):
    """清除域值 on a 4000×3000 picture, its left half checkered opaque and its right half of alpha 128:
    while the clean-up works the designer answers accessibility queries (pings), several of them
    while the progress window still says it works; 保 存 pressed then waits for the clean-up
    (shaded meanwhile) and closes the editor once it landed; the saved layer holds alpha
    128 - 100 everywhere in the right half. With `chooser` the 背景颜色 chooser is opened after
    保 存 and is still up when the clean-up lands: the editor waits for its answer, then saves."""
    editor = open_editor(des, res)
    if editor is None:
        return
    ex, ey, ew, eh = extents(editor)
    press = [b for b in des.find(editor_window(des), role="toggle button") if b.name == "透明"]
    if press:
        des.click_at(*centre(press[0]))
    pink = (224, 160, 160)
    box = des.wait(lambda: find_in(Shot(des), pink, (ex, ey, ew - 260, eh), tolerance=25, step=8), 15)
    res.check(box is not None, "the canvas shows the half see-through picture")
    sliders = des.find(editor_window(des), role="slider")
    saves = [b for b in des.find(editor_window(des), role="push button") if b.name == "保 存"]
    if box is None or len(sliders) != 4 or not saves:
        return
    # Setting a value is a call the designer answers once its handler has run; the accessibility
    # library ends this process outright when such a call outlasts its 0.8 s limit, which a
    # slowed program on a busy machine may, so the limit stretches like every other wait.
    Atspi.set_timeout(int(scaled(2.0) * 1000), int(scaled(15.0) * 1000))
    # 柔化 feathers the opaque half's checkered edges, which takes the clean-up seconds.
    sliders[1].queryValue().currentValue = 16
    labels = []

    def progress_label():
        """The progress window's first label, once found read alone (a query each); None when
        the window has gone."""
        if not labels:
            for w in des.windows():
                if w is not None and w.name == "进度" and showing(w):
                    labels.extend(des.find(w, role="label"))
        try:
            return labels[0].name if labels and showing(labels[0]) else None
        except Exception:
            return None

    def working():
        return progress_label() == "正在抠图:"

    def ping():
        """A question the designer's user-interface thread answers; true when it did."""
        try:
            des.frame.queryComponent().getExtents(0)
            return True
        except Exception:
            return False

    sliders[2].queryValue().currentValue = 100
    res.check(des.wait(working, 10, 0.02) is not None, "the clean-up shows its progress window")
    # Order, not a clock: each ping counts when the progress window still said 正在抠图 after its
    # answer came.
    pings = 0
    end = deadline(60)
    while pings < 5 and time.time() < end and working():
        if ping() and working():
            pings += 1
        time.sleep(0.05)
    res.check(pings >= 5, f"the designer answers while the clean-up works: {pings} answers")
    des.click_at(*centre(saves[0]))
    shaded = des.wait(lambda: not des.enabled(saves[0]), 10, 0.02)
    res.check(shaded is not None and working() and editor_window(des) is not None,
              "保 存 pressed while the clean-up works waits for it, shaded, the editor still open")
    if chooser:
        before = {d.name for d in des.dialogs()}
        # The swatch, a plain panel, lies right of the 背景色 check box.
        check = [c for c in des.find(editor_window(des), role="check box") if c.name == "背景色"]
        res.check(bool(check), "the editor shows its 背景色 check box")
        x, y, w, h = extents(check[0])
        des.click_at(x + w + 6 + 20, y + h // 2)
        res.check(des.wait(lambda: [d for d in des.dialogs() if d.name not in before], 10) is not None,
                  "the swatch opens the colour chooser")
        res.check(des.wait(lambda: progress_label() is None, 120) is not None, "the clean-up lands")
        res.check(des.process.poll() is None, "the designer lives as the clean-up lands under the chooser")
        res.check(editor_window(des) is not None, "the editor waits for its chooser's answer")
        res.check(escape_dialog(des), "the chooser is answered")
    # 保 存 closes the editor once the clean-up has landed.
    saved = written_layer(des, res, 120)
    stats = subprocess.run(["convert", saved, "-alpha", "extract", "-format",
                            "%[fx:round(p{3000,2900}*255)] %[fx:round(p{3900,100}*255)] "
                            "%[fx:round(p{2500,1500}*255)] %w %h", "info:"],
                           capture_output=True, text=True).stdout.split()
    res.check(stats == ["28", "28", "28", "4000", "3000"],
              f"the saved layer has the clean-up: the half see-through right half is lowered by 100: {stats}")


def main():
    bin_dir = sys.argv[1]
    # "cut": pick, brush, selection, undo and the saved layer; "steps": grab, manual run, panel;
    # "closed" and "deleted": the editor outlives its picture or layer.
    part = sys.argv[2] if len(sys.argv) > 2 else "cut"
    folder = tempfile.mkdtemp(prefix="tesvan-cutout-")
    photo = os.path.join(folder, "product.png")
    subprocess.run(["convert", "-size", "200x150", "xc:#00c000", "-fill", "#c02020", "-draw",
                    "rectangle 50,40 149,109", "-type", "TrueColor", "PNG24:" + photo], check=True)
    if part in ("logo", "gif"):
        # A four-colour logo as a palette PNG, and the same as a GIF.
        photo = os.path.join(folder, "logo.png" if part == "logo" else "logo.gif")
        subprocess.run(["convert", "-size", "200x150", "xc:#00c000", "-fill", "#c02020", "-draw",
                        "rectangle 50,40 149,109", "-fill", "#2040d0", "-draw", "rectangle 60,50 69,59", "-fill",
                        "white", "-draw", "rectangle 80,50 89,59"]
                       + (["-define", "png:color-type=3", "PNG8:" + photo] if part == "logo" else [photo]), check=True)
    if part == "quit":
        # Big enough for its run to take a moment.
        subprocess.run(["convert", "-size", "2400x1800", "xc:#00c000", "-fill", "#c02020", "-draw",
                        "rectangle 600,480 1799,1319", "-type", "TrueColor", "PNG24:" + photo], check=True)
    if part == "light":
        # A product shot: a blue vase with a lighter band and a soft shadow on a #f4f4f2 ground.
        subprocess.run(["convert", "-size", "240x180", "xc:#f4f4f2", "-fill", "#e4e4e2", "-draw",
                        "ellipse 128,150 60,10 0,360", "-fill", "#2050b0", "-draw", "ellipse 120,90 45,60 0,360",
                        "-fill", "#3a70d0", "-draw", "rectangle 80,80 160,95", "-type", "TrueColor",
                        "PNG24:" + photo], check=True)
        return run_designer(bin_dir, lambda des, res: light_ground(des, res, photo), photo)
    if part == "pastel":
        photo = os.path.join(folder, "pastel.jpg")
        pastel_photo(photo)
        return run_designer(bin_dir, lambda des, res: pastel_ground(des, res, photo), photo)
    if part == "ring":
        photo = os.path.join(folder, "red.jpg")
        subprocess.run(["convert", "-size", "400x360", "xc:white", "-fill", "#d01818", "-draw",
                        "roundrectangle 100,80 299,279 24,24", "-quality", "80", photo], check=True)
        return run_designer(bin_dir, lambda des, res: jpeg_ring(des, res, photo), photo)
    if part in ("big", "big_chooser"):
        # The left half's alpha checkered in 255 and 128: edges everywhere for the feather.
        subprocess.run(["convert", "-size", "4000x3000", "xc:#c02020", "(", "-size", "2000x3000", "pattern:checkerboard",
                        "-threshold", "50%", "+level", "50.196%,100%", "-size", "2000x3000", "xc:gray(50.196%)",
                        "+append", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "PNG32:" + photo],
                       check=True)
        return run_designer(bin_dir, lambda des, res: big_threshold(des, res, part == "big_chooser"), photo)

    def steps(des, res):
        editor = open_editor(des, res)
        if editor is None:
            return
        ex, ey, ew, eh = extents(editor)
        canvas = (ex, ey, ew - 260, eh)

        def button(name):
            found = [b for b in des.find(editor_window(des), pred=lambda n: n.getRoleName() in ("push button", "toggle button"))
                     if b.name == name]
            return found[0] if found else None

        def press(name):
            b = button(name)
            des.click_at(*centre(b))

        def photo():
            """The green and the red boxes and the part of the canvas the photo takes."""
            shot = Shot(des)
            green = find_in(shot, GREEN, canvas, step=4)
            if green is None:
                return None
            # Look closely only where the photo is shown.
            where = (green[0] - 8, green[1] - 8, green[2] - green[0] + 16, green[3] - green[1] + 16)
            green, red = find_in(shot, GREEN, where, step=1), find_in(shot, RED, where, step=1)
            return (green, red, where) if green and red else None

        shown = des.wait(photo, 15)
        res.check(shown is not None, "the canvas shows the photo")
        green, red, canvas = shown
        if part in ("closed", "deleted", "logo", "gif"):
            # A palette logo and a GIF are cut and written like a photo.
            outlives(des, res, "deleted" if part == "deleted" else "closed", press, green, canvas, folder,
                     unwritable=part == "closed")
            return
        if part == "quit":
            quit_with_cut(des, res, green, canvas, folder)
            return
        if part == "cut":
            rx, ry = red[0], red[1]
            tool_faces(des, res)
            # 自动 is on: a click on the green picks it and keys it out.
            res.check(des.checked(button("吸取抠图色")), "the pick tool is chosen at first")
            des.click_at(green[0] + 5, green[1] + 5)
            res.check(des.wait(lambda: find_in(Shot(des), GREEN, canvas, 20) is None, 15) is not None,
                      "the pick keys the green ground out")

            # The eraser: a stroke across the product's upper left.
            press("橡皮擦")
            drag(des, [(rx + 15, ry + 20), (rx + 25, ry + 20), (rx + 35, ry + 20)])
            res.check(des.wait(lambda: not is_red(des, rx + 25, ry + 20), 5) is not None, "the eraser clears a stroke")
            # A rectangle selection deleted with 删除.
            press("矩形")
            drag(des, [(rx + 60, ry + 35), (rx + 75, ry + 45), (rx + 90, ry + 55)])
            press("删除")
            res.check(des.wait(lambda: not is_red(des, rx + 75, ry + 45), 5) is not None, "删除 clears the selection")
            press("撤消")
            res.check(des.wait(lambda: is_red(des, rx + 75, ry + 45), 5) is not None, "撤消 brings it back")
            res.check(not is_red(des, rx + 25, ry + 20), "the stroke before it stays")
            press("恢复")
            res.check(des.wait(lambda: not is_red(des, rx + 75, ry + 45), 5) is not None, "恢复 clears it again")

            press("保 存")
            saved = written_layer(des, res)
            if os.path.exists(saved):
                opaque = subprocess.run(["identify", "-format", "%[opaque]", saved], capture_output=True,
                                        text=True).stdout.strip().lower()
                res.check(opaque == "false", f"the layer has see-through pixels: {opaque}")
                w, h, data = rgba(saved)

                def at(x, y):
                    i = (y * w + x) * 4
                    return tuple(data[i:i + 4])

                # The layer was cropped to what shows: find the product's top-left corner in it.
                corner = next(((x, y) for y in range(h) for x in range(w)
                               if at(x, y)[3] == 255 and at(x, y)[:3] == (192, 32, 32)), None)
                res.check(corner is not None, "the product's pixels are in the layer unchanged")
                if corner:
                    cx, cy = corner
                    res.check(w <= 110 and h <= 80, f"the layer is cropped to the product: {w}x{h}")
                    res.check(at(cx + 5, cy + 65) == (192, 32, 32, 255), f"an untouched pixel: {at(cx + 5, cy + 65)}")
                    res.check(at(cx + 25, cy + 20)[3] == 0, f"the eraser's stroke: {at(cx + 25, cy + 20)}")
                    res.check(at(cx + 75, cy + 45)[3] == 0, f"the deleted selection: {at(cx + 75, cy + 45)}")
                    res.check(at(cx + 95, cy + 20)[3] == 255, f"beside the selection: {at(cx + 95, cy + 20)}")
        # The manual run: 手动抠图 and a click make a distance mask and open the alpha steps.
        if part == "steps":
            box = find_in(Shot(des), RED, (ex, ey, ew - 260, eh), step=4)
            # The trackbars 大小, 柔化, 清除域值 and 图层透明, in that order: the last one shows
            # the layer see-through on the canvas, and back at 0 opaque again.
            sliders = des.find(editor_window(des), role="slider")
            res.check(len(sliders) == 4, f"four trackbars: {len(sliders)}")
            if len(sliders) == 4 and box:
                x, y = box[0] + 10, box[1] + 10
                sliders[3].queryValue().currentValue = 160
                res.check(des.wait(lambda: not is_red(des, x, y), 5) is not None, "图层透明 shows the layer see-through")
                sliders[3].queryValue().currentValue = 0
                res.check(des.wait(lambda: is_red(des, x, y), 5) is not None, "图层透明 at 0 shows it opaque")
            # A detail grab: a rectangle of the product copied with Ctrl+C.
            press("矩形")
            if box:
                drag(des, [(box[0] + 50, box[1] + 10), (box[0] + 60, box[1] + 20), (box[0] + 70, box[1] + 30)])
            wid = editor_xid(des)
            if wid:
                subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=des.env)
                # The toolkit takes the focus a moment after the window got it.
                des.wait(lambda: editor_window(des).getState().contains(pyatspi.STATE_ACTIVE), 3, 0.05)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+c"], env=des.env)
                if box:
                    # Del clears the selection; Ctrl+Z brings it back.
                    inside = (box[0] + 60, box[1] + 20)
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "Delete"], env=des.env)
                    res.check(des.wait(lambda: not is_red(des, *inside), 5) is not None, "Del clears the selection")
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+z"], env=des.env)
                    res.check(des.wait(lambda: is_red(des, *inside), 5) is not None, "Ctrl+Z brings it back")
            press("手动抠图")
            if box:
                des.click_at(box[0] + 10, box[1] + 60)

            def panels():
                return [w for w in des.windows() if w is not None and w.name == "Alpha 调整" and showing(w)]

            res.check(des.wait(panels, 10) is not None, "a manual run opens the alpha steps panel")

            def next_buttons():
                found = [b for b in des.find(panels()[0], role="push button") if b.name == "下一步"]
                return found if len(found) == 3 else None

            # The panel is built whole (its three steps) before its run could open another.
            nexts = des.wait(next_buttons, 10) or []
            res.check(len(panels()) == 1, f"one panel: {len(panels())}")
            if panels():
                res.check(len(nexts) == 3 and des.enabled(nexts[0]) and not des.enabled(nexts[1]),
                          "only the first step is open at first")
                if len(nexts) == 3:
                    des.click_at(*centre(nexts[0]))
                    res.check(des.wait(lambda: des.enabled(nexts[1]), 5) is not None, "下一步 opens the second step")
                cancel = [b for b in des.find(panels()[0], role="push button") if b.name == "取消"]
                des.click_at(*centre(cancel[0]))
            # Saved, the grab becomes the selected layer at the page's corner.
            press("保 存")
            saved = written_layer(des, res)
            size = subprocess.run(["identify", "-format", "%w %h", saved], capture_output=True, text=True).stdout
            ini = open(os.path.join(des.home, "图片水印.ini"), encoding="utf-8").read()
            w, h = (int(v) for v in size.split())
            # The selected square of about 20 pixels, its edge feathered by the softening.
            res.check(w == h and 20 <= w <= 30, f"the grab is the selected square: {size}")
            res.check("X=0" in ini and "Y=0" in ini, f"the grab lies at (0, 0): {ini!r}")
        preset = os.path.join(des.home, "KTMB", "默认配置.ini")
        res.check(os.path.exists(preset) and "[Config]" in open(preset, encoding="utf-8").read(),
                  "saving into the design writes the default preset")

    return run_designer(bin_dir, steps, photo)


if __name__ == "__main__":
    sys.exit(main())
