"""Frames and pages written back into their own file, through the real designer, each file read
back by ImageMagick: after 保存GIF or 文件 › 保存 of an animation over its own file, 撤消 on a
written frame marks it again and closing asks ("undo"); 保存GIF keeps the mark of a photo of the
strip ("strip"); 保存GIF while a frame's picture is still being read writes no short animation
and says which frame ("reading"); 文件 › 保存 of one page of a 3-page TIFF over its file keeps
every page, the changed ones changed ("tiff"); a palette logo cut out and saved by 文件 › 保存 as
PNG keeps its alpha, also when its background was made a layer first ("cutout_png",
"cutout_layer_png"); 文件 › 保存 of one picture of a 3-picture ICO or MNG over its file asks before
the others go, and 否 keeps the file ("ico", "mng"); 关闭所有 and 退出 ask about every changed
picture before any closes, so 取消 keeps every tab, an animation's unchanged frames and a picture
answered 否 (still marked) among them ("cancel_keeps").

written_frames_test.py BIN_DIR undo|strip|reading|tiff|cutout_png|cutout_layer_png|ico|mng|cancel_keeps
(under dbus-run-session)"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (Shot, activate_menu, centre, close_all, focus_dialog_and_type, run_designer,  # noqa: E402
                              save_prompt)
from dialogs_test import type_file_name  # noqa: E402
from keep_work_test import (animation, answer_prompt, file_chooser, frame_colours, make, open_animation,  # noqa: E402
                            open_picture, raise_window, select_tab)


def marked(des):
    return [t for t in des.tabs() if t.endswith("*")]


def change(des, res, name, item="反相"):
    res.check(select_tab(des, name), f"the tab {name} is there: {des.tabs()}")
    activate_menu(des, "图像(I)", item)
    res.check(des.wait(lambda: name + "*" in des.tabs(), 20) is not None, f"{item} marks {name}: {des.tabs()}")


def replace_button(des):
    return next((b for d in des.dialogs() for b in des.find(d, role="push button")
                 if b.name.startswith(("替换", "是", "Replace"))), None)


def write_over(des, res, path, stamp):
    """Types the path into the shown file chooser and answers 替换; waits for the file."""
    res.check(file_chooser(des) is not None, "the file is asked for")
    type_file_name(des, path)
    button = des.wait(lambda: replace_button(des), 10)
    res.check(button is not None, "writing over the file is asked about")
    des.click_at(*centre(button))
    res.check(des.wait(lambda: os.stat(path).st_mtime_ns != stamp and not marked(des), 30) is not None,
              f"the file is written and every tab loses its mark: {des.tabs()}")


def save_gif_button(des):
    found = des.wait(lambda: [b for b in des.find(des.app, role="push button", name="保存GIF", showing=True)], 15)
    return found[0] if found else None


def click_save_gif(des, res):
    button = save_gif_button(des)
    res.check(button is not None, "the GIF maker is open")
    raise_window(des, "制作GIF动画")
    des.click_at(*centre(button))


def undo_asks_again(des, res, name, gif):
    """撤消 on a written frame takes it back to the opened state, which is not the file's."""
    written = frame_colours(gif)
    res.check(select_tab(des, name), f"the tab {name}: {des.tabs()}")
    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: name + "*" in des.tabs(), 10) is not None,
              f"撤消 of a change the file holds marks {name}: {des.tabs()}")
    activate_menu(des, "文件(F)", "关闭所有")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None, "关闭所有 asks about the frame taken back")
    answer_prompt(des, prompt, "取消")
    res.check(des.wait(lambda: save_prompt(des) is None, 10) is not None and name + "*" in des.tabs(),
              f"取消 keeps the frames: {des.tabs()}")
    res.check(frame_colours(gif) == written, "the file is as written")
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes the frames")


