"""Batch work reached as a person reaches it: 批量生成缩略图 converts a folder tree of 50
pictures into a mirrored tree of thumbnails (checked by ImageMagick's identify) and lists the
picture it could not read; a second 开始 while a walk runs follows it, the designer answering
meanwhile; the GIF maker's 全部输出 saves every open picture under one numbered name, asking for
the JPEG options once, and 全部加相框 puts the default frame on every open picture, each saved again
and compared with the frame file's pieces drawn on it by ImageMagick."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layered_file  # noqa: E402
from answering_test import answered_in_phases  # noqa: E402
from designer_session import (deadline, pause, Designer, Display, Results, Shot, activate_menu, centre,  # noqa: E402
                              focus_dialog_and_type, make_picture, quit_designer, showing)


def identify(path):
    out = subprocess.run(["identify", "-format", "%w %h %m\n", path], capture_output=True, text=True)
    return out.stdout.split("\n")[0] if out.returncode == 0 else None


def window_named(des, name, timeout=10):
    return des.wait(lambda: next((w for w in des.windows() if w is not None and w.name == name and showing(w)), None),
                    timeout)


def all_windows_find(des, role, name, dialogs_only=False):
    """The first shown node of the role and name in the program's windows; None also when the
    tree changed under the walk."""
    try:
        for w in (des.dialogs() if dialogs_only else des.windows()):
            if w is None:
                continue
            found = des.find(w, role=role, name=name, showing=True)
            if found:
                return found[0]
    except Exception:
        pass
    return None


def batch_conversion(des, res, work):
    images = os.path.join(work, "图像 tree")
    out = os.path.join(work, "out")
    os.makedirs(os.path.join(images, "sub"))
    os.makedirs(out)
    make_picture(os.path.join(images, "a.png"), "gradient:red-blue", "400x200")
    make_picture(os.path.join(images, "sub", "b.png"), "xc:#20a020", "40x20")
    make_picture(os.path.join(images, "sub", "-c 中文 x.png"), "xc:#2020a0", "120x60")
    make_picture(os.path.join(images, "skip.jpeg"), "xc:#808080", "400x200")
    with open(os.path.join(images, "坏.jpg"), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0 this is no picture" * 10)
    # A photo cut short: its first 5,000 bytes, as a download that stopped leaves it.
    whole = make_picture(os.path.join(work, "whole.jpg"), "plasma:fractal", "600x400")
    with open(whole, "rb") as f, open(os.path.join(images, "cut short.jpg"), "wb") as cut:
        cut.write(f.read(5000))
    # A GIF cut inside its picture's data: the batch reads what it can and must say so.
    gif = make_picture(os.path.join(work, "whole.gif"), "plasma:fractal", "300x200")
    with open(gif, "rb") as f, open(os.path.join(images, "cut short.gif"), "wb") as cut:
        cut.write(f.read(os.path.getsize(gif) // 2))
    expected = {"a.jpg": "80 40 JPEG", os.path.join("sub", "b.jpg"): "80 40 JPEG",
                os.path.join("sub", "-c 中文 x.jpg"): "80 40 JPEG"}
    # A tree of 50 pictures in all (the broken one among them), three levels deep.
    seed = make_picture(os.path.join(work, "seed.png"), "gradient:yellow-green", "300x150")
    for i in range(46):
        sub = ("", "sub", os.path.join("sub", "深 层"))[i % 3]
        os.makedirs(os.path.join(images, sub), exist_ok=True)
        shutil.copyfile(seed, os.path.join(images, sub, f"p{i:02d}.png"))
        expected[os.path.join(sub, f"p{i:02d}.jpg")] = "80 40 JPEG"

    res.check(activate_menu(des, "文件(F)", "批量生成缩略图"), "批量生成缩略图 is enabled")
    dialog = window_named(des, "TVC格式转换工具(批量)")
    res.check(dialog is not None, "批量生成缩略图 shows the conversion window")
    if dialog is None:
        return
    entries = des.find(dialog, role="text")
    res.check(len(entries) >= 4, f"the window has its folder and size fields ({len(entries)})")
    if len(entries) < 4:
        return
    entries[0].queryEditableText().setTextContents(images)
    entries[1].queryEditableText().setTextContents(out)
    thumbs = des.find(dialog, role="check box", name="生成缩略图")
    res.check(bool(thumbs), "the thumbnail switch is there")
    des.click_at(*centre(thumbs[0]))
    des.wait(lambda: des.checked(thumbs[0]), 3)
    start = des.find(dialog, role="push button", name="开始")
    des.click_at(*centre(start[0]))
    done = des.wait(lambda: des.find(dialog, role="label", name="转换完成!"), 20)
    res.check(bool(done), "the walk ends with 转换完成!")
    for name, what in expected.items():
        got = identify(os.path.join(out, name))
        res.check(got == what, f"{name} is a thumbnail of 80x40: {got}")
    made = files_in(out)
    res.check(made == sorted(expected), f"only the pictures are converted: {made}")
    listed = "\n".join(e.queryText().getText(0, -1) for e in des.find(dialog, role="text"))
    res.check("坏.jpg" in listed, "the unreadable picture is listed")
    cut = [line for line in listed.split("\n") if "cut short.jpg" in line]
    res.check(bool(cut) and "不完整" in cut[0], f"the photo cut short is listed as incomplete: {cut}")
    cut = [line for line in listed.split("\n") if "cut short.gif" in line]
    res.check(bool(cut) and "不完整" in cut[0], f"the GIF cut short is listed as incomplete: {cut}")
    # 取消 only hides the window.
    des.click_at(*centre(des.find(dialog, role="push button", name="取消")[0]))
    res.check(des.wait(lambda: not showing(dialog), 5) is not None, "取消 hides the window")


def cancelled_walk(des, res, work):
    """取消 while a walk of 60 photos writes: the walk stops at its next file (no more than the
    files at work then are written, however long one waits), and a new window's 开始 says that
    the cancelled walk is still finishing or starts at once, and then converts all its photos."""
    images, count = sixty_photos(work)
    outs = [os.path.join(work, "cancelled out"), os.path.join(work, "after cancel")]
    for folder in outs:
        os.makedirs(folder)

    def start_walk(out):
        activate_menu(des, "文件(F)", "批量生成缩略图")
        dialog = window_named(des, "TVC格式转换工具(批量)")
        entries = des.find(dialog, role="text") if dialog is not None else []
        if len(entries) < 4:
            res.check(False, f"a conversion window with its fields ({len(entries)})")
            return None
        entries[0].queryEditableText().setTextContents(images)
        entries[1].queryEditableText().setTextContents(out)
        thumbs = des.find(dialog, role="check box", name="生成缩略图")
        des.click_at(*centre(thumbs[0]))
        des.wait(lambda: des.checked(thumbs[0]), 3)
        des.click_at(*centre(des.find(dialog, role="push button", name="开始")[0]))
        return dialog

    dialog = start_walk(outs[0])
    if dialog is None:
        return
    res.check(des.wait(lambda: files_in(outs[0]), 30) is not None, "the walk begins writing")
    des.click_at(*centre(des.find(dialog, role="push button", name="取消")[0]))
    res.check(des.wait(lambda: not showing(dialog), 5) is not None, "取消 hides the window")
    written = len(files_in(outs[0]))
    second = start_walk(outs[1])
    if second is None:
        return
    said = set()

    def status():
        for label in des.find(second, role="label"):
            said.add(label.name)
        return "转换完成!" in said

    des.wait(status, 180, 0.05)
    later = len(files_in(outs[0]))
    workers = os.cpu_count() or 1
    res.check(later < count and later <= written + workers,
              f"the cancelled walk stops at its next file: {written} written at 取消, {later} in the end")
    # Waiting (when it did) is said as waiting for the cancelled walk, not for a walk at work.
    res.check(not [t for t in said if "另一批转换正在进行" in t],
              f"the new window says the cancelled walk is finishing: {sorted(said)}")
    res.check(len(files_in(outs[1])) == count, f"the new walk converts every photo ({len(files_in(outs[1]))})")
    pause(2.0)
    res.check(len(files_in(outs[0])) == later, "nothing more is written for the cancelled walk")
    des.click_at(*centre(des.find(second, role="push button", name="取消")[0]))
    des.wait(lambda: not showing(second), 5)


def sixty_photos(work):
    """The folder of 60 large photos that the walks convert (written at the first call, read by
    every walk): PNG, which is read whole (a JPEG would be read at a small scale and a walk end
    too soon). Returns the folder and the count."""
    images = os.path.join(work, "排队 photos")
    count = 60
    if not os.path.isdir(images):
        os.makedirs(images)
        seed = make_picture(os.path.join(work, "photo.png"), "gradient:orange-navy", "3000x2000")
        for i in range(count):
            shutil.copyfile(seed, os.path.join(images, f"photo_{i:03d}.png"))
    return images, count


def files_in(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


def queued_walk(des, res, work):
    """开始 pressed again while a walk of 60 photos runs, into another output folder: the
    designer answers a screen reader's question while the first walk is still seen writing, and
    both walks write every thumbnail."""
    images, count = sixty_photos(work)
    outs = [os.path.join(work, "queued out 1"), os.path.join(work, "queued out 2")]
    for folder in outs:
        os.makedirs(folder)
    expected = [f"photo_{i:03d}.jpg" for i in range(count)]

    res.check(activate_menu(des, "文件(F)", "批量生成缩略图"), "批量生成缩略图 is enabled again")
    dialog = window_named(des, "TVC格式转换工具(批量)")
    res.check(dialog is not None, "批量生成缩略图 shows a conversion window again")
    if dialog is None:
        return
    entries = des.find(dialog, role="text")
    if len(entries) < 4:
        res.check(False, f"the window has its folder and size fields ({len(entries)})")
        return
    entries[0].queryEditableText().setTextContents(images)
    entries[1].queryEditableText().setTextContents(outs[0])
    thumbs = des.find(dialog, role="check box", name="生成缩略图")
    des.click_at(*centre(thumbs[0]))
    des.wait(lambda: des.checked(thumbs[0]), 3)
    start = des.find(dialog, role="push button", name="开始")[0]
    des.click_at(*centre(start))
    res.check(des.wait(lambda: files_in(outs[0]), 30) is not None, "the first walk begins writing")
    entries[1].queryEditableText().setTextContents(outs[1])
    des.click_at(*centre(start))
    # Order, not a clock: answers that come while the first walk still has files to write, and
    # while the queued walk, begun, still has files to write.
    def first_writing():
        return len(files_in(outs[0])) < count

    def queued_writing():
        return not first_writing() and 0 < len(files_in(outs[1])) < count

    (first, queued), ended = answered_in_phases(des, [first_writing, queued_writing],
                                                lambda: len(files_in(outs[1])) >= count, timeout=240)
    res.check(ended, "both walks write all their thumbnails, the queued one after the first")
    res.check(first >= 1, f"the designer answers while the first walk runs ({first} answers)")
    res.check(queued >= 1, f"the designer answers while the queued walk runs ({queued} answers)")
    res.check(bool(des.wait(lambda: des.find(dialog, role="label", name="转换完成!"), 30)),
              "the queued walk ends with 转换完成!")
    for out in outs:
        made = files_in(out)
        res.check(made == expected, f"{os.path.basename(out)} holds one thumbnail per photo ({len(made)})")
        wrong = [name for name in made if identify(os.path.join(out, name)) != "80 53 JPEG"]
        res.check(not wrong, f"{os.path.basename(out)}: every thumbnail is an 80x53 JPEG (not: {wrong[:3]})")
    des.click_at(*centre(des.find(dialog, role="push button", name="取消")[0]))
    des.wait(lambda: not showing(dialog), 5)


def open_picture(des, path):
    for attempt in range(2):   # a menu click lost while the focus settles is given again
        try:
            activate_menu(des, "文件(F)", "打开...")
            break
        except KeyError:
            pause(0.5)
    focus_dialog_and_type(des, path, title="打开")


def batch_save(des, res, work):
    pictures = [make_picture(os.path.join(work, f"p{i}.png"), f"xc:#{c}", "120x90")
                for i, c in enumerate(("d02020", "20d020", "2020d0"))]
    for p in pictures[1:]:
        open_picture(des, p)
    res.check(des.wait(lambda: len(des.tabs()) >= 3, 15) is not None, f"three pictures are open: {des.tabs()}")
    res.check(activate_menu(des, "文件(F)", "制作GIF动画"), "制作GIF动画 is enabled")
    button = des.wait(lambda: all_windows_find(des, "push button", "全部输出"), 10)
    res.check(button is not None and des.enabled(button), "the GIF maker's 全部输出 is enabled")
    if button is None:
        return
    target = os.path.join(work, "saved")
    names, prompts = save_all(des, button, target)
    res.check(prompts == 1, f"the JPEG options are asked once ({prompts})")
    for n in names:
        got = identify(n)
        res.check(got == "120 90 JPEG", f"{os.path.basename(n)} is written: {got}")
    # 全部加相框: the shipped default frame goes on every open picture.
    frame_button = all_windows_find(des, "push button", "全部加相框")
    res.check(frame_button is not None and des.enabled(frame_button), "the GIF maker's 全部加相框 is enabled")
    before = Shot(des)
    box = before.find((32, 32, 208), 30)   # the active picture (blue) on screen
    if frame_button is None or not box:
        return
    des.click_at(*centre(frame_button))
    default_frame = os.path.join(des.home, "default.tvk")
    res.check(window_named(des, "全部加相框", 15) is not None, "全部加相框 asks for the frame file")
    focus_dialog_and_type(des, default_frame, title="全部加相框")

    def framed():
        after = Shot(des)
        changed = sum(1 for y in range(box[1], box[3] + 1, 2) for x in range(box[0], box[2] + 1, 2)
                      if after.pixel(x, y) != before.pixel(x, y))
        return changed > 50
    res.check(des.wait(framed, 20, 0.5) is not None, "the active picture shows the photo frame")
    # The batch ends when its step window goes: a new batch started before would stop it.
    res.check(des.wait(lambda: not batch_running(des, "正在添加相框"), 60, 0.3) is not None,
              "the framing of every picture ends")
    check_every_picture_framed(des, res, work, [os.path.join(work, "first.png")] + pictures[1:], default_frame)
    close = all_windows_find(des, "push button", "关闭")
    if close is not None:
        des.click_at(*centre(close))
        res.check(des.wait(lambda: not showing(close), 10) is not None, "关闭 closes the GIF maker")


def batch_running(des, caption):
    """Whether the step window of a batch over the open pictures (its caption names the work)
    shows: it goes once the batch has done its last picture."""
    try:
        return any(w is not None and w.name == caption and showing(w) for w in des.windows())
    except Exception:
        return True   # the tree changed under the look: asked again


def save_all(des, button, folder):
    """The GIF maker's 全部输出 into the folder as shop.jpg, the JPEG options taken as offered:
    the files written and how often the options were asked, once the batch has ended (every
    file there and its step window gone)."""
    des.click_at(*centre(button))
    os.makedirs(folder)
    names = [os.path.join(folder, f"shop_{i}.jpg") for i in (1, 2, 3)]
    if window_named(des, "全部输出", 15) is None:
        return names, 0
    focus_dialog_and_type(des, os.path.join(folder, "shop.jpg"), title="全部输出")
    prompts = 0
    end = deadline(60)
    while time.time() < end and not (all(os.path.exists(n) for n in names) and not batch_running(des, "正在保存文件")):
        ok = all_windows_find(des, "push button", "确定", dialogs_only=True)
        if ok is not None:
            prompts += 1
            des.click_at(*centre(ok))
            des.wait(lambda: all_windows_find(des, "push button", "确定", dialogs_only=True) is None, 5)
        pause(0.3)
    return names, prompts


def check_every_picture_framed(des, res, work, originals, frame_file):
    """Every open picture, saved again by 全部输出, carries the frame as ImageMagick draws the
    frame file's pieces (read apart from the program) on the picture: compared region by
    region, a JPEG's loss allowed for."""
    frame = layered_file.read(frame_file)
    pieces = [layer.save_png(os.path.join(work, f"piece{k}.png")) for k, layer in enumerate(frame.layers)]
    side = frame.layers[0].width
    colours = {layered_file.rgb_bytes(p, "-crop", "1x1+60+45")[:3]: p for p in originals}
    button = all_windows_find(des, "push button", "全部输出")
    if button is None:
        res.check(False, "全部输出 is there for the framed pictures")
        return
    names, _ = save_all(des, button, os.path.join(work, "framed"))
    seen = set()
    for n in names:
        if not os.path.exists(n):
            res.check(False, f"{os.path.basename(n)} is written with its frame")
            continue
        middle = layered_file.rgb_bytes(n, "-crop", "1x1+60+45")[:3]
        original = min(colours.items(), key=lambda c: sum(abs(a - b) for a, b in zip(c[0], middle)))[1]
        seen.add(original)
        want = layered_file.rgb_bytes(layered_file.framed_expectation(original, (120, 90), pieces, side,
                                                                      n + ".want.png"))
        got = layered_file.rgb_bytes(n)
        plain = layered_file.rgb_bytes(original)
        framed = layered_file.compare_framed(got, want, (120, 90), side)
        unframed = layered_file.compare_framed(got, plain, (120, 90), side)
        # The frame's fine lines blur in a JPEG: the means tell a drawn frame from a wrong one
        # (a missing frame differs by over a hundred in the corners).
        res.check(len(got) == len(want) and framed["corners"][0] <= 12 and framed["edges"][0] <= 10 and
                  unframed["corners"][0] > 40,
                  f"{os.path.basename(n)} ({os.path.basename(original)}) carries the frame: {framed}, "
                  f"against the picture without it: {unframed}")
    res.check(seen == set(originals), f"every open picture was framed: {sorted(seen)}")


