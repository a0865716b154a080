"""No work is thrown away, through the real designer: every kind of change marks its tab "*",
文件 › 关闭所有, 退出 and the window's close box then ask, and 取消 keeps the work ("ask");
Ctrl+Z after each step takes back that step alone and Ctrl+Y brings it again, the picture read
from the clipboard and compared by ImageMagick ("undo"); and an effect dialog ended with 取消
leaves the picture, the undo steps and the tab as they were ("cancel"). 撤消 back to the picture
as opened takes the "*" away and 恢复 brings it back; 确定 in 色阶调整 untouched, or in 色彩调整
after 还原图像, leaves neither "*" nor a step ("mark"). An effect's 确定 followed at once by
another effect, 撤消 or 恢复 leaves the picture whole, the effect kept as a slow 确定 keeps it
and every step undoable ("quick"). A frame of an animation
whose name an earlier design holds is saved through the dialog, never over it ("frames"); a
60-frame animation's marks go with 保存GIF, and closing asks once for its frames
("many_frames"); Ctrl+W, Ctrl+F4 and a tab's close box close one picture, and the status bar
keeps nothing of the last ("close_one"); each of 图像's dialogs changes a GIF frame, which keeps its
shape at its new size, marks it and undoes ("frame_dialogs").

keep_work_test.py BIN_DIR ask|undo|cancel|mark|quick|frames|many_frames|close_one|frame_dialogs   (under dbus-run-session)"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "effects"))
from designer_session import (pause, scaled, Shot, activate_menu, answer_prompt, centre,  # noqa: E402
                              close_all, close_box, escape_dialog, focus_dialog_and_type, run_designer, save_prompt,
                              window_ids)
from effect_documents_gui import adjust_button, make_picture, open_effect  # noqa: E402
from dialogs_test import changed_area, click_node, region, shown_dialog, type_file_name  # noqa: E402
from frame_discs import DISCS, disc_animation, round_disc  # noqa: E402
from frame_discs import size_of as picture_size  # noqa: E402

GREEN, CYAN = (20, 200, 20), (20, 220, 220)
# Where the picture lies on the screen, found once it opened (the zoom stays as it is).
BOX = {}


def make(path, *spec):
    subprocess.run(["convert", *spec, path], check=True)
    return path


def open_picture(des, res, path, colour=CYAN):
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, path)
    name = os.path.basename(path)
    res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith(name)], 15) is not None, f"{name} opens")
    pause(1)
    BOX["picture"] = des.wait(lambda: Shot(des).find(colour, tolerance=30), 5)
    res.check(BOX["picture"] is not None, f"{name} shows")


def design_picture(folder):
    """A 240 x 160 picture; an inserted 40 x 60 picture is fitted to its height in the middle,
    leaving its sides free."""
    return make(os.path.join(folder, "base.png"), "-size", "240x160", "xc:rgb(20,220,220)")


def modified(des):
    return any(t.endswith("*") for t in des.tabs())


def can_undo(des):
    return des.enabled(des.menu_item("编辑(E)", "撤消"))


def clipboard_targets(des):
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True,
                          text=True, env=des.env, timeout=scaled(10)).stdout.split()


def copied(des, path):
    """The picture as 编辑 › 复制 puts it on the clipboard, written to path (None when none came).
    The clipboard is seen empty before, and 复制 enabled when chosen: what is read back is then
    this copy, never one the designer made before."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=des.env, timeout=scaled(5))
    if des.wait(lambda: "image/png" not in clipboard_targets(des), 10) is None:
        return None
    if not activate_menu(des, "编辑(E)", "复制"):
        return None

    def fetched():
        data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True,
                              env=des.env, timeout=scaled(5)).stdout
        if not data.startswith(b"\x89PNG"):
            return None
        with open(path, "wb") as f:
            f.write(data)
        return path

    return des.wait(fetched, 10)


def same(a, b, fuzz="0%"):
    if not a or not b:
        return False
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"], capture_output=True, text=True)
    return out.stderr.strip() == "0"


def green_point(des):
    box = des.wait(lambda: Shot(des).find(GREEN), 5)
    return None if box is None else ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


# ---- The changes, each made as a person makes it ----

def invert(des, folder):
    activate_menu(des, "图像(I)", "反相")
    return des.wait(lambda: can_undo(des), 20) is not None


def insert_picture(des, folder):
    green = make(os.path.join(folder, "green.png"), "-size", "40x60", "xc:rgb(20,200,20)")
    activate_menu(des, "图层(L)", "插入图像")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, green)
    return des.wait(lambda: Shot(des).find(GREEN), 15) is not None


def text_layer(des, folder):
    activate_menu(des, "工具(T)", "添加文字")
    box = BOX["picture"]
    before = Shot(des).rgb
    des.click_at(box[0] + 8, box[1] + 20)
    done = des.wait(lambda: Shot(des).rgb != before, 10) is not None
    activate_menu(des, "工具(T)", "选择工具")
    return done


def merge_all(des, folder):
    activate_menu(des, "文件(F)", "卡通制作工具箱")
    panel = des.wait(lambda: [w for w in des.dialogs() if w.name.startswith("卡通制作工具箱")], 10)
    if not panel:
        return False
    # The panel works on the picture last clicked: a click beside the layers.
    box = BOX["picture"]
    des.click_at(box[0] + 4, box[3] - 4)
    # Offered once the panel follows this design of two layers (the inserted picture and the text).
    if des.wait(lambda: mergeable(des), 10) is None:
        return False
    des.click(des.find(panel[0], name="整体合并")[0])
    return True


