"""On a 1024x768 screen the designer's dialogs and tool windows come up whole inside the screen,
every control reachable: the open dialogs (文件 › 打开..., 图层 › 插入图像), the text panel
(工具 › 添加文字) and its colour table, the JPEG options of a save, and the windows of the menus
below. The maximised cut-out editor's panel fits the screen: its 信息 read-out and 保 存 in sight,
its detail-grab list brought whole into sight by scrolling the panel."""

import os
import subprocess
import sys
import tempfile
import shutil

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (Designer, Display, Results, Shot, activate_menu, escape_dialog,  # noqa: E402
                              press_button, window_ids)
from dialogs_test import click_node, type_file_name  # noqa: E402

WIDTH, HEIGHT = 1024, 768
BLUE = (0x20, 0x80, 0xd0)

# Menu item and the title of the window it shows. The windows that stay open beside the picture
# (the cartoon tool box) come last: Esc does not close them.
MENU_WINDOWS = (
    (("文件(F)", "新建"), "新建文档"),
    (("文件(F)", "批量生成缩略图"), "TVC格式转换工具(批量)"),
    (("文件(F)", "制作GIF动画"), "制作GIF动画"),
    (("编辑(E)", "编辑(抠图)"), "编辑图片(抠图)"),
    (("图像(I)", "旋转..."), "旋转图像"),
    (("图像(I)", "调整大小..."), "调整大小"),
    (("图像(I)", "色彩调整..."), "色彩调整"),
    (("图像(I)", "色阶调整"), "色阶调整"),
    (("图层(L)", "制作相框"), "制作相框"),
    (("图层(L)", "添加相框模板"), "加相框"),
    (("帮助(H)", "关于 Tesvan..."), "关于 绘绘 "),
    (("帮助(H)", "制作向导"), "制作向导"),
    (("文件(F)", "卡通制作工具箱"), "卡通制作工具箱 测试中"),
)


def shown_windows(des):
    """Each shown window other than the main frame with its extents on the screen."""
    out = []
    for w in des.dialogs():
        e = w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.width > 1 and e.height > 1:
            out.append((w.name, w.getRoleName(), (e.x, e.y, e.width, e.height)))
    return out


def inside(extents):
    x, y, w, h = extents
    return x >= 0 and y >= 0 and x + w <= WIDTH and y + h <= HEIGHT


def check_dialog(des, res, what, opened):
    """Waits for a window that opened() picks out and checks it lies inside the screen."""
    found = des.wait(lambda: [s for s in shown_windows(des) if opened(s)], 15)
    res.check(found is not None, f"{what} opens: {shown_windows(des)}")
    if found:
        # The toolkit may place the window a moment after showing it: wait for it to settle.
        settled = des.wait(lambda: all(inside(s[2]) for s in shown_windows(des) if opened(s)), 5)
        res.check(settled is not None, f"{what} lies inside the screen: {shown_windows(des)}")
    return found


def close_new_windows(des, before):
    """Esc on each window opened since before, newest first, until none is left."""
    for _ in range(4):
        if not set(window_ids(des.env)) - before:
            return
        escape_dialog(des, 5)


def check_menu_windows(des, res):
    for path, title in MENU_WINDOWS:
        before = set(window_ids(des.env))
        shown = {s[0] for s in shown_windows(des)}
        activate_menu(des, *path)
        # Every window the item brings up, its backdrop and tool strips included, lies inside.
        check_dialog(des, res, " › ".join(path), lambda s, title=title: s[0] == title or s[0] not in shown)
        close_new_windows(des, before)


def check_jpeg_options(des, res, folder):
    """Saving the picture as a JPEG shows its options."""
    before = set(window_ids(des.env))
    des.key("ctrl+s")
    if check_dialog(des, res, "the save dialog", lambda s: s[1] == "file chooser"):
        type_file_name(des, os.path.join(folder, "shop.jpg"))
        check_dialog(des, res, "the JPEG options", lambda s: s[0] == "保存设置")
    close_new_windows(des, before)