def insert_choice(des, res, work):
    """插入图像 with two pictures picked asks automatic or manual; automatic lays both out."""
    folder = os.path.join(work, "insert")
    os.makedirs(folder)
    make_picture(os.path.join(folder, "g.png"), "xc:#00ff00", "60x60")
    make_picture(os.path.join(folder, "m.png"), "xc:#ff00ff", "60x60")
    res.check(activate_menu(des, "图层(L)", "插入图像"), "插入图像 is enabled")
    focus_dialog_and_type(des, folder + "/")

    def file_chooser():
        for d in des.dialogs():
            if des.find(d, role="table", showing=True):
                return d
        return None

    def listed():
        """The chooser and the two pictures' cells, once it lists the folder."""
        chooser = file_chooser()
        cells = []
        for t in des.find(chooser, role="table", showing=True) if chooser else []:
            for name in ("g.png", "m.png"):
                cells += des.find(t, name=name, showing=True)[:1]
        return (chooser, cells) if len(cells) == 2 else None

    chooser, cells = des.wait(listed, 10) or (file_chooser(), [])
    # A click on the first picture and a Ctrl+click on the second, as a person picks two.
    picked = len(cells) == 2
    if picked:
        des.click_at(*centre(cells[0]))
        x, y = centre(cells[1])
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"],
                       env=des.env)
        picked = des.wait(lambda: all(c.getState().contains(pyatspi.STATE_SELECTED) for c in cells), 10) is not None
    res.check(picked, "the two pictures are picked in the chooser")
    opener = [b for b in des.find(chooser, role="push button", showing=True) if b.name.startswith("打开")] \
        if chooser else []
    if not opener:
        res.check(False, "the chooser has its open button")
        return
    des.click_at(*centre(opener[0]))
    choice = window_named(des, "插入图像")
    res.check(choice is not None, "several pictures bring the insert choice")
    if choice is None:
        return
    names = [b.name for b in des.find(choice, role="push button")]
    res.check("自动插入图片并自动排版" in names and "手动操作:单击左键插入,并手动调整位置与大小" in names,
              f"the choice offers automatic and manual insertion: {names}")
    automatic = des.find(choice, role="push button", name="自动插入图片并自动排版")
    des.click_at(*centre(automatic[0]))
    res.check(des.wait(lambda: not showing(choice), 5) is not None, "the choice closes")
    shown = des.wait(lambda: (lambda s: s.find((0, 255, 0), 30) and s.find((255, 0, 255), 30))(Shot(des)), 15)
    res.check(bool(shown), "both pictures are laid out on the picture")


def main(bin_dir):
    res = Results()
    display = Display()
    work = tempfile.mkdtemp(prefix="tesvan-batch-")
    first = make_picture(os.path.join(work, "first.png"), "xc:#d0d020", "120x90")
    des = Designer(bin_dir, display, first)
    try:
        batch_conversion(des, res, work)
        queued_walk(des, res, work)
        cancelled_walk(des, res, work)
        batch_save(des, res, work)
        insert_choice(des, res, work)
        quit_designer(des, res)
    finally:
        des.close()
        display.close()
    return res.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