def mergeable(des):
    """Whether the cartoon panel offers 整体合并: the design holds two layers or more."""
    panel = [w for w in des.dialogs() if w.name.startswith("卡通制作工具箱")]
    return bool(panel) and des.enabled(des.find(panel[0], name="整体合并", role="push button")[0])


# (name, change, whether the picture shown changes): 整体合并 keeps every layer's place and
# size, so the design looks as before it; what it changes is the layer list, read from the
# panel's 整体合并 (offered while two layers or more are there).
UNDO_STEPS = [
    ("反相", invert, True),
    ("插入图像", insert_picture, True),
    ("文字工具", text_layer, True),
    ("整体合并", merge_all, False),
]


def undo_each_step(des, res, folder):
    """Each step marks the tab; 撤消 gives back the picture of before it, 恢复 the one after."""
    open_picture(des, res, design_picture(folder))
    res.check(not modified(des), f"a picture just opened is not marked: {des.tabs()}")
    for n, (name, step, changes) in enumerate(UNDO_STEPS):
        before = copied(des, os.path.join(folder, f"{n}-before.png"))
        res.check(step(des, folder), f"{name}: the change is made")
        res.check(des.wait(lambda: modified(des), 10) is not None, f"{name}: the tab shows *: {des.tabs()}")
        if changes:
            after = des.wait(lambda: (lambda p: p if not same(p, before) else None)(
                copied(des, os.path.join(folder, f"{n}-after.png"))), 10)
            res.check(after is not None, f"{name}: the picture changed")
        else:
            res.check(des.wait(lambda: not mergeable(des), 10) is not None, f"{name}: the layers became one")
            after = copied(des, os.path.join(folder, f"{n}-after.png"))
            # A merged layer keeps its soft edges (the text's) in 8 bits: they may round by a step.
            res.check(same(after, before, "1.5%"), f"{name}: the design looks as before")
        activate_menu(des, "编辑(E)", "撤消")
        undone = des.wait(lambda: (lambda p: p if same(p, before) else None)(
            copied(des, os.path.join(folder, f"{n}-undone.png"))), 10)
        res.check(undone is not None, f"{name}: 撤消 gives back the picture before it, and only that")
        if not changes:
            res.check(des.wait(lambda: mergeable(des), 10) is not None, f"{name}: 撤消 gives back the layers")
        activate_menu(des, "编辑(E)", "恢复")
        redone = des.wait(lambda: (lambda p: p if same(p, after) else None)(
            copied(des, os.path.join(folder, f"{n}-redone.png"))), 10)
        res.check(redone is not None, f"{name}: 恢复 brings it again")
        if not changes:
            res.check(des.wait(lambda: not mergeable(des), 10) is not None, f"{name}: 恢复 merges the layers again")


# ---- Asking before work goes ----

def ask_and_cancel(des, res, how, start):
    """Starts a close, expects the save prompt and answers 取消: the work stays, marked."""
    tabs = des.tabs()
    start()
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None, f"{how} asks whether to save")
    if prompt is None:
        return
    answer_prompt(des, prompt, "取消")
    res.check(des.wait(lambda: save_prompt(des) is None, 10) is not None, f"{how}: 取消 ends the question")
    pause(0.5)
    res.check(des.process.poll() is None and des.tabs() == tabs, f"{how}: 取消 keeps the work open: {des.tabs()}")


CLOSES = [
    ("关闭所有", lambda des: activate_menu(des, "文件(F)", "关闭所有")),
    ("退出", lambda des: activate_menu(des, "文件(F)", "退出(X)")),
    ("the close box", lambda des: close_box(des.env, des.frame_xid())),
]


def saved_design(des, res, path):
    """Ctrl+Shift+S to the layered file: the tab loses its mark."""
    des.key("ctrl+shift+s")
    des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    focus_dialog_and_type(des, path)
    for _ in range(2):   # the second save of a name asks whether to replace it
        if des.wait(lambda: not modified(des), 5):
            break
        focus_dialog_and_type(des, None)
    res.check(des.wait(lambda: not modified(des), 10) is not None, f"the saved design is not marked: {des.tabs()}")


def arrow_move(des):
    point = green_point(des)
    des.click_at(*point)
    des.key("Right")


def wheel_resize(des):
    point = green_point(des)
    des.click_at(*point)
    des.click_at(*point, button=4)


KEPT_CHANGES = [
    ("an arrow key's move", arrow_move),
    ("a wheel's resize", wheel_resize),
]


def asking(des, res, folder):
    open_picture(des, res, design_picture(folder))
    res.check(insert_picture(des, folder), "a picture is inserted")
    res.check(des.wait(lambda: modified(des), 10) is not None, f"插入图像 marks the tab: {des.tabs()}")
    for how, start in CLOSES:
        ask_and_cancel(des, res, how, lambda: start(des))
    design = os.path.join(folder, "design.tvc")
    for name, change in KEPT_CHANGES:
        saved_design(des, res, design)
        before = Shot(des).rgb
        change(des)
        res.check(des.wait(lambda: Shot(des).rgb != before, 5) is not None, f"{name}: the layer changes on screen")
        res.check(des.wait(lambda: modified(des), 5) is not None, f"{name} marks the tab: {des.tabs()}")
        ask_and_cancel(des, res, f"关闭所有 after {name}", lambda: activate_menu(des, "文件(F)", "关闭所有"))
    # 否 lets the picture go without writing it.
    stamp = os.stat(design).st_mtime_ns
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes the picture")
    res.check(os.stat(design).st_mtime_ns == stamp, "否 writes nothing")


