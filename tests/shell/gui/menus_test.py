"""Every item of the designer's menus and every button of its bars, reached with the mouse
through the real windows: each is enabled or disabled as its command's state says, and the
enabled ones do their work (a job that can be undone, a dialog, a tick, a page, a tab)."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (scaled, Shot, activate_menu, close_all, escape_dialog,  # noqa: E402
                              focus_dialog_and_type, press_button, quit_designer, run_designer, settled_shot, showing,
                              view_box, window_ids)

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

# Image commands that run as a job: each leaves one undo step, and its picture is the one
# ImageMagick ("magick", its arguments) or the image library's own operation ("lib", the name
# the operation tool knows) makes of the same file; the random ones ("random") keep the mean.
IMG, FIL, DIS = "图像(I)", ("图像(I)", "滤镜"), ("图像(I)", "扭曲")
JOB_ITEMS = [
    ((IMG, "旋转90度(逆时针)"), ("magick", ["-rotate", "-90"])),
    ((IMG, "旋转90度(顺时针)"), ("magick", ["-rotate", "90"])),
    ((IMG, "水平翻转"), ("magick", ["-flop"])), ((IMG, "垂直翻转"), ("magick", ["-flip"])),
    ((IMG, "调整亮度"), ("lib", "brighten")), ((IMG, "调暗"), ("lib", "darken")),
    ((IMG, "对比度加强"), ("lib", "contrast-up")), ((IMG, "对比度减弱"), ("lib", "contrast-down")),
    ((IMG, "反相"), ("magick", ["-negate"])), ((IMG, "去色"), ("magick", ["-grayscale", "Rec601Luma"])),
    ((IMG, "色彩均衡"), ("lib", "equalize")), ((IMG, "自动色阶"), ("lib", "normalize")),
    ((IMG, "曝光"), ("lib", "log")), ((IMG, "强度曝光"), ("lib", "root")),
    ((IMG, "色阶拉伸", "Stretch"), ("lib", "stretch0")), ((IMG, "色阶拉伸", "Stretch1"), ("lib", "stretch1")),
    ((IMG, "色阶拉伸", "Stretch2"), ("lib", "stretch2")), ((*FIL, "模糊"), ("lib", "blur")),
    ((*FIL, "进一步模糊"), ("lib", "blur-more")), ((*FIL, "高斯模糊 3x3"), ("lib", "gauss3")),
    ((*FIL, "高斯模糊 5x5"), ("lib", "gauss5")), ((*FIL, "Sharpen"), ("lib", "sharpen")),
    ((*FIL, "Median"), ("lib", "median")), ((*FIL, "添加杂色"), ("random", None)),
    ((*FIL, "Emboss"), ("lib", "emboss")), ((*FIL, ("Edge", 0)), ("lib", "edge-filter")),
    ((*FIL, ("Edge", 1)), ("lib", "edge")), ((*FIL, "Contour"), ("lib", "contour")),
    ((*FIL, "Erode"), ("lib", "erode")), ((*FIL, "Dilate"), ("lib", "dilate")),
    ((*FIL, "Jitter"), ("random", None)), ((*DIS, "Pinch"), ("lib", "pinch")),
    ((*DIS, "Punch"), ("lib", "punch")), ((*DIS, "Twirl"), ("lib", "twirl")),
    ((*DIS, "Cylinder"), ("lib", "cylinder")), ((*DIS, "Bathroom"), ("lib", "bathroom")),
    ((*DIS, "椭圆变换"), ("lib", "ellipse")), ((IMG, "伪色彩"), ("lib", "false-colour")),
]
# Largest channel difference allowed: ImageMagick's grey and the ellipse written out in the
# operation tool round a little differently; the library's own operations match exactly.
TOLERANCE = {"magick": 2, "ellipse": 1}
# The tool-bar buttons of the transforms and what they make of the picture.
TRANSFORM_BUTTONS = [("左旋转90度", ["-rotate", "-90"]), ("右旋转90度", ["-rotate", "90"]),
                     ("水平翻转", ["-flop"]), ("垂直翻转", ["-flip"])]
# Items that open a dialog (closed again with Esc), with the dialog's title (None: the toolkit's
# file chooser) and the texts (entries and labels), list choices and ticked boxes it starts with.
DIALOG_ITEMS = [
    (("文件(F)", "打开..."), None, (), (), ()),
    (("文件(F)", "另存为"), "保存文件:halves", (), (), ()),
    (("文件(F)", "批量生成缩略图"), "TVC格式转换工具(批量)", (), (), ()),
    (("文件(F)", "打印设置..."), "页面设置", (), (), ()),
    (("图像(I)", "旋转..."), "旋转图像", ("12.345",), ("Bilinear", "透明"), ("保持原有大小",)),
    (("图像(I)", "调整大小..."), "调整大小", ("200", "150"), (), ()),
    (("图像(I)", "色彩调整..."), "色彩调整", (), (), ()),
    (("图像(I)", "色阶调整"), "色阶调整", (), (), ()),
    (("图层(L)", "插入图像"), None, (), (), ()),
    (("图层(L)", "添加相框模板"), None, (), (), ()),
    (("图层(L)", "添加图片水印"), "警告", ("你还没有设置图片水印",), (), ()),
    (("帮助(H)", "关于 Tesvan..."), "关于 绘绘", (), (), ()),
]
# Items that tick themselves, as the document's tool or setting.
CHECK_ITEMS = [
    ("工具(T)", "平移"), ("工具(T)", "缩放"), ("工具(T)", "裁切"), ("工具(T)", "添加文字"), ("工具(T)", "选择工具"),
    ("图层(L)", "模板工具", "多边形"), ("图层(L)", "模板工具", "索套"), ("图层(L)", "模板工具", "矩形"),
    ("图层(L)", "模板工具", "圆形"), ("查看(V)", "平滑图像"),
]


def states(des):
    return {"/".join(p): des.enabled(i) for p, i in des.menu_items() if "最近的文件" not in p}


def label(path):
    return "/".join(p if isinstance(p, str) else f"{p[0]}#{p[1]}" for p in path)


def undo_level_went_up(des, res, path, run, check=None):
    """Runs a command on a picture without undo steps: it leaves one, check (when given) looks
    at its result, and undo takes it back."""
    def undo():
        try:
            return des.enabled(des.menu_item("编辑(E)", "撤消"))
        except KeyError:   # the menu bar is being rebuilt
            return False

    while undo():   # a step left over from a slow job before
        activate_menu(des, "编辑(E)", "撤消")
        des.wait(lambda: not undo(), 10)
    ok = False
    for _ in range(2):   # a click lost on the busy menu is given again
        if not run():
            res.check(False, label(path) + " enabled")
            return
        if des.wait(undo, 30) is not None:
            ok = True
            break
    res.check(ok, label(path) + " leaves an undo step")
    if ok:
        if check:
            check()
        undone = False
        for _ in range(2):
            activate_menu(des, "编辑(E)", "撤消")
            if des.wait(lambda: not undo(), 15) is not None:
                undone = True
                break
        res.check(undone, label(path) + " is undone")


def read_rgb(path):
    """(width, height, RGB bytes) of a picture file, its alpha dropped (ImageMagick)."""
    data = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                          capture_output=True, check=True).stdout
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]


def copied_picture(des, folder):
    """The document's picture as 复制 puts it on the clipboard, written to a PNG file."""
    out = os.path.join(folder, "copied.png")
    for _ in range(2):
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=des.env, timeout=scaled(5))
        activate_menu(des, "编辑(E)", "复制")

        def fetched():
            got = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                 capture_output=True, env=des.env, timeout=scaled(5)).stdout
            if got.startswith(b"\x89PNG"):
                with open(out, "wb") as f:
                    f.write(got)
                return True
            return False

        if des.wait(fetched, 10) is not None:
            return out
    return None