def undo_after_written(des, res, folder):
    gif = animation(os.path.join(folder, "anim.gif"), 3)
    before = frame_colours(gif)
    # 保存GIF typed over the animation's own file.
    open_animation(des, res, gif, 3)
    change(des, res, "anim_2")
    click_save_gif(des, res)
    write_over(des, res, gif, os.stat(gif).st_mtime_ns)
    after = frame_colours(gif)
    res.check(len(after) == 3 and after[0] == before[0] and after[2] == before[2] and after[1] != before[1],
              f"the file holds frame 2 inverted: {before} -> {after}")
    undo_asks_again(des, res, "anim_2", gif)

    # 文件 › 保存 of the first frame over the file writes frame 2 as shown too.
    gif = animation(os.path.join(folder, "again.gif"), 3)
    open_animation(des, res, gif, 3)
    change(des, res, "again_2")
    change(des, res, "again.gif")
    activate_menu(des, "文件(F)", "保存")
    write_over(des, res, gif, os.stat(gif).st_mtime_ns)
    after = frame_colours(gif)
    res.check(len(after) == 3 and after[2] == before[2] and after[0] != before[0] and after[1] != before[1],
              f"the file holds frames 1 and 2 inverted: {before} -> {after}")
    undo_asks_again(des, res, "again_2", gif)


def strip_keeps_photo_mark(des, res, folder):
    a = make(os.path.join(folder, "a.png"), "-size", "60x40", "xc:rgb(20,220,220)")
    b = make(os.path.join(folder, "b.png"), "-size", "60x40", "xc:rgb(220,200,20)")
    original = subprocess.run(["md5sum", a], capture_output=True, text=True).stdout.split()[0]
    open_picture(des, res, a)
    open_picture(des, res, b, colour=(220, 200, 20))
    change(des, res, "a.png")
    activate_menu(des, "文件(F)", "制作GIF动画")
    click_save_gif(des, res)
    out = os.path.join(folder, "strip.gif")
    res.check(file_chooser(des) is not None, "保存GIF asks for the file")
    type_file_name(des, out)
    res.check(des.wait(lambda: os.path.exists(out) and len(frame_colours(out)) == 2, 30) is not None,
              "保存GIF writes both pictures")
    res.check(des.wait(lambda: "a.png*" in des.tabs(), 5) is not None and "a.png*" in des.tabs(),
              f"the photo keeps its mark: {des.tabs()}")
    activate_menu(des, "文件(F)", "退出(X)")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None, "退出 asks about the photo")
    answer_prompt(des, prompt, "取消")
    res.check(des.wait(lambda: save_prompt(des) is None, 10) is not None and des.process.poll() is None,
              "取消 keeps the program")
    res.check(subprocess.run(["md5sum", a], capture_output=True, text=True).stdout.split()[0] == original,
              "a.png on disk is untouched")
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes the pictures")


def message_text(des):
    for dialog in des.dialogs():
        texts = [n.name for n in des.find(dialog, role="label") if n.name]
        if any("读入" in t for t in texts):
            return dialog, " ".join(texts)
    return None


class HeldReading:
    """Holds the decoder process that reads a JPEG 2000 for the designer (stopped as soon as it
    starts) until let go: the picture stays "being read" for as long as the test needs."""

    def __init__(self, des):
        self.designer = des.process.pid
        self.held = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def decoders(self):
        """The designer's reader processes, from the kernel's lists of each thread's children
        (a look every few milliseconds costs next to nothing, where a pgrep started a process)."""
        found = []
        try:
            threads = os.listdir(f"/proc/{self.designer}/task")
        except OSError:
            return found
        for thread in threads:
            try:
                with open(f"/proc/{self.designer}/task/{thread}/children") as f:
                    children = f.read().split()
            except OSError:
                continue
            for child in children:
                try:
                    with open(f"/proc/{child}/comm") as f:
                        if f.read().strip() == "tesvan-decode":
                            found.append(int(child))
                except OSError:
                    pass
        return found

    def watch(self):
        while not self.stop.is_set() and not self.held:
            for pid in self.decoders():
                os.kill(pid, signal.SIGSTOP)
                self.held.append(pid)
            time.sleep(0.01)

    def let_go(self):
        self.stop.set()
        self.thread.join()
        for pid in self.held:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self.held = []