# ---- Cancelled dialogs ----

RETOUCH_DABS = 3


def closed(des, title):
    """Whether no window of the title is on the screen any more (the accessibility bus may
    report a closed window as showing for a while)."""
    def titled():
        return [w for w in window_ids(des.env)
                if f'"{title}"' in subprocess.run(["xprop", "-id", w, "_NET_WM_NAME"], capture_output=True,
                                                  text=True, env=des.env).stdout]
    return des.wait(lambda: not titled(), 10) is not None


def retouch_and_cancel(des, res, folder, before):
    """美肤, 去斑 and three dabs on the picture, which change it, then 取消."""
    # The dialog's buttons are pressed through the accessibility interface: without a window
    # manager the main window may lie over the dialog once the picture is clicked.
    dialog = open_effect(des, res, "美肤")
    if dialog is None:
        return
    spot = des.find(dialog, role="toggle button", name="去  斑")
    res.check(bool(spot), "美肤 has 去斑")
    if spot:
        des.click(spot[0])
    box = BOX["picture"]
    for i in range(RETOUCH_DABS):
        des.click_at(box[0] + 60 + 50 * i, box[1] + 60)
        pause(0.3)
    res.check(not same(copied(des, os.path.join(folder, "dabbed.png")), before), "美肤: the dabs change the picture")
    des.click(des.find(dialog, role="push button", name="取消")[0])
    res.check(closed(des, "美肤"), "美肤: 取消 closes the dialog")


def effect_and_cancel(name):
    def run(des, res, folder, before):
        dialog = open_effect(des, res, name)
        if dialog is None:
            return
        pause(1.5)   # the reduced preview is made meanwhile
        des.click(des.find(dialog, role="push button", name="取消")[0])
        res.check(closed(des, name), f"{name}: 取消 closes the dialog")
    return run


CANCELLED = [
    ("美肤", retouch_and_cancel),
    ("柔肤", effect_and_cancel("柔肤")),
    ("柔焦", effect_and_cancel("柔焦")),
    ("黑白彩色显现", effect_and_cancel("黑白彩色显现")),
    ("柔光镜", effect_and_cancel("柔光镜")),
]


def cancelling(des, res, folder):
    picture = os.path.join(folder, "noise.png")
    # Noise for the brushes to change, in a magenta border that shows where the picture lies.
    subprocess.run(["convert", "-size", "392x292", "xc:#c89070", "-attenuate", "3", "+noise", "Gaussian",
                    "-bordercolor", "#ff00ff", "-border", "4", "PNG24:" + picture], check=True)
    open_picture(des, res, picture, (255, 0, 255))
    original = copied(des, os.path.join(folder, "original.png"))
    for name, run in CANCELLED:
        run(des, res, folder, original)
        pause(0.5)
        res.check(not modified(des), f"{name}: after 取消 the tab shows no *: {des.tabs()}")
        res.check(not can_undo(des), f"{name}: after 取消 there is nothing to undo")
        res.check(same(copied(des, os.path.join(folder, f"{name}.png")), original),
                  f"{name}: after 取消 the picture is the one before")
    # An inverted picture: the dabs cancelled leave one step, the inversion.
    res.check(invert(des, folder), "反相 runs")
    inverted = copied(des, os.path.join(folder, "inverted.png"))
    retouch_and_cancel(des, res, folder, inverted)
    res.check(same(copied(des, os.path.join(folder, "after-cancel.png")), inverted),
              "after 取消 the picture is the inverted one")
    res.check(modified(des), f"the inverted picture stays marked: {des.tabs()}")
    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: same(copied(des, os.path.join(folder, "undone.png")), original), 10) is not None,
              "撤消 after the cancelled dabs gives the picture before 反相, pixel for pixel")
    res.check(not can_undo(des), "撤消 took the only step there was")


# ---- The frames of an animation, and one picture closed ----

TVC_MAGIC = b"TVC\r\n\x1a\n\x00"
FRAME_COLOURS = ["#d02020", "#20a040", "#2040d0"]


def animation(path, frames, size="48x32"):
    args = ["convert", "-delay", "10"]
    for i in range(frames):
        args += ["-size", size, "xc:" + FRAME_COLOURS[i % len(FRAME_COLOURS)]]
    return make(path, *args[1:], "-loop", "0")


def page_tabs(des):
    return [t for t in des.find(des.frame, role="page tab", showing=False, skip=("menu bar",))
            if t.name not in ("素材", "调整", "制套版", "浏览图片")]


def select_tab(des, name):
    """Shows the picture of the tab through the tab list, as a click on it does (the tab may lie
    scrolled out of sight among many)."""
    tabs = [t for t in page_tabs(des) if t.name.rstrip("*") == name]
    if not tabs:
        return False
    tabs[0].parent.querySelection().selectChild(tabs[0].getIndexInParent())
    pause(0.5)
    return True