def expected_picture(bin_dir, source, how, folder):
    kind, what = how
    out = os.path.join(folder, "expected.png")
    if kind == "magick":
        subprocess.run(["convert", source, *what, out], check=True)
    else:
        tool = os.path.join(os.path.dirname(bin_dir), "tests", "tesvan_test_imageop")
        subprocess.run([tool, what, source, out], check=True)
    return out


def largest_difference(a, b):
    return max((abs(x - y) for x, y in zip(a[2], b[2])), default=0)


def mean(rgb):
    return sum(rgb[2]) / max(1, len(rgb[2]))


def result_check(des, res, path, how, source, folder, bin_dir):
    """A check that the document's picture is what the command makes of the source file."""
    def check():
        got = copied_picture(des, folder)
        res.check(got is not None, label(path) + " result copied")
        if got is None:
            return
        result, original = read_rgb(got), read_rgb(source)
        res.check(result[2] != original[2] or result[:2] != original[:2], label(path) + " changes the picture")
        if how[0] == "random":
            res.check(result[:2] == original[:2] and abs(mean(result) - mean(original)) < 12,
                      label(path) + " keeps the size and the mean brightness")
            return
        expected = read_rgb(expected_picture(bin_dir, source, how, folder))
        same_size = result[:2] == expected[:2]
        res.check(same_size, label(path) + f" size {result[:2]} is {expected[:2]}")
        if same_size:
            worst = largest_difference(result, expected)
            res.check(worst <= TOLERANCE.get(how[1] if how[0] == "lib" else how[0], 0),
                      label(path) + f" pixels as expected (worst {worst})")
    return check