def save_while_reading(des, res, folder):
    a = make(os.path.join(folder, "a.png"), "-size", "60x40", "xc:rgb(20,220,220)")
    c = make(os.path.join(folder, "c.png"), "-size", "60x40", "xc:rgb(220,200,20)")
    big = make(os.path.join(folder, "big.jp2"), "-size", "900x600", "xc:gray", "+noise", "Random")
    open_picture(des, res, a)
    open_picture(des, res, c, colour=(220, 200, 20))
    activate_menu(des, "文件(F)", "制作GIF动画")
    res.check(save_gif_button(des) is not None, "the GIF maker is open")
    held = HeldReading(des)
    try:
        read_while_held(des, res, folder, big, held)
    finally:
        held.let_go()


def read_while_held(des, res, folder, big, held):
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, big)
    res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("big")], 30) is not None,
              f"the big picture's tab shows: {des.tabs()}")
    res.check(des.wait(lambda: held.held, 30) is not None, "the picture is being read")
    out = os.path.join(folder, "three.gif")
    click_save_gif(des, res)
    res.check(file_chooser(des) is not None, "保存GIF asks for the file")
    type_file_name(des, out, settle=False)
    said = des.wait(lambda: message_text(des) or os.path.exists(out), 60)
    written = frame_colours(out) if os.path.exists(out) else None
    res.check(isinstance(said, tuple), f"保存GIF says it waits for the frame being read, writing nothing: {written}")
    dialog, text = said
    res.check("第 3 帧" in text and "big" in text, f"the message names the frame being read: {text}")
    des.click_at(*centre(des.find(dialog, role="push button")[0]))
    res.check(des.wait(lambda: message_text(des) is None, 10) is not None, "the message closes")
    res.check(not os.path.exists(out), "no short animation is written")
    held.let_go()
    res.check(des.wait(lambda: des.enabled(des.menu_item("文件(F)", "保存")), 60) is not None, "the picture is read")
    click_save_gif(des, res)
    res.check(file_chooser(des) is not None, "保存GIF asks for the file again")
    type_file_name(des, out)
    res.check(des.wait(lambda: os.path.exists(out) and len(frame_colours(out)) == 3, 60) is not None,
              f"the GIF holds the strip's 3 frames: {frame_colours(out) if os.path.exists(out) else None}")


def page_colours(path):
    """Each page's top-left and bottom-left colour, as ImageMagick reads them."""
    out = subprocess.run(["convert", path, "-depth", "8", "txt:"], capture_output=True, text=True).stdout
    pages, last = [], None
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        xy = line.split(":")[0]
        if xy == "0,0":
            last = [line.split()[2]]
            pages.append(last)
        elif xy == "0,31" and last is not None:
            last.append(line.split()[2])
    return [tuple(p) for p in pages]


def tiff_pages(des, res, folder):
    tif = os.path.join(folder, "pages3.tif")
    make(tif, "-size", "48x32", "gradient:red-blue", "-size", "48x32", "gradient:lime-black",
         "-size", "48x32", "gradient:yellow-cyan")
    before = page_colours(tif)
    res.check(len(before) == 3, f"the TIFF has three pages: {before}")
    open_animation(des, res, tif, 3)
    change(des, res, "pages3_2", "垂直翻转")
    change(des, res, "pages3.tif", "垂直翻转")
    activate_menu(des, "文件(F)", "保存")
    write_over(des, res, tif, os.stat(tif).st_mtime_ns)
    after = page_colours(tif)
    flipped = [p[::-1] for p in before]
    res.check(after == [flipped[0], flipped[1], before[2]],
              f"the file keeps its three pages, 1 and 2 flipped: {before} -> {after}")
    res.check(close_all(des, "否"), "关闭所有 closes the pages")


def drop_question(des):
    """The question whether the file's other pictures may go, with its texts."""
    for dialog in des.dialogs():
        texts = " ".join(n.name for n in des.find(dialog, role="label") if n.name)
        if "张图片" in texts and any(b.name.startswith("否") for b in des.find(dialog, role="push button")):
            return dialog
    return None