def flip_frame(des, res, name):
    res.check(select_tab(des, name), f"the tab {name} is there: {des.tabs()}")
    activate_menu(des, "图像(I)", "水平翻转")
    res.check(des.wait(lambda: name + "*" in des.tabs(), 20) is not None, f"水平翻转 marks {name}: {des.tabs()}")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def file_chooser(des, timeout=10):
    found = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], timeout)
    return found[0] if found else None


def prompt_texts(des, prompt):
    return [n.name for n in des.find(prompt, role="label") if n.name]


def open_animation(des, res, path, frames):
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, path)
    res.check(des.wait(lambda: len(des.tabs()) == frames, 30 + frames) is not None,
              f"{os.path.basename(path)} opens one tab per frame: {len(des.tabs())}")


def frame_saves(des, res, folder):
    """A frame whose given name belongs to an earlier design: answering 是 to the question at
    关闭所有 or 退出 shows the save dialog instead of writing over that design."""
    gif = animation(os.path.join(folder, "anim.gif"), 3)
    earlier = os.path.join(folder, "anim_2.tvc")
    with open(earlier, "wb") as f:
        f.write(TVC_MAGIC + b"an earlier design")
    kept = read_bytes(earlier)
    open_animation(des, res, gif, 3)
    flip_frame(des, res, "anim_2")
    activate_menu(des, "文件(F)", "关闭所有")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None and any("anim_2" in t for t in prompt_texts(des, prompt)),
              "关闭所有 asks about anim_2")
    answer_prompt(des, prompt, "是")
    chooser = file_chooser(des)
    res.check(chooser is not None, "是 shows the save dialog, the name being taken")
    res.check(read_bytes(earlier) == kept, "anim_2.tvc is not written over unasked")
    if chooser is None:
        return
    names = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")]
    res.check(any(n.startswith("anim_2") for n in names), f"the dialog proposes the frame's name: {names}")
    chosen = os.path.join(folder, "anim_2_new.tvc")
    focus_dialog_and_type(des, chosen)
    res.check(des.wait(lambda: not des.tabs(), 20) is not None, f"关闭所有 then closes every frame: {des.tabs()}")
    res.check(os.path.exists(chosen) and read_bytes(chosen).startswith(TVC_MAGIC),
              "the frame is written as a design under the name chosen")
    res.check(read_bytes(earlier) == kept, "anim_2.tvc is left byte for byte")

    # 退出 the same: the dialog, and 取消 there keeps the program and the frame.
    open_animation(des, res, gif, 3)
    flip_frame(des, res, "anim_2")
    activate_menu(des, "文件(F)", "退出(X)")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None, "退出 asks about anim_2")
    if prompt is None:
        return
    answer_prompt(des, prompt, "是")
    res.check(file_chooser(des) is not None, "是 at 退出 shows the save dialog")
    escape_dialog(des)
    pause(1)
    res.check(des.process.poll() is None and "anim_2*" in des.tabs(),
              f"取消 in the dialog keeps the program and the frame: {des.tabs()}")
    res.check(read_bytes(earlier) == kept, "anim_2.tvc is still left byte for byte")
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes the frames")
    save_first_frame(des, res, folder)


def frame_colours(path):
    """The colour of each frame of the file, as ImageMagick reads them."""
    out = subprocess.run(["convert", path, "-scale", "1x1!", "-depth", "8", "txt:"], capture_output=True,
                         text=True).stdout
    return [line.split()[2] for line in out.splitlines() if line.startswith("0,0:")]


def save_first_frame(des, res, folder):
    """文件 › 保存 of an animation's first frame over its own file writes the whole animation,
    that frame changed, never one frame in place of them all."""
    gif = animation(os.path.join(folder, "five.gif"), 5)
    before = frame_colours(gif)
    res.check(len(before) == 5, f"the animation has five frames: {before}")
    open_animation(des, res, gif, 5)
    res.check(select_tab(des, "five.gif"), f"the first frame's tab: {des.tabs()}")
    activate_menu(des, "图像(I)", "反相")
    res.check(des.wait(lambda: "five.gif*" in des.tabs(), 20) is not None, f"反相 marks the first frame: {des.tabs()}")
    save_over(des, res, gif)
    res.check(des.wait(lambda: "five" in des.tabs(), 30) is not None, f"the save takes the mark away: {des.tabs()}")
    after = frame_colours(gif)
    res.check(len(after) == 5, f"the file still holds the five frames: {after}")
    res.check(after[1:] == before[1:], f"the other frames are as they were: {before} -> {after}")
    res.check(after[0] != before[0] and after[0].startswith("#2F"), f"the first frame is inverted: {before[0]} -> {after[0]}")
    res.check(close_all(des, "否"), "关闭所有 closes the frames")


def save_over(des, res, path):
    """文件 › 保存 of the shown picture over the file at path, answering the question to replace it."""
    stamp = os.stat(path).st_mtime_ns
    activate_menu(des, "文件(F)", "保存")
    res.check(file_chooser(des) is not None, "保存 asks for the file")
    type_file_name(des, path)

    def replace_button():
        return next((b for d in des.dialogs() for b in des.find(d, role="push button")
                     if b.name.startswith(("替换", "是", "Replace"))), None)

    button = des.wait(replace_button, 10)
    res.check(button is not None, "writing over the file is asked about")
    if button is not None:
        des.click_at(*centre(button))
    res.check(des.wait(lambda: os.stat(path).st_mtime_ns != stamp, 30) is not None, "the answer writes the file")


