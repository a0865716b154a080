"""What a shop owner meets in passing, through the designer's real windows.

panel:  under a window manager on a 1024x768 screen the text panel comes up at the screen's
        right edge, clear of the menus and the tool bar's buttons, for each text layer; Ctrl+Z
        and Ctrl+Y pressed in the panel take back and bring back what was typed, in the design
        and in the panel; after 全屏显示, the 调整 page's mask and Esc, the mask shows the window
        as it now is.
words:  in a designer started with a picture, 关闭所有 through the menu item's own action leaves
        no read-out in the status bar; the cartoon panel's merges are enabled only where they
        can work; the GIF maker's choosers are titled after their buttons; a saved picture comes
        first in 最近的文件; 浏览图片's hints are whole inside the pane; the question about an
        animation's changed frames says what 是 does.
start:  a start naming files, some of them missing, hands them to the running designer, which
        opens the others and names the missing ones in one message.

Usage: small_things_test.py BIN_DIR panel|words|start (run under dbus-run-session)."""

import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (Designer, Display, Results, Shot, activate_menu, centre,  # noqa: E402
                              designer_processes, escape_dialog, focus_dialog_and_type, press_button,
                              settled_shot, shown_window_titled, showing, view_box, window_ids)
from dialogs_test import adjust_page, file_chooser, open_picture, type_file_name  # noqa: E402
from templates_test import page, show_page  # noqa: E402
from webpanes_test import dim_of  # noqa: E402

BLUE = (0x20, 0x80, 0xd0)
PANEL = "输入文字"


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def picture_box(des):
    box = des.wait(lambda: Shot(des).find(BLUE, tolerance=6), 15)
    if box is None:
        raise RuntimeError("the blue picture does not show")
    return box


def text_panel(des):
    found = [w for w in des.dialogs() if w.name == PANEL]
    return found[0] if found else None


def new_text_layer(des, x, y, by_menu=False):
    """The text tool (its tool bar button, or 工具 › 添加文字, which shows the panel at once),
    then a click into the picture: a text layer there and the panel for it."""
    if by_menu:
        activate_menu(des, "工具(T)", "添加文字")
    else:
        press_button(des, "文字工具")
    des.click_at(x, y)
    return des.wait(lambda: text_panel(des), 10)


def panel_text(des):
    panel = text_panel(des)
    texts = des.find(panel, role="text") if panel else []
    multi = [t for t in texts if t.getState().contains(pyatspi.STATE_MULTI_LINE)] or texts
    return multi[0].queryText().getText(0, -1) if multi else None


# ---- The text panel and the mask on a small screen under a window manager ----

def check_panel_place(des, res, round_no):
    """The panel lies inside the screen at its right edge, over none of the menu titles and the
    tool bar's first buttons."""
    width, height = Shot(des).width, Shot(des).height
    bar = des.menu_bar()
    titles = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
    covered = [n for n in titles if n.name in ("文件(F)", "编辑(E)", "图像(I)", "图层(L)", "查看(V)")]
    covered += [b for b in des.buttons() if b.name in ("打开", "保存", "撤消", "插入") and showing(b)]
    res.check(len(covered) >= 7, f"the menus and the tool bar's buttons are found: {[n.name for n in covered]}")

    def placed():
        panel = text_panel(des)
        if panel is None:
            return None
        box = extents(panel)
        x, y, w, h = box
        inside = x >= 0 and y >= 0 and x + w <= width and y + h <= height
        at_edge = x + w >= width - 16
        clear = not [n.name for n in covered if overlap(box, extents(n))]
        return box if inside and at_edge and clear else None

    box = des.wait(placed, 10)
    panel = text_panel(des)
    res.check(box is not None, f"round {round_no}: the panel lies at the screen's right edge, clear of the "
              f"menus and buttons: {extents(panel) if panel else None}, over "
              f"{[n.name for n in covered if panel and overlap(extents(panel), extents(n))]}")


def panel_keys(des, *keys):
    wid = shown_window_titled(des.env, PANEL)
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=des.env)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=des.env)
    des.wait(lambda: text_panel(des).getState().contains(pyatspi.STATE_ACTIVE), 3, 0.05)
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), env=des.env)


def differing(a, b, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if a.pixel(x, y) != b.pixel(x, y))