def md5(path):
    return subprocess.run(["md5sum", path], capture_output=True, text=True).stdout.split()[0]


def one_picture_kept(des, res, folder, extension):
    """文件 › 保存 of the first page of a 3-picture file whose format holds one picture in our
    writing: asked before the other two go; 否 leaves the file as it was and the page marked, 是
    writes the changed page."""
    path = os.path.join(folder, "three." + extension)
    make(path, "-size", "48x32", "gradient:red-blue", "-size", "48x32", "gradient:lime-black",
         "-size", "48x32", "gradient:yellow-cyan")
    before, original = page_colours(path), md5(path)
    res.check(len(before) == 3, f"the file holds three pictures: {before}")
    open_animation(des, res, path, 3)
    first = os.path.basename(path)
    change(des, res, first, "垂直翻转")
    for answer in ("否", "是"):
        activate_menu(des, "文件(F)", "保存")
        res.check(file_chooser(des) is not None, "the file is asked for")
        type_file_name(des, path)
        button = des.wait(lambda: replace_button(des), 10)
        res.check(button is not None, "writing over the file is asked about")
        des.click_at(*centre(button))
        question = des.wait(lambda: drop_question(des), 15)
        res.check(question is not None, f"the loss of the other pictures is asked about: {[d.name for d in des.dialogs()]}")
        answer_prompt(des, question, answer)
        res.check(des.wait(lambda: drop_question(des) is None, 10) is not None, "the question closes")
        if answer == "否":
            res.check(des.wait(lambda: first + "*" in des.tabs() and not des.dialogs(), 10) is not None,
                      f"否 keeps the page marked: {des.tabs()}")
            res.check(md5(path) == original, "否 leaves the file as it was")
    res.check(des.wait(lambda: md5(path) != original and not [t for t in des.tabs() if t.startswith("three.")
                                                               and t.endswith("*")], 20) is not None,
              f"是 writes the page: {des.tabs()}")
    after = page_colours(path)
    res.check(after[:1] == [before[0][::-1]], f"the file holds the page flipped: {before} -> {after}")
    res.check(close_all(des, "否"), "关闭所有 closes the pages")


def cut_logo_as_png(des, res, folder, layer=False):
    """A four-colour logo cut out in the editor and saved by 文件 › 保存 as PNG keeps its new
    transparency: the ground see-through, the logo opaque. With `layer`, the background was made
    a layer first (背景转换为图层), so the cut is a layer over a picture without pixels."""
    from cutout_test import GREEN, RED, editor_window, extents, find_in, open_editor, rgba
    logo = os.path.join(folder, "logo.png")
    subprocess.run(["convert", "-size", "200x150", "xc:#00c000", "-fill", "#c02020", "-draw", "rectangle 50,40 149,109",
                    "-fill", "#2040d0", "-draw", "rectangle 60,50 69,59", "-define", "png:color-type=3",
                    "PNG8:" + logo], check=True)
    open_picture(des, res, logo, colour=GREEN)
    if layer:
        editor = open_editor(des, res)
    else:
        activate_menu(des, "编辑(E)", "编辑(抠图)")
        editor = des.wait(lambda: editor_window(des), 15)
        res.check(editor is not None, "编辑(抠图) opens the cut-out editor")
    ex, ey, ew, eh = extents(editor)
    canvas = (ex, ey, ew - 260, eh)
    green = des.wait(lambda: find_in(Shot(des), GREEN, canvas, step=4), 15)
    res.check(green is not None, "the editor shows the logo")
    des.click_at(green[0] + 5, green[1] + 5)
    res.check(des.wait(lambda: find_in(Shot(des), GREEN, canvas, 20) is None, 15) is not None,
              "a click keys the ground out")
    save = [b for b in des.find(editor_window(des), role="push button") if b.name == "保 存"]
    des.click_at(*centre(save[0]))
    res.check(des.wait(lambda: editor_window(des) is None and "logo.png*" in des.tabs(), 15) is not None,
              f"保 存 puts the cut into the picture: {des.tabs()}")
    out = os.path.join(folder, "x.png")
    activate_menu(des, "文件(F)", "保存")
    res.check(file_chooser(des) is not None, "文件 › 保存 asks for the file")
    type_file_name(des, out)
    res.check(des.wait(lambda: os.path.exists(out) and "x" in des.tabs(), 20) is not None,
              f"the PNG is written: {des.tabs()} {[d.name for d in des.dialogs()]}")
    w, h, data = rgba(out)

    def at(x, y):
        i = (y * w + x) * 4
        return tuple(data[i:i + 4])

    res.check((w, h) == (200, 150), f"the whole picture: {w}x{h}")
    res.check(at(5, 5)[3] == 0 and at(190, 140)[3] == 0, f"the ground is see-through: {at(5, 5)} {at(190, 140)}")
    res.check(at(100, 90) == RED + (255,) and at(65, 55) == (32, 64, 208, 255),
              f"the logo is opaque in its colours: {at(100, 90)} {at(65, 55)}")


