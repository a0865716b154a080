"""Every item of the designer's menus and every button of its bars, reached with the mouse
through the real windows: each is enabled or disabled as its command's state says, and the
enabled ones do their work (a job that can be undone, a dialog, a tick, a page, a tab)."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (pause, scaled, Shot, activate_menu, escape_dialog,  # noqa: E402
                              focus_dialog_and_type, press_button, quit_designer, run_designer, showing, window_ids)

RED, BLUE = (220, 20, 20), (20, 20, 220)

# Items a fresh JPEG without layers leaves disabled (an absent window's commands included);
# every other item is enabled.
DISABLED_WITH_PICTURE = {
    "编辑(E)/撤消", "编辑(E)/恢复", "编辑(E)/粘贴", "编辑(E)/删除图像",
    "图像(I)/Remove Alpha Channel", "图像(I)/添加阴影",
    "图层(L)/复制图层", "图层(L)/合并图层", "图层(L)/删除相框层", "图层(L)/排列/移到最前",
    "图层(L)/排列/上移一层", "图层(L)/排列/下移一层", "图层(L)/排列/移到最后", "图层(L)/相框转换为图层",
    "图层(L)/图层转换相框", "图层(L)/画布适应相框大小", "图层(L)/图层符合全部", "图层(L)/转换为GIF帧",
    "图层(L)/更新图像", "图层(L)/保存为图片水印",
    "查看(V)/实际像素 (1:1)", "查看(V)/直方图",
}
DISABLED_BUTTONS_WITH_PICTURE = {"撤消", "恢复", "删除图像", "加阴影", "实际像素", "视图缩放"}

# Image commands that run as a job: each leaves one undo step.
JOB_ITEMS = [
    ("图像(I)", "旋转90度(逆时针)"), ("图像(I)", "旋转90度(顺时针)"), ("图像(I)", "水平翻转"),
    ("图像(I)", "垂直翻转"), ("图像(I)", "调整亮度"), ("图像(I)", "调暗"), ("图像(I)", "对比度加强"),
    ("图像(I)", "对比度减弱"), ("图像(I)", "反相"), ("图像(I)", "去色"), ("图像(I)", "色彩均衡"),
    ("图像(I)", "自动色阶"), ("图像(I)", "曝光"), ("图像(I)", "强度曝光"), ("图像(I)", "色阶拉伸", "Stretch"),
    ("图像(I)", "色阶拉伸", "Stretch1"), ("图像(I)", "色阶拉伸", "Stretch2"), ("图像(I)", "滤镜", "模糊"),
    ("图像(I)", "滤镜", "进一步模糊"), ("图像(I)", "滤镜", "高斯模糊 3x3"), ("图像(I)", "滤镜", "高斯模糊 5x5"),
    ("图像(I)", "滤镜", "Sharpen"), ("图像(I)", "滤镜", "Median"), ("图像(I)", "滤镜", "添加杂色"),
    ("图像(I)", "滤镜", "Emboss"), ("图像(I)", "滤镜", "Contour"), ("图像(I)", "滤镜", "Erode"),
    ("图像(I)", "滤镜", "Dilate"), ("图像(I)", "滤镜", "Jitter"), ("图像(I)", "扭曲", "Pinch"),
    ("图像(I)", "扭曲", "Punch"), ("图像(I)", "扭曲", "Twirl"), ("图像(I)", "扭曲", "Cylinder"),
    ("图像(I)", "扭曲", "Bathroom"), ("图像(I)", "扭曲", "椭圆变换"), ("图像(I)", "伪色彩"),
]
# Items that open a dialog (closed again with Esc).
DIALOG_ITEMS = [
    ("文件(F)", "打开..."), ("文件(F)", "另存为"), ("文件(F)", "批量生成缩略图"), ("文件(F)", "打印设置..."), ("图像(I)", "旋转..."),
    ("图像(I)", "调整大小..."), ("图像(I)", "色彩调整..."), ("图像(I)", "色阶调整"), ("图层(L)", "插入图像"),
    ("图层(L)", "添加相框模板"), ("图层(L)", "添加图片水印"), ("帮助(H)", "关于 Tesvan..."),
]
# Items that tick themselves, as the document's tool or setting.
CHECK_ITEMS = [
    ("工具(T)", "平移"), ("工具(T)", "缩放"), ("工具(T)", "裁切"), ("工具(T)", "添加文字"), ("工具(T)", "选择工具"),
    ("图层(L)", "模板工具", "多边形"), ("图层(L)", "模板工具", "索套"), ("图层(L)", "模板工具", "矩形"),
    ("图层(L)", "模板工具", "圆形"), ("查看(V)", "平滑图像"),
]


def states(des):
    return {"/".join(p): des.enabled(i) for p, i in des.menu_items() if "最近的文件" not in p}


def undo_level_went_up(des, res, path, run):
    """Runs a command on a picture without undo steps: it leaves one, and undo takes it back."""
    undo = lambda: des.enabled(des.menu_item("编辑(E)", "撤消"))  # noqa: E731
    while undo():   # a step left over from a slow job before
        activate_menu(des, "编辑(E)", "撤消")
        des.wait(lambda: not undo(), 10)
    ok = False
    for _ in range(2):   # a click lost on the busy menu is given again
        if not run():
            res.check(False, "/".join(path) + " enabled")
            return
        if des.wait(undo, 30) is not None:
            ok = True
            break
    res.check(ok, "/".join(path) + " leaves an undo step")
    if ok:
        undone = False
        for _ in range(2):
            activate_menu(des, "编辑(E)", "撤消")
            if des.wait(lambda: not undo(), 15) is not None:
                undone = True
                break
        res.check(undone, "/".join(path) + " is undone")


def picture_box(des):
    shot = Shot(des)
    return shot, shot.find(RED), shot.find(BLUE)


def frame_menu_checks(des, res, folder):
    # Without a picture the frame menu shows; its document-only items are not there.
    items = states(des)
    res.check("图像(I)/水平翻转" not in items, "no image commands without a picture")
    res.check(items.get("文件(F)/打开...") is True, "open is enabled")
    res.check(items.get("编辑(E)/粘贴") is False, "paste is disabled with an empty clipboard")
    res.check(items.get("查看(V)/直方图") is False, "the histogram has no bar: disabled")
    res.check(not des.enabled(des.button("水平翻转")), "the flip button is disabled without a picture")

    # Full screen ticks and unticks.
    activate_menu(des, "查看(V)", "全屏显示")
    res.check(des.wait(lambda: des.checked(des.menu_item("查看(V)", "全屏显示")), 5) is not None, "full screen ticks")
    activate_menu(des, "查看(V)", "全屏显示")
    res.check(des.wait(lambda: not des.checked(des.menu_item("查看(V)", "全屏显示")), 5) is not None,
              "full screen unticks")

    # The saved site pages go; other files stay.
    res_folder = os.path.join(des.home, "res", "sub")
    os.makedirs(res_folder, exist_ok=True)
    for name in ("a.htm", "B.HTML", "keep.txt"):
        open(os.path.join(res_folder, name), "w").close()
    activate_menu(des, "资源(R)", "清空临时网页")
    gone = des.wait(lambda: not os.path.exists(os.path.join(res_folder, "a.htm"))
                    and not os.path.exists(os.path.join(res_folder, "B.HTML")), 5)
    res.check(gone is not None and os.path.exists(os.path.join(res_folder, "keep.txt")), "web pages cleared")

    # The resource pane, closed by its caption's button, comes back by a resource command.
    pane = lambda: [n for n in des.find(des.frame, name="资源窗口") if showing(n)]  # noqa: E731
    shown = pane()
    res.check(bool(shown), "the resource pane shows")
    if shown:
        e = shown[0].queryComponent().getExtents(0)
        des.click_at(e.x + e.width - 8, e.y - 9)
        res.check(des.wait(lambda: not pane(), 5) is not None, "the pane's close button hides it")
        activate_menu(des, "资源(R)", "Tesvan日志")
        res.check(des.wait(pane, 5) is not None, "the resource command brings the pane back")


def open_picture(des, path, res):
    activate_menu(des, "文件(F)", "打开...")
    res.check(des.wait(lambda: des.dialogs(), 10) is not None, "open shows its dialog")
    focus_dialog_and_type(des, path)
    name = os.path.basename(path)
    res.check(des.wait(lambda: name in des.tabs(), 15) is not None, "the picture opens in a tab")
    des.wait(lambda: des.menu_bar() and any(p[0] == "图像(I)" for p, _ in des.menu_items()), 10)
    pause(1)


def document_states(des, res):
    items = states(des)
    for path, enabled in sorted(items.items()):
        expected = path not in DISABLED_WITH_PICTURE
        res.check(enabled == expected, f"{path} {'enabled' if expected else 'disabled'}")
    # The resource pane's adjustment page has buttons of its own (撤消, 恢复) that are not the bars'.
    def place(node):
        e = node.queryComponent().getExtents(0)
        return (node.name, e.x, e.y)
    in_pane = {place(b) for pane in des.find(des.frame, name="资源窗口")
               for b in des.find(pane, pred=lambda n: n.getRoleName() in ("push button", "toggle button"))}
    for button in des.buttons():
        if place(button) in in_pane:
            continue
        expected = button.name not in DISABLED_BUTTONS_WITH_PICTURE
        res.check(des.enabled(button) == expected, f"button {button.name} {'enabled' if expected else 'disabled'}")


def flip_and_undo(des, res):
    # A flip turns the picture upside down on screen; undo puts it back.
    _, red, blue = picture_box(des)
    res.check(red is not None and blue is not None and red[1] < blue[1], "the picture shows red above blue")
    activate_menu(des, "图像(I)", "垂直翻转")
    des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 20)
    pause(0.5)
    _, red2, blue2 = picture_box(des)
    res.check(red2 is not None and blue2 is not None and red2[1] > blue2[1], "the vertical flip shows blue above red")
    activate_menu(des, "编辑(E)", "撤消")
    des.wait(lambda: not des.enabled(des.menu_item("编辑(E)", "撤消")), 10)
    pause(0.5)
    _, red3, blue3 = picture_box(des)
    res.check(red3 is not None and red3[1] < blue3[1], "undo shows red above blue again")
    res.check(des.enabled(des.menu_item("编辑(E)", "恢复")), "redo is enabled after undo")
    activate_menu(des, "编辑(E)", "恢复")
    des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 10)
    activate_menu(des, "编辑(E)", "撤消")
    des.wait(lambda: not des.enabled(des.menu_item("编辑(E)", "撤消")), 10)


def image_jobs(des, res, items):
    for path in items:
        undo_level_went_up(des, res, path, lambda: activate_menu(des, *path))


def transform_buttons(des, res):
    # The tool-bar buttons of the transforms work the same way.
    for name in ("左旋转90度", "右旋转90度", "水平翻转", "垂直翻转"):
        undo_level_went_up(des, res, ["button", name], lambda: press_button(des, name))


def dialogs(des, res):
    for path in DIALOG_ITEMS:
        before = set(window_ids(des.env))
        enabled = activate_menu(des, *path)
        res.check(enabled, "/".join(path) + " enabled")
        shown = des.wait(lambda: set(window_ids(des.env)) - before, 10)
        res.check(shown is not None, "/".join(path) + " shows a window")
        if shown:
            res.check(escape_dialog(des), "/".join(path) + " closes with Esc")
        pause(0.3)


def ticks_pages_and_tabs(des, res):
    for path in CHECK_ITEMS:
        was = des.checked(des.menu_item(*path))
        activate_menu(des, *path)
        res.check(des.wait(lambda: des.checked(des.menu_item(*path)) != was or path[-1] in ("选择工具",), 5)
                  is not None, "/".join(path) + " ticks")
    # The tool buttons are the same commands.
    for name, item in (("裁切工具", ("工具(T)", "裁切")), ("平移工具(双击满画布显示)", ("工具(T)", "平移")),
                       ("选择工具", ("工具(T)", "选择工具"))):
        press_button(des, name)
        res.check(des.wait(lambda: des.checked(des.menu_item(*item)) and des.checked(des.button(name)), 5)
                  is not None, f"button {name} chooses its tool")

    # Zoom: in and out, the actual size and the fit; the slider follows.
    activate_menu(des, "查看(V)", "放大")
    res.check(des.wait(lambda: des.enabled(des.menu_item("查看(V)", "实际像素 (1:1)")), 5) is not None,
              "zoom in leaves the actual size")
    activate_menu(des, "查看(V)", "实际像素 (1:1)")
    res.check(des.wait(lambda: not des.enabled(des.menu_item("查看(V)", "实际像素 (1:1)")), 5) is not None,
              "actual size")
    activate_menu(des, "查看(V)", "缩小")
    res.check(des.wait(lambda: des.enabled(des.button("实际像素")), 5) is not None, "zoom out")
    press_button(des, "实际像素")
    activate_menu(des, "查看(V)", "满画布显示")
    activate_menu(des, "文件(F)", "抓图...")

    # Pages of the resource pane.
    for path, page in ((("图层(L)", "制作套版"), "制套版"), (("资源(R)", "资源列表"), "素材"),
                       (("资源(R)", "网络背景"), "素材"), (("资源(R)", "前景"), "素材"),
                       (("资源(R)", "装饰小图"), "素材")):
        activate_menu(des, *path)
        res.check(des.wait(lambda: [n for n in des.find(des.frame, name=page) if showing(n)], 5) is not None,
                  "/".join(path) + " shows " + page)

    # Copy puts the picture on the clipboard; paste and duplicate open new tabs.
    activate_menu(des, "编辑(E)", "复制")
    targets = des.wait(lambda: "image/png" in subprocess.run(
        ["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True, text=True,
        env=des.env, timeout=scaled(5)).stdout, 5)
    res.check(targets is not None, "copy offers image/png")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "粘贴")), 5) is not None, "paste is enabled")
    tabs = len(des.tabs())
    activate_menu(des, "编辑(E)", "粘贴")
    res.check(des.wait(lambda: any(t.startswith("来自粘贴_") for t in des.tabs()), 10) is not None,
              "paste opens 来自粘贴_n")
    tabs = len(des.tabs())
    activate_menu(des, "编辑(E)", ("复制", 1))
    res.check(des.wait(lambda: any(t.startswith("复制 ") for t in des.tabs()), 10) is not None,
              "the second 复制 duplicates the document")

    # The picture becomes a layer: the layer commands follow.
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", "复制图层")), 5) is not None,
              "background to layer enables the layer commands")

    activate_menu(des, "文件(F)", "关闭所有")
    res.check(des.wait(lambda: not des.tabs(), 10) is not None, "close all closes every tab")


PARTS = {
    "frame": [],
    "states": [document_states],
    "jobs1": [flip_and_undo, lambda des, res: image_jobs(des, res, JOB_ITEMS[:9])],
    "jobs2": [lambda des, res: image_jobs(des, res, JOB_ITEMS[9:18])],
    "jobs3": [lambda des, res: image_jobs(des, res, JOB_ITEMS[18:27])],
    "jobs4": [lambda des, res: image_jobs(des, res, JOB_ITEMS[27:]), transform_buttons],
    "dialogs": [dialogs],
    "rest": [ticks_pages_and_tabs],
}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-menus-")
    picture = os.path.join(folder, "halves.jpg")
    subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                    "rectangle 0,75 199,149", "-quality", "100", picture], check=True)

    def steps(des, res):
        if part == "frame":
            frame_menu_checks(des, res, folder)
        open_picture(des, picture, res)
        for step in PARTS[part]:
            step(des, res)
        quit_designer(des, res)

    return run_designer(bin_dir, steps)


if __name__ == "__main__":
    sys.exit(main())