def check_undo_in_panel(des, res, view):
    """Typed text shows in the design; Ctrl+Z in the panel takes it back there and in the panel,
    Ctrl+Y brings it back."""
    before_text = panel_text(des)
    before = settled_shot(des, view)
    panel_keys(des, "End", "W", "W", "W", "W", "W", "W")
    typed = des.wait(lambda: (lambda t: t if t and t != before_text else None)(panel_text(des)), 10)
    res.check(typed is not None, f"typing reaches the panel: {panel_text(des)!r}")
    after = des.wait(lambda: (lambda s: s if differing(s, before, view) > 20 else None)(settled_shot(des, view)), 10)
    res.check(after is not None, "the typed text shows in the design")
    changed = differing(after, before, view)

    panel_keys(des, "ctrl+z")
    undone = des.wait(lambda: panel_text(des) == before_text and
                      differing(settled_shot(des, view), before, view) <= changed // 20, 10)
    res.check(undone is not None, f"Ctrl+Z in the panel takes the typing back in the design and the panel: "
              f"{panel_text(des)!r}, {differing(Shot(des), before, view)} of {changed} points differ")
    panel_keys(des, "ctrl+y")
    redone = des.wait(lambda: panel_text(des) == typed and
                      differing(settled_shot(des, view), after, view) <= changed // 20, 10)
    res.check(redone is not None, f"Ctrl+Y brings it back: {panel_text(des)!r}")


def frame_rect(des):
    """The main window's client area on the screen (inside the window manager's frame)."""
    out = subprocess.run(["xwininfo", "-id", des.frame_xid()], capture_output=True, text=True, env=des.env).stdout
    value = lambda key: int(out.split(key, 1)[1].split()[0])  # noqa: E731
    return (value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"))


def check_mask_after_full_screen(des, res):
    """全屏显示, the 调整 page (the mask over the window's top), Esc: once the window is back in
    its frame the mask shows it as it now is, dimmed."""
    activate_menu(des, "查看(V)", "全屏显示")
    res.check(des.wait(lambda: des.checked(des.menu_item("查看(V)", "全屏显示")), 5) is not None,
              "全屏显示 ticks")
    full = des.wait(lambda: (lambda r: r if r[1] <= 0 else None)(frame_rect(des)), 10)
    res.check(full is not None, f"the window fills the screen: {frame_rect(des)}")
    windows = set(window_ids(des.env))
    res.check(adjust_page(des), "the adjustment page shows")
    mask = des.wait(lambda: set(window_ids(des.env)) - windows, 10)
    res.check(mask is not None, "the mask shows")
    # Esc in the picture's view leaves full screen.
    box = picture_box(des)
    des.click_at(box[2] - 6, box[3] - 6)
    des.key("Escape")
    res.check(des.wait(lambda: not des.checked(des.menu_item("查看(V)", "全屏显示")), 10) is not None,
              "Esc leaves full screen")
    framed = des.wait(lambda: (lambda r: r if r[1] > 0 else None)(frame_rect(des)), 10)
    res.check(framed is not None, f"the window is back in its frame: {frame_rect(des)}")
    x, y, w, h = framed
    mask_id = list(mask)[0]
    des.wait(lambda: mask_id in window_ids(des.env), 5)
    # The mask's strip, 140 pixels from the top of the window's frame, over the menus and bars
    # right of the resource pane (whose page changes below).
    pane = [n for n in des.find(des.frame, name="资源窗口") if showing(n)]
    left = extents(pane[0])[0] + extents(pane[0])[2] + 8 if pane else x + 260
    top = max(0, y - 24)
    points = [(u, v) for u in range(left, x + w - 8, 23) for v in range(y + 2, top + 136, 5)]
    dim = settled_shot(des, (left, top, x + w, top + 140), timeout=10)
    # The mask ends with the page: the 素材 page's tab.
    res.check(show_page(des, "素材"), "the 素材 page shows again")
    res.check(des.wait(lambda: mask_id not in window_ids(des.env), 10) is not None, "the mask ends with the page")
    bright = settled_shot(des, (left, top, x + w, top + 140), timeout=10)
    wrong = [(p, dim.pixel(*p), bright.pixel(*p)) for p in points
             if max(abs(a - b) for a, b in zip(dim.pixel(*p), dim_of(bright.pixel(*p)))) > 12]
    res.check(len(wrong) <= len(points) // 50,
              f"the mask shows the framed window dimmed: {len(wrong)} of {len(points)} points differ, {wrong[:5]}")


def panel_scenario(bin_dir, folder, res):
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "420x300", "xc:#2080d0", picture], check=True)
    display = Display(1024, 768, window_manager="openbox")
    des = None
    try:
        des = Designer(bin_dir, display, picture)
        res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("shop")], 15) is not None,
                  f"the picture opens: {des.tabs()}")
        box = picture_box(des)
        view = (box[0], box[1], min(box[2], 700), box[3])
        # 工具 › 添加文字 twice, then the tool bar's button.
        spots = [(box[0] + 30, box[1] + 30, True), (box[0] + 30, box[1] + 110, True), (box[0] + 30, box[1] + 190, False)]
        for n, (x, y, by_menu) in enumerate(spots, 1):
            res.check(new_text_layer(des, x, y, by_menu) is not None,
                      f"round {n}: the text tool makes a layer, its panel shows")
            check_panel_place(des, res, n)
            if n < len(spots):
                escape_dialog(des)
                res.check(des.wait(lambda: text_panel(des) is None, 10) is not None, f"round {n}: Esc hides the panel")
        check_undo_in_panel(des, res, view)
        escape_dialog(des)
        des.wait(lambda: text_panel(des) is None, 10)
        check_mask_after_full_screen(des, res)
    finally:
        if des:
            des.close()
        display.close()