def prompt_names(des, prompt):
    return " ".join(n.name for n in des.find(prompt, role="label") if n.name)


def cancel_keeps_every_tab(des, res, folder):
    gif = animation(os.path.join(folder, "anim.gif"), 3)
    open_animation(des, res, gif, 3)
    change(des, res, "anim_3")
    frames = sorted(des.tabs())
    activate_menu(des, "文件(F)", "关闭所有")
    prompt = des.wait(lambda: save_prompt(des), 10)
    res.check(prompt is not None, "关闭所有 asks about the changed frame")
    res.check(sorted(des.tabs()) == frames, f"no frame closed before the question: {des.tabs()}")
    answer_prompt(des, prompt, "取消")
    res.check(des.wait(lambda: save_prompt(des) is None, 10) is not None and sorted(des.tabs()) == frames,
              f"取消 keeps every frame: {des.tabs()}")

    a = make(os.path.join(folder, "a.png"), "-size", "60x40", "xc:rgb(20,220,220)")
    b = make(os.path.join(folder, "b.png"), "-size", "60x40", "xc:rgb(220,200,20)")
    open_picture(des, res, a)
    open_picture(des, res, b, colour=(220, 200, 20))
    change(des, res, "a.png")
    change(des, res, "b.png")
    tabs = sorted(des.tabs())
    for command in ("关闭所有", "退出(X)"):
        activate_menu(des, "文件(F)", command)
        first = des.wait(lambda: save_prompt(des), 10)
        res.check(first is not None, f"{command} asks")
        asked = prompt_names(des, first)
        answer_prompt(des, first, "否")
        second = des.wait(lambda: (lambda p: p if p is not None and prompt_names(des, p) != asked else None)(
            save_prompt(des)), 10)
        res.check(second is not None, f"{command} asks about the next changed picture after 否 ({asked})")
        answer_prompt(des, second, "取消")
        res.check(des.wait(lambda: save_prompt(des) is None, 10) is not None and des.process.poll() is None,
                  f"取消 after {command} keeps the program")
        res.check(sorted(des.tabs()) == tabs, f"取消 after {command} keeps every tab and mark: {des.tabs()}")
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes them all")


PARTS = {"undo": undo_after_written, "strip": strip_keeps_photo_mark, "reading": save_while_reading,
         "tiff": tiff_pages, "cutout_png": cut_logo_as_png,
         "cutout_layer_png": lambda des, res, folder: cut_logo_as_png(des, res, folder, layer=True),
         "ico": lambda des, res, folder: one_picture_kept(des, res, folder, "ico"),
         "mng": lambda des, res, folder: one_picture_kept(des, res, folder, "mng"),
         "cancel_keeps": cancel_keeps_every_tab}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-written-")
    return run_designer(bin_dir, lambda des, res: PARTS[part](des, res, folder))


if __name__ == "__main__":
    sys.exit(main())