def answered_prompts(des, answer, timeout=60):
    """Closes all, answering every question; the texts of the questions asked."""
    asked = []
    activate_menu(des, "文件(F)", "关闭所有")
    end = time.time() + scaled(timeout)
    while time.time() < end and des.tabs():
        prompt = save_prompt(des)
        if prompt is not None:
            asked.append(" ".join(prompt_texts(des, prompt)))
            answer_prompt(des, prompt, answer)
            des.wait(lambda: save_prompt(des) is None, 10)
        time.sleep(0.2)
    return asked


def many_frames(des, res, folder):
    """A 60-frame animation: 保存GIF clears the marks of the frames it wrote, and 关闭所有 asks
    once for the frames changed after it; 是 writes each to its own design."""
    gif = animation(os.path.join(folder, "sixty.gif"), 60)
    open_animation(des, res, gif, 60)
    for name in ("sixty_2", "sixty_3"):
        flip_frame(des, res, name)
    maker = des.wait(lambda: [b for b in des.find(des.app, role="push button", name="保存GIF", showing=True)], 10)
    res.check(bool(maker), "the GIF maker is open")
    if not maker:
        return
    # Written over the animation's own file, the frames it wrote lose their marks (written into
    # another file, they would keep them).
    stamp = os.stat(gif).st_mtime_ns
    # The frames' tabs came up over the maker's strip: it is raised, as a window manager keeps
    # a tool window above its owner, and clicked (a modal dialog opened from an accessibility
    # action would hold that action's answer).
    raise_window(des, "制作GIF动画")
    des.click_at(*centre(maker[0]))
    res.check(file_chooser(des) is not None, "保存GIF asks for the file")
    type_file_name(des, gif)
    replace = des.wait(lambda: next((b for d in des.dialogs() for b in des.find(d, role="push button")
                                     if b.name.startswith(("替换", "是", "Replace"))), None), 10)
    res.check(replace is not None, "writing over the animation is asked about")
    if replace is not None:
        des.click_at(*centre(replace))
    res.check(des.wait(lambda: os.stat(gif).st_mtime_ns != stamp and identify_frames(gif) == 60, 60) is not None,
              "保存GIF writes the 60 frames")
    res.check(des.wait(lambda: not modified(des), 20) is not None, f"and their marks go: {[t for t in des.tabs() if t.endswith('*')]}")
    for name in ("sixty_4", "sixty_5"):
        flip_frame(des, res, name)
    asked = answered_prompts(des, "是")
    res.check(len(asked) == 1 and "2" in asked[0], f"关闭所有 asks once for the two changed frames: {asked}")
    res.check(not des.tabs(), f"every frame closes: {len(des.tabs())}")
    for n in (4, 5):
        path = os.path.join(folder, f"sixty_{n}.tvc")
        res.check(os.path.exists(path) and read_bytes(path).startswith(TVC_MAGIC), f"sixty_{n}.tvc is written")
    others = [n for n in os.listdir(folder) if n.endswith(".tvc") and n not in ("sixty_4.tvc", "sixty_5.tvc")]
    res.check(not others, f"no other frame is written: {others}")


def raise_window(des, title):
    for wid in window_ids(des.env):
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                              env=des.env).stdout
        if title in name:
            subprocess.run(["xdotool", "windowraise", wid], env=des.env)
            pause(0.5)


def identify_frames(path):
    out = subprocess.run(["identify", path], capture_output=True, text=True).stdout
    return len(out.splitlines())