def picture_box(des):
    shot = Shot(des)
    return shot, shot.find(RED), shot.find(BLUE)


def frame_menu_checks(des, res, folder):
    # Without a picture the frame menu shows; its document-only items are not there.
    items = states(des)
    res.check("图像(I)/水平翻转" not in items, "no image commands without a picture")
    res.check("文件(F)/打印..." not in items and "文件(F)/打印预览" not in items, "nothing to print without a picture")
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
    # Other windows of the designer (the 调整 page's mask) may be shown beside the chooser.
    chooser = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    res.check(chooser is not None, "open shows its file chooser")
    focus_dialog_and_type(des, path, title=chooser[0].name if chooser else None)
    name = os.path.basename(path)
    res.check(des.wait(lambda: name in des.tabs(), 15) is not None, "the picture opens in a tab")
    des.wait(lambda: des.menu_bar() and any(p[0] == "图像(I)" for p, _ in des.menu_items()), 10)
    settled_shot(des, view_box(des))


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
    des.wait(lambda: (lambda _, r, b: r and b and r[1] > b[1])(*picture_box(des)), 10)
    _, red2, blue2 = picture_box(des)
    res.check(red2 is not None and blue2 is not None and red2[1] > blue2[1], "the vertical flip shows blue above red")
    activate_menu(des, "编辑(E)", "撤消")
    des.wait(lambda: not des.enabled(des.menu_item("编辑(E)", "撤消")), 10)
    des.wait(lambda: (lambda _, r, b: r and b and r[1] < b[1])(*picture_box(des)), 10)
    _, red3, blue3 = picture_box(des)
    res.check(red3 is not None and red3[1] < blue3[1], "undo shows red above blue again")
    res.check(des.enabled(des.menu_item("编辑(E)", "恢复")), "redo is enabled after undo")
    activate_menu(des, "编辑(E)", "恢复")
    des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 10)
    activate_menu(des, "编辑(E)", "撤消")
    des.wait(lambda: not des.enabled(des.menu_item("编辑(E)", "撤消")), 10)


def image_jobs(des, res, items, source, folder, bin_dir):
    open_picture(des, source, res)
    for path, how in items:
        undo_level_went_up(des, res, path, lambda: activate_menu(des, *path),
                           result_check(des, res, path, how, source, folder, bin_dir))


def transform_buttons(des, res, source, folder, bin_dir):
    # The tool-bar buttons of the transforms work the same way.
    for name, args in TRANSFORM_BUTTONS:
        undo_level_went_up(des, res, ["button", name], lambda: press_button(des, name),
                           result_check(des, res, ["button", name], ("magick", args), source, folder, bin_dir))


def dialogs(des, res):
    for path, title, texts, choices, ticked in DIALOG_ITEMS:
        before = set(window_ids(des.env))
        enabled = activate_menu(des, *path)
        res.check(enabled, "/".join(path) + " enabled")
        shown = des.wait(lambda: set(window_ids(des.env)) - before, 10)
        res.check(shown is not None, "/".join(path) + " shows a window")
        if not shown:
            continue
        dialog = des.wait(lambda: [d for d in des.dialogs() if d.name.strip() == title or (
            title is None and d.getRoleName() == "file chooser")], 10)
        names = [d.name for d in des.dialogs()]
        res.check(dialog is not None, "/".join(path) + f" is titled {title}: {names}")
        if dialog:
            found = [t.queryText().getText(0, -1) for t in des.find(dialog[0], role="text")]
            found += [t.name for t in des.find(dialog[0], role="label")]
            boxes = [b.name for b in des.find(dialog[0], role="check box") if des.checked(b)]
            lists = [c.name for c in des.find(dialog[0], role="combo box")]
            for text in texts:
                res.check(text in found, "/".join(path) + f" starts with {text}: {found}")
            for choice in choices:
                res.check(choice in lists, "/".join(path) + f" starts on {choice}: {lists}")
            for box in ticked:
                res.check(box in boxes, "/".join(path) + f" starts with {box} ticked: {boxes}")
        res.check(escape_dialog(des), "/".join(path) + " closes with Esc")