# ---- Words and states, on the suite's own display ----

def status_read_out(des):
    """Dark pixels of text in the status bar's first pane."""
    x, y, w, h = extents(des.frame)
    shot = Shot(des)
    return [(c, r) for r in range(y + h - 18, y + h - 4) for c in range(x + 4, x + min(w // 2, 500))
            if max(shot.pixel(c, r)) < 90]


def check_read_out_cleared(des, res):
    box = picture_box(des)
    subprocess.run(["xdotool", "mousemove", str((box[0] + box[2]) // 2), str((box[1] + box[3]) // 2),
                    "mousemove_relative", "--", "3", "2"], env=des.env)
    res.check(des.wait(lambda: status_read_out(des), 10) is not None, "the pointer's read-out shows")
    des.click(des.menu_item("文件(F)", "关闭所有"))
    res.check(des.wait(lambda: not des.tabs(), 15) is not None, f"关闭所有 closes the picture: {des.tabs()}")
    res.check(des.wait(lambda: not status_read_out(des), 10) is not None,
              "the closed picture's read-out leaves the status bar")


def check_cartoon_merges(des, res, folder):
    picture = os.path.join(folder, "plain.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    open_picture(des, picture, res)
    res.check(activate_menu(des, "文件(F)", "卡通制作工具箱"), "卡通制作工具箱 is enabled")
    panel = des.wait(lambda: [w for w in des.dialogs() if w.name.startswith("卡通制作工具箱")], 10)
    res.check(panel is not None, "the cartoon panel shows")
    button = lambda name: des.find(panel[0], name=name, role="push button")[0]  # noqa: E731
    box = picture_box(des)
    des.click_at(box[0] + 10, box[3] - 10)    # the panel works on the picture clicked last
    # Without an outline 合并脸部 has nothing to merge; 整体合并 needs two layers to merge.
    for layers in range(3):
        if layers:
            res.check(new_text_layer(des, box[0] + 20, box[1] + 20 + 60 * layers) is not None,
                      "the text tool makes a layer")
            activate_menu(des, "工具(T)", "选择工具")
            des.click_at(box[2] - 10, box[3] - 10)
        merge = des.wait(lambda: des.enabled(button("整体合并")) == (layers >= 2), 5)
        res.check(merge is not None, f"with {layers} text layers 整体合并 is "
                  f"{'enabled' if layers >= 2 else 'disabled'}")
        res.check(not des.enabled(button("合并脸部")), f"with {layers} text layers and no outline 合并脸部 is disabled")


def gif_button(des, name):
    for w in des.windows():
        if w is None:
            continue
        found = des.find(w, role="push button", name=name, showing=True)
        if found:
            return found[0]
    return None


def check_chooser_titles(des, res, folder):
    res.check(activate_menu(des, "文件(F)", "制作GIF动画"), "制作GIF动画 is enabled")
    for name in ("添加帧", "插入图片"):
        button = des.wait(lambda: gif_button(des, name), 10)
        res.check(button is not None, f"the GIF maker shows {name}")
        before = {d.name for d in des.dialogs()}
        des.click_at(*centre(button))
        chooser = des.wait(lambda: [d.name for d in des.dialogs() if d.name not in before], 10)
        res.check(chooser == [name], f"{name}'s chooser is titled after it: {chooser}")
        subprocess.run(["xdotool", "windowfocus", "--sync", shown_window_titled(des.env, name), "key", "Escape"],
                       env=des.env)
        res.check(des.wait(lambda: not [d for d in des.dialogs() if d.name not in before], 10) is not None,
                  f"Esc closes {name}'s chooser")


def recent_files(des):
    return [p[-1] for p, _ in des.menu_items() if len(p) > 2 and p[1] == "最近的文件"]


def check_recent_after_save(des, res, folder):
    """保存 to a picture file and 另存为 to a design file: each file comes first in the list."""
    for item, name in (("保存", "saved.png"), ("另存为", "design.tvc")):
        saved = os.path.join(folder, name)
        activate_menu(des, "文件(F)", item)
        res.check(file_chooser(des) is not None, f"{item} shows the save dialog")
        type_file_name(des, saved)
        res.check(des.wait(lambda: os.path.exists(saved), 15) is not None, f"{item} writes {name}")
        res.check(des.wait(lambda: (recent_files(des) or [""])[0].endswith(" " + name), 10) is not None,
                  f"{name} comes first in 最近的文件: {recent_files(des)}")


def check_photo_hints(des, res):
    res.check(show_page(des, "浏览图片"), "the 浏览图片 page shows")
    pane = page(des, "浏览图片")
    hints = {"提示: 单击'导入相片' 选择图片并导入到模板中.", "在列表中单击拖动图到套版中,松开鼠标左键即可!"}
    whole = lambda text: "".join(text.split())  # noqa: E731  (a wrapped line breaks at a space)
    labels = [n for n in des.find(pane, role="label") if whole(n.name) in {whole(h) for h in hints}]
    res.check(len(labels) == 2, f"the page holds both hints: {[n.name for n in des.find(pane, role='label')]}")
    px, py, pw, ph = extents(pane)
    for label in labels:
        # Each character where the label lays it out: inside the label's shown box, which lies
        # inside the pane (a line the label wraps to below its height is not shown).
        lx, ly, lw, lh = extents(label)
        text = label.queryText()
        boxes = [text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS) for i in range(text.characterCount)]
        out = [(label.name[i], tuple(b)) for i, b in enumerate(boxes)
               if b[2] > 0 and (b[0] + b[2] > min(lx + lw, px + pw) or b[1] + b[3] > ly + lh)]
        res.check(not out, f"{label.name!r} shows whole in the pane {(px, py, pw, ph)}, label "
                  f"{(lx, ly, lw, lh)}: {out[:3]} cut")


def message_text(dialog, des):
    return " ".join(n.name for n in des.find(dialog, role="label"))


def animation_question(des):
    for d in des.dialogs():
        text = message_text(d, des)
        if "帧已修改" in text:
            return d, text
    return None


def check_animation_question(des, res, folder):
    """Three frames; the first and the second changed: 是 writes the animation's file, and the
    question says so. With the first frame's change taken back, 是 writes each frame's file."""
    gif = os.path.join(folder, "moving.gif")
    subprocess.run(["convert", "-delay", "20", "-size", "120x90", "xc:#2080d0", "xc:#20d080", "xc:#d08020",
                    gif], check=True)
    open_picture(des, gif, res)
    res.check(des.wait(lambda: len([t for t in des.tabs() if t.startswith("moving")]) >= 3, 20) is not None,
              f"the three frames open: {des.tabs()}")
    frames = sorted(t.rstrip("*") for t in des.tabs() if t.startswith("moving"))

    def show(tab):
        node = [t for t in des.find(des.frame, role="page tab") if t.name.rstrip("*") == tab]
        des.click_at(*centre(node[0]))
        des.wait(lambda: node[0].getState().contains(pyatspi.STATE_SELECTED), 5)

    for tab in frames[:2]:
        show(tab)
        activate_menu(des, "图像(I)", "反相")
        res.check(des.wait(lambda: any(t == tab + "*" for t in des.tabs()), 10) is not None, f"{tab} is changed")
    cases = (("是: 这 2 帧的修改一并存入动画文件 moving.gif", "每帧各存为自己的文件"),
             ("是: 每帧各存为自己的文件", "存入动画文件"))
    for n, (said, unsaid) in enumerate(cases):
        if n == 1:
            # The first frame's change taken back and the third frame changed in its place.
            show(frames[0])
            activate_menu(des, "编辑(E)", "撤消")
            res.check(des.wait(lambda: frames[0] in des.tabs(), 10) is not None, f"{frames[0]} is as saved")
            show(frames[2])
            activate_menu(des, "图像(I)", "反相")
            des.wait(lambda: frames[2] + "*" in des.tabs(), 10)
        activate_menu(des, "文件(F)", "关闭所有")
        asked = des.wait(lambda: animation_question(des), 10)
        res.check(asked is not None, f"关闭所有 asks about the animation: {[d.name for d in des.dialogs()]}")
        dialog, text = asked
        res.check(said in text and unsaid not in text, f"the question says what 是 does: {text!r}")
        cancel = [b for b in des.find(dialog, role="push button") if b.name.startswith("取消")]
        des.click_at(*centre(cancel[0]))
        res.check(des.wait(lambda: animation_question(des) is None, 10) is not None, "取消 keeps the frames")


def words_scenario(bin_dir, folder, res):
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "420x300", "xc:#2080d0", picture], check=True)
    display = Display()
    des = None
    try:
        des = Designer(bin_dir, display, picture)
        res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("shop")], 15) is not None,
                  f"the picture opens: {des.tabs()}")
        check_read_out_cleared(des, res)
        check_cartoon_merges(des, res, folder)
        check_chooser_titles(des, res, folder)
        check_recent_after_save(des, res, folder)
        check_photo_hints(des, res)
        check_animation_question(des, res, folder)
    finally:
        if des:
            des.close()
        display.close()