def status_read_out_shown(des):
    """Whether the status bar's first pane shows text (dark pixels on its grey)."""
    x, y, w, h = des.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    shot = Shot(des)
    for row in range(y + h - 18, y + h - 4):
        for col in range(x + 4, x + min(w // 2, 500)):
            if max(shot.pixel(col, row)) < 90:
                return True
    return False


def point_at_picture(des):
    box = BOX["picture"]
    subprocess.run(["xdotool", "mousemove", str((box[0] + box[2]) // 2), str((box[1] + box[3]) // 2)], env=des.env)
    subprocess.run(["xdotool", "mousemove_relative", "--", "3", "2"], env=des.env)
    return des.wait(lambda: status_read_out_shown(des), 10) is not None


def tab_close_box(des, name):
    """The centre of the close box beside the tab's title."""
    tab = [t for t in page_tabs(des) if t.name.rstrip("*") == name][0]
    x, y, w, h = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w + 4 + 10, y + h // 2


def close_one(des, res, folder):
    """Ctrl+W, Ctrl+F4 and a tab's close box close one picture, asking about a changed one;
    the status bar keeps nothing of the last picture closed."""
    a = make(os.path.join(folder, "a.png"), "-size", "240x160", "xc:rgb(20,220,220)")
    b = make(os.path.join(folder, "b.png"), "-size", "240x160", "xc:rgb(20,200,20)")
    kept = read_bytes(b)
    open_picture(des, res, a)
    open_picture(des, res, b, GREEN)
    invert(des, folder)
    res.check(des.wait(lambda: "b.png*" in des.tabs(), 10) is not None, f"b.png is changed: {des.tabs()}")
    ask_and_cancel(des, res, "Ctrl+W", lambda: des.key("ctrl+w"))
    des.key("ctrl+F4")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None and any("b.png" in t for t in prompt_texts(des, prompt)),
              "Ctrl+F4 asks about b.png")
    if prompt is not None:
        answer_prompt(des, prompt, "否")
    res.check(des.wait(lambda: des.tabs() == ["a.png"], 10) is not None, f"否 closes b.png alone: {des.tabs()}")
    res.check(read_bytes(b) == kept, "b.png is not written")

    BOX["picture"] = des.wait(lambda: Shot(des).find(CYAN, tolerance=30), 5)
    res.check(BOX["picture"] is not None and point_at_picture(des), "the status bar reads out the pixel pointed at")
    des.click_at(*tab_close_box(des, "a.png"))
    res.check(des.wait(lambda: not des.tabs(), 10) is not None, f"the tab's close box closes a.png: {des.tabs()}")
    res.check(des.wait(lambda: not status_read_out_shown(des), 5) is not None,
              "with no picture left the status bar shows nothing of it")

    open_picture(des, res, a)
    res.check(point_at_picture(des), "the read-out shows again")
    res.check(close_all(des), "关闭所有 closes a.png")
    res.check(des.wait(lambda: not status_read_out_shown(des), 5) is not None,
              "after 关闭所有 the status bar shows nothing of the picture")


def can_redo(des):
    return des.enabled(des.menu_item("编辑(E)", "恢复"))


def shown_colour(des):
    box = BOX["picture"]
    return Shot(des).pixel((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def inverted_to(des, colour):
    activate_menu(des, "图像(I)", "反相")
    return des.wait(lambda: all(abs(a - b) < 30 for a, b in zip(shown_colour(des), colour)), 20) is not None


def menu_step(des, item, enabled_after):
    """撤消 or 恢复 from the menu; true once the other command's state shows it ran."""
    activate_menu(des, "编辑(E)", item)
    other = can_redo if item == "撤消" else can_undo
    return des.wait(lambda: other(des) == enabled_after or None, 10) is not None


def undo_marks(des, res):
    """The mark follows the ring: it goes when 撤消 reaches the picture as opened, 恢复 brings it."""
    red = (235, 35, 35)
    res.check(inverted_to(des, red), "反相 runs")
    res.check(des.wait(lambda: modified(des), 10) is not None, f"反相 marks the tab: {des.tabs()}")
    res.check(menu_step(des, "撤消", True), "撤消 runs")
    res.check(des.wait(lambda: not modified(des), 10) is not None,
              f"撤消 back to the opened picture takes the * away: {des.tabs()}")
    res.check(menu_step(des, "恢复", True), "恢复 runs")
    res.check(des.wait(lambda: modified(des), 10) is not None, f"恢复 brings the * back: {des.tabs()}")
    res.check(inverted_to(des, CYAN), "反相 again runs")
    res.check(menu_step(des, "撤消", True), "撤消 runs")
    pause(0.5)
    res.check(modified(des), f"one 反相 of two undone: the tab keeps its *: {des.tabs()}")
    res.check(menu_step(des, "撤消", True), "撤消 runs")
    res.check(des.wait(lambda: not modified(des), 10) is not None,
              f"the second 撤消 reaches the opened picture: no *: {des.tabs()}")
    res.check(not can_undo(des), "and nothing is left to undo")


def untouched_ok(des, res, item, title, restore=None):
    """Opens the dialog, moves its first slider when it has a 还原图像 to press, and ends with 确定."""
    activate_menu(des, "图像(I)", item)
    dialog = des.wait(lambda: next((w for w in des.dialogs() if w.name == title), None), 10)
    res.check(dialog is not None, f"{item} shows {title}")
    if dialog is None:
        return
    if restore:
        slider = min(des.find(dialog, role="slider"), key=lambda n: n.queryComponent().getExtents(0)[1])
        x, y, w, h = slider.queryComponent().getExtents(0)
        before = Shot(des)
        des.click_at(x + w * 4 // 5, y + h // 2)
        res.check(des.wait(lambda: Shot(des).rgb != before.rgb, 10) is not None, f"{title}: the slider previews")
        des.click(des.find(dialog, role="push button", name=restore)[0])
        pause(0.5)
    des.click(des.find(dialog, role="push button", name="确定")[0])
    res.check(closed(des, title), f"{title}: 确定 closes it")
    pause(0.5)
    res.check(not modified(des), f"{title}: 确定 with nothing changed leaves no *: {des.tabs()}")
    res.check(not can_undo(des), f"{title}: 确定 with nothing changed leaves no step")


def marking(des, res, folder):
    picture = make(os.path.join(folder, "cyan.png"), "-size", "240x160", "xc:rgb(20,220,220)")
    open_picture(des, res, picture)
    res.check(not modified(des), f"the opened picture is not marked: {des.tabs()}")
    undo_marks(des, res)
    untouched_ok(des, res, "色阶调整", "色阶调整")
    untouched_ok(des, res, "色彩调整...", "色彩调整", restore="还原图像")


def size_of(path):
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout


def opaque(path):
    """Whether every pixel of the file is opaque."""
    out = subprocess.run(["convert", path, "-alpha", "extract", "-format", "%[fx:minima.r]", "info:"],
                         capture_output=True, text=True).stdout.strip()
    return out in ("1", "")


def whole(des, folder, name):
    """The picture as copied, when it is the opened size and opaque; else None (the copy's size
    and opacity are kept in SEEN for the report)."""
    path = copied(des, os.path.join(folder, name + ".png"))
    SEEN["last"] = f"{size_of(path)} opaque {opaque(path)}" if path else "nothing copied"
    return path if path and size_of(path) == "1200x900" and opaque(path) else None


SEEN = {}


def focus_kept(des, res, then):
    """柔焦 opened, its preview made, 确定 pressed and then() at once (within a few ms, as both go
    through the accessibility bus back to back)."""
    dialog = open_effect(des, res, "柔焦")
    if dialog is None:
        return False
    # The reduced preview is made meanwhile: it shows as the view changes under the dialog.
    shown = Shot(des).rgb
    des.wait(lambda: Shot(des).rgb != shown, 10, 0.3)
    pause(0.5)
    ok = des.find(dialog, role="push button", name="确定")[0]
    des.click(ok)
    then()
    return True


def quick(des, res, folder):
    picture = os.path.join(folder, "noise.png")
    make_picture(picture)
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, picture)
    res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("noise.png")], 15) is not None, "the picture opens")
    pause(1)
    original = whole(des, folder, "original")
    res.check(original is not None, "the opened picture is copied whole")
    # The slow way gives what 柔焦 with its settings makes of this picture.
    focus_kept(des, res, lambda: None)
    focused = des.wait(lambda: (lambda p: p if p and not same(p, original) else None)(whole(des, folder, "focused")),
                       60)
    res.check(focused is not None,
              f"a slow 柔焦 确定 changes the picture, which stays whole and opaque: {SEEN.get('last')}")
    if focused is None:
        return
    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: same(whole(des, folder, "undone"), original), 10) is not None,
              "撤消 gives the opened picture")

    # 确定 the moment the dialog shows, before its reduced preview is made: the same 柔焦.
    dialog = open_effect(des, res, "柔焦")
    if dialog is None:
        return
    des.click(des.find(dialog, role="push button", name="确定")[0])
    res.check(closed(des, "柔焦"), "柔焦: 确定 at once closes it")
    res.check(des.wait(lambda: same(whole(des, folder, "at-once"), focused), 60) is not None,
              f"柔焦 确定 before its preview shows keeps the same 柔焦, whole: {SEEN.get('last')}")
    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: same(whole(des, folder, "at-once-undone"), original), 10) is not None,
              "and 撤消 gives the opened picture")

    # Found before 确定: looking for them then would take longer than a person's next click.
    skin = des.wait(lambda: adjust_button(des, "柔肤"), 10)
    retouch = des.wait(lambda: adjust_button(des, "美肤"), 10)
    for name, then in (("柔肤", lambda: des.click(skin)), ("美肤", lambda: des.click(retouch))):
        if not focus_kept(des, res, then):
            return
        dialog = des.wait(lambda: next((w for w in des.dialogs() if w.name == name and showing_dialog(w)), None), 15)
        res.check(dialog is not None, f"{name} opens at once after 柔焦's 确定")
        if dialog is not None:
            pause(1.0)
            des.click(des.find(dialog, role="push button", name="取消")[0])
            res.check(closed(des, name), f"{name}: 取消 closes it")
        pause(1.0)
        res.check(same(whole(des, folder, name), focused),
                  f"柔焦 确定, {name} at once, 取消: the picture is the kept 柔焦, whole and opaque: {SEEN['last']}")
        activate_menu(des, "编辑(E)", "撤消")
        res.check(des.wait(lambda: same(whole(des, folder, name + "-undone"), original), 10) is not None,
                  f"{name}: 撤消 then gives the opened picture")

    undo = des.menu_item("编辑(E)", "撤消")
    focus_kept(des, res, lambda: (pause(0.1), des.click(undo)))
    pause(1.0)
    if can_redo(des):
        activate_menu(des, "编辑(E)", "恢复")
    res.check(des.wait(lambda: same(whole(des, folder, "redone"), focused), 10) is not None,
              "撤消 0.1 s after 确定, then 恢复: the kept 柔焦, whole")
    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: same(whole(des, folder, "redone-undone"), original), 10) is not None,
              "and 撤消 gives the opened picture")

    # 撤消 while the preview shows takes the preview back: the dialog goes with it.
    dialog = open_effect(des, res, "柔焦")
    if dialog is None:
        return
    pause(1.5)
    des.click(undo)
    res.check(closed(des, "柔焦"), "撤消 while 柔焦 previews ends 柔焦")
    res.check(same(whole(des, folder, "preview-undone"), original), "and leaves the opened picture, whole")
    res.check(not can_undo(des) and not modified(des), f"with nothing to undo, and no *: {des.tabs()}")
    # The ring is as 柔焦 found it: 恢复 brings back the 柔焦 kept before, whole, not a preview.
    res.check(can_redo(des), "恢复 still has the 柔焦 kept before")
    activate_menu(des, "编辑(E)", "恢复")
    res.check(des.wait(lambda: same(whole(des, folder, "preview-redone"), focused), 10) is not None,
              f"恢复 brings the kept 柔焦, whole: {SEEN.get('last')}")