def at_actual_size(des):
    """The view shows the 200 pixels wide picture at 1:1: on screen and in the menu."""
    red = Shot(des).find(RED)
    return (red is not None and abs(red[2] - red[0] - 200) <= 8
            and not des.enabled(des.menu_item("查看(V)", "实际像素 (1:1)")))


def ticks_pages_and_tabs(des, res):
    for path in CHECK_ITEMS:
        was = des.checked(des.menu_item(*path))
        activate_menu(des, *path)
        if path[0] == "工具(T)":   # a tool is chosen, whichever it was before
            res.check(des.wait(lambda: des.checked(des.menu_item(*path)) and not any(
                des.checked(des.menu_item(*other)) for other in CHECK_ITEMS[:5] if other != path), 5)
                is not None, "/".join(path) + " ticks alone")
        else:
            res.check(des.wait(lambda: des.checked(des.menu_item(*path)) != was, 5) is not None,
                      "/".join(path) + " ticks")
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
    res.check(des.wait(lambda: at_actual_size(des), 5) is not None, "the 实际像素 button shows 1:1")
    # A picture smaller than the window fits at 1:1: both fit commands bring a zoomed view back.
    for item in (("查看(V)", "满画布显示"), ("文件(F)", "抓图...")):
        activate_menu(des, "查看(V)", "放大")
        des.wait(lambda: not at_actual_size(des), 5)
        activate_menu(des, *item)
        res.check(des.wait(lambda: at_actual_size(des), 5) is not None, "/".join(item) + " fits the picture at 1:1")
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
    activate_menu(des, "编辑(E)", "粘贴")
    res.check(des.wait(lambda: any(t.startswith("来自粘贴_") for t in des.tabs()), 10) is not None,
              "paste opens 来自粘贴_n")
    activate_menu(des, "编辑(E)", ("复制", 1))
    res.check(des.wait(lambda: any(t.startswith("复制 ") for t in des.tabs()), 10) is not None,
              "the second 复制 duplicates the document")

    # The picture becomes a layer: the layer commands follow.
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", "复制图层")), 5) is not None,
              "background to layer enables the layer commands")

    res.check(close_all(des), "close all closes every tab")


def jobs(part):
    def step(des, res, source, folder, bin_dir):
        image_jobs(des, res, JOB_ITEMS[9 * part:9 * part + 9] if part < 3 else JOB_ITEMS[27:], source, folder, bin_dir)
        if part == 3:
            transform_buttons(des, res, source, folder, bin_dir)
    return step


PARTS = {
    "frame": [],
    "states": [document_states],
    "jobs1": [flip_and_undo, jobs(0)],
    "jobs2": [jobs(1)],
    "jobs3": [jobs(2)],
    "jobs4": [jobs(3)],
    "dialogs": [dialogs],
    "rest": [ticks_pages_and_tabs],
}
JOB_PARTS = {"jobs1", "jobs2", "jobs3", "jobs4"}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-menus-")
    picture = os.path.join(folder, "halves.jpg")
    subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                    "rectangle 0,75 199,149", "-quality", "100", picture], check=True)

    # A picture every job must change: a gradient short of the full range, with edges.
    job_picture = os.path.join(folder, "shapes.png")
    subprocess.run(["convert", "-size", "120x90", "gradient:rgb(70,100,130)-rgb(180,150,110)",
                    "-fill", "rgb(150,80,160)", "-draw", "circle 60,45 60,22",
                    "-fill", "rgb(90,170,100)", "-draw", "rectangle 10,10 28,72", "-type", "TrueColor",
                    "PNG24:" + job_picture], check=True)

    def steps(des, res):
        if part == "frame":
            frame_menu_checks(des, res, folder)
        open_picture(des, picture, res)
        for step in PARTS[part]:
            if step in PARTS[part][-1:] and part in JOB_PARTS:
                step(des, res, job_picture, folder, bin_dir)
            else:
                step(des, res)
        quit_designer(des, res)

    return run_designer(bin_dir, steps)


if __name__ == "__main__":
    sys.exit(main())