def check_colour_table(des, res):
    """With the text tool, a click in the picture makes a text layer; the panel's 文字颜色 swatch
    then shows the colour table."""
    blue = Shot(des).find(BLUE, tolerance=4)
    res.check(blue is not None, "the picture shows")
    if blue is None:
        return
    press_button(des, "文字工具")
    des.click_at((blue[0] + blue[2]) // 2, (blue[1] + blue[3]) // 2)
    panel = des.wait(lambda: [w for w in des.dialogs() if w.name == "输入文字"], 5)
    swatch = panel and des.wait(lambda: [b for b in des.find(panel[0], role="push button")
                                         if b.name == "文字颜色" and des.enabled(b)], 10)
    res.check(bool(swatch), f"the text panel shows its 文字颜色 swatch: {shown_windows(des)}")
    if swatch:
        click_node(des, swatch[0])
        check_dialog(des, res, "the colour table", lambda s: s[0] == "颜色表")
        escape_dialog(des)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def within(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def check_cutout_panel(des, res):
    """编辑 › 编辑(抠图): what the panel holds is inside the screen itself, not only inside the
    window; the grab list, tall enough for a 60-pixel thumbnail, scrolls whole into sight."""
    before = set(window_ids(des.env))
    activate_menu(des, "编辑(E)", "编辑(抠图)")
    editor = des.wait(lambda: [w for w in des.dialogs() if w.name == "编辑图片(抠图)"], 15)
    res.check(editor is not None, "the cut-out editor opens")
    if not editor:
        return
    screen = (0, 0, WIDTH, HEIGHT)
    def parts():
        found = [des.find(editor[0], name=name, pred=pred) for name, pred in
                 (("细节抓取", None), ("信息", lambda n: n.getRoleName() == "panel"),
                  ("保 存", lambda n: n.getRoleName() == "push button"))]
        return found if all(found) else None

    found = des.wait(parts, 10)
    res.check(found is not None, f"the editor shows its grab list, 信息 and 保 存: {found}")
    if found:
        grabs, info, save = found
        settled = des.wait(lambda: within(extents(info[0]), screen) and within(extents(save[0]), screen), 10)
        res.check(settled is not None, f"信息 and 保 存 lie inside the screen: {extents(info[0])} {extents(save[0])}")
        # The scrolled pane the list lies in: the panel, whose view ends where it is cut.
        panes = [n for n in des.find(editor[0], role="scroll pane") if n.childCount and
                 des.find(n, name="大小:")]
        res.check(bool(panes), "the tools lie in a pane of their own")
        list_box = grabs[0]
        res.check(extents(list_box)[3] >= 60 + 10, f"the grab list holds a 60-pixel thumbnail: {extents(list_box)}")
        if panes:
            view = extents(panes[0])
            res.check(within(view, screen), f"the panel's view lies inside the screen: {view}")

            def scrolled_into_view():
                if within(extents(list_box), view):
                    return True
                # The wheel over the panel's top right corner, where no slider would take it.
                x, y, w, h = view
                subprocess.run(["xdotool", "mousemove", str(x + w - 6), str(y + 6), "click", "5"], env=des.env)
                return False

            res.check(des.wait(scrolled_into_view, 15, 0.3) is not None,
                      f"the grab list scrolls whole into the panel's view: {extents(list_box)} in {view}")
    close_new_windows(des, before)


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-small-")
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    res = Results()
    display = Display(WIDTH, HEIGHT)
    des = None
    try:
        des = Designer(bin_dir, display, picture)
        res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("shop")], 15) is not None,
                  f"the picture opens: {des.tabs()}")
        for menu, item in (("文件(F)", "打开..."), ("图层(L)", "插入图像")):
            activate_menu(des, menu, item)
            if check_dialog(des, res, f"{menu} › {item}", lambda s: s[1] == "file chooser"):
                escape_dialog(des)
            des.wait(lambda: not [s for s in shown_windows(des) if s[1] == "file chooser"], 5)
        check_jpeg_options(des, res, folder)
        check_menu_windows(des, res)
        check_cutout_panel(des, res)
        # Last: the text layer made for the colour table takes the picture's menus to itself.
        before = {s[0] for s in shown_windows(des)}
        activate_menu(des, "工具(T)", "添加文字")
        check_dialog(des, res, "the text panel", lambda s: s[0] not in before)
        check_colour_table(des, res)
    except Exception as e:  # a broken step is a failed check, with what was seen
        res.check(False, f"{type(e).__name__}: {e}")
        if des:
            print(des.stderr_text())
    finally:
        if des:
            des.close()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