def slider_at(fraction):
    """Moves the dialog's top slider to the fraction of its length."""
    def act(des, dialog):
        slider = min(des.find(dialog, role="slider"), key=lambda n: n.queryComponent().getExtents(0)[1])
        click_node(des, slider, fraction)
        pause(1.0)
    return act


def sizes(width, height):
    def act(des, dialog):
        # The edits are the factor's, the width's and the height's, in that order.
        for edit, value in zip(des.find(dialog, role="text")[1:3], (width, height)):
            edit.queryEditableText().setTextContents(value)
    return act


def turned_whole(angle):
    """The angle typed, 保持原有大小 cleared: the turned frame's whole box is kept."""
    def act(des, dialog):
        des.find(dialog, role="text")[0].queryEditableText().setTextContents(angle)
        keep = des.find(dialog, role="check box", name="保持原有大小")[0]
        if des.checked(keep):
            des.click_at(*centre(keep))
        des.wait(lambda: not des.checked(keep), 5)
    return act


# The 图像 dialogs on a 160x120 frame, each with what a person does in it before 确定, the size
# the frame then has, and whether its disc keeps its colour (and so can be measured).
FRAME_DIALOGS = [
    ("色彩调整...", "色彩调整", slider_at(0.8), (160, 120), False),
    ("色阶调整", "色阶调整", slider_at(0.75), (160, 120), False),
    ("调整大小...", "调整大小", sizes("80", "60"), (80, 60), True),
    # 160x120 turned by 30 degrees: 160 cos 30 + 120 sin 30 by 160 sin 30 + 120 cos 30.
    ("旋转...", "旋转图像", turned_whole("30"), (199, 184), True),
]