# ---- A start that names missing files ----

def start_scenario(bin_dir, folder, res):
    first = os.path.join(folder, "first.png")
    subprocess.run(["convert", "-size", "200x150", "xc:#2080d0", first], check=True)
    named = []
    for n in range(6):
        path = os.path.join(folder, f"p{n}.png")
        if n % 2 == 0:
            subprocess.run(["convert", "-size", "120x90", "xc:#20d080", path], check=True)
        named.append(path)
    missing = named[1::2]
    display = Display()
    des = None
    try:
        des = Designer(bin_dir, display, first)
        res.check(des.wait(lambda: "first.png" in des.tabs() or "first" in des.tabs(), 15) is not None,
                  f"the first start opens its picture: {des.tabs()}")
        running = designer_processes(bin_dir, display.name)
        second = subprocess.run([os.path.join(bin_dir, "Tesvan")] + named, env=des.env, timeout=120,
                                capture_output=True, text=True)
        res.check(second.returncode == 0, f"the second start hands its files over: {second.returncode} "
                  f"{second.stderr[-500:]}")
        res.check(designer_processes(bin_dir, display.name) == running, "no second designer starts")
        opened = des.wait(lambda: all(any(t.startswith(f"p{n}") for t in des.tabs()) for n in (0, 2, 4)), 20)
        res.check(opened is not None, f"the running designer opens the files that are there: {des.tabs()}")

        def messages():
            return [d for d in des.dialogs() if "文件不存在" in message_text(d, des)]

        said = des.wait(messages, 10)
        res.check(said is not None, "the missing files are said")
        # Later messages would come within the moment that gathers them.
        des.wait(lambda: len(messages()) > 1, 2)
        res.check(len(messages()) == 1, f"one message names the missing files: {len(messages())} shown")
        text = message_text(messages()[0], des)
        res.check(all(m in text for m in missing), f"the message names each missing file: {text!r}")
        escape_dialog(des)
    finally:
        if des:
            des.close()
        display.close()


SCENARIOS = {"panel": panel_scenario, "words": words_scenario, "start": start_scenario}


def main():
    bin_dir = sys.argv[1]
    part = sys.argv[2] if len(sys.argv) > 2 else "words"
    folder = tempfile.mkdtemp(prefix="tesvan-things-")
    res = Results()
    try:
        SCENARIOS[part](bin_dir, folder, res)
    except Exception as e:  # a broken step is a failed check, with what was seen
        res.check(False, f"{type(e).__name__}: {e}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