def wide_runs_box(shot, colour, length, tolerance=30):
    """The box of the runs of the colour at least length pixels long: the frame in the view, not
    its thumbnail in the strip."""
    xs, ys = [], []
    for y in range(0, shot.height, 2):
        run = 0
        for x in range(shot.width):
            i = (y * shot.width + x) * 3
            run = run + 1 if all(abs(shot.rgb[i + k] - colour[k]) <= tolerance for k in range(3)) else 0
            if run >= length:
                xs += [x - run + 1, x]
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def frame_dialogs(des, res, folder):
    """Each of 图像's dialogs on a frame of an opened GIF (its pixels live in a layer; the picture
    itself has none): 确定 changes what the frame shows and marks its tab, 编辑 › 复制 gives the
    frame at its new size with its disc round, and 撤消 brings the frame back and takes the mark
    away."""
    gif = disc_animation(os.path.join(folder, "frames.gif"), 160, 120)
    original = os.path.join(folder, "frame0.png")
    subprocess.run(["convert", gif + "[0]", "+repage", original], check=True)
    ground, disc = DISCS[0]
    open_animation(des, res, gif, 2)
    name = des.tabs()[0].rstrip("*")
    res.check(select_tab(des, name), f"the first frame's tab is there: {des.tabs()}")
    found = des.wait(lambda: wide_runs_box(Shot(des), ground, 100), 10)
    res.check(found is not None, "the first frame shows")
    # Inside the frame's edge, where the marks of a selected layer are drawn: a smaller or
    # turned frame shows there too.
    box = (found[0] + 8, found[1] + 8, found[2] - 8, found[3] - 8)
    for item, title, act, size, shaped in FRAME_DIALOGS:
        before = region(Shot(des), box)
        activate_menu(des, "图像(I)", item)
        dialog = shown_dialog(des, title)
        res.check(dialog is not None, f"{item} shows {title}")
        act(des, dialog)
        des.click(des.find(dialog, role="push button", name="确定")[0])
        res.check(closed(des, title), f"{title}: 确定 closes it")
        res.check(des.wait(lambda: region(Shot(des), box) != before, 20) is not None,
                  f"{title}: 确定 changes the frame shown")
        res.check(des.wait(lambda: name + "*" in des.tabs(), 10) is not None, f"{title} marks the tab: {des.tabs()}")
        changed = copied(des, os.path.join(folder, f"{title}.png"))
        got = picture_size(changed) if changed else None
        res.check(got is not None and abs(got[0] - size[0]) <= 1 and abs(got[1] - size[1]) <= 1,
                  f"{title}: 复制 gives the frame at {size}: {got}")
        if shaped and changed:
            ok, disc_size = round_disc(changed, disc)
            res.check(ok, f"{title}: the frame's disc stays round: {disc_size}")
        activate_menu(des, "编辑(E)", "撤消")
        res.check(des.wait(lambda: region(Shot(des), box) == before, 20) is not None,
                  f"{title}: 撤消 shows the frame as before: {changed_area(region(Shot(des), box), before, box)} "
                  f"of {box}")
        res.check(des.wait(lambda: name in des.tabs(), 10) is not None, f"{title}: 撤消 takes the mark away: {des.tabs()}")
        res.check(same(copied(des, os.path.join(folder, f"{title} undone.png")), original, "3%"),
                  f"{title}: 撤消 gives back the frame as the file holds it")


def showing_dialog(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


PARTS = {"ask": asking, "undo": undo_each_step, "cancel": cancelling, "mark": marking, "quick": quick,
         "frames": frame_saves, "many_frames": many_frames, "close_one": close_one,
         "frame_dialogs": frame_dialogs}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-keepwork-")
    return run_designer(bin_dir, lambda des, res: PARTS[part](des, res, folder))


if __name__ == "__main__":
    sys.exit(main())
