"""The GIF maker through the real designer. One picture is opened on the command line, the maker
from "制作GIF动画"; "添加帧" adds two more pictures as frames; a frame's context menu moves it,
copies and deletes one, and sets another's delay through "帧间隔"; "保存GIF" writes the
animation, which gifsicle reads back (three frames, looping for ever, the delays shown) and
ImageMagick too (the frames' pixels, in the order shown). "插入图片" then puts a picture into
every frame, and "GIF预览" hands the preview file to the desktop's picture viewer.

gifmaker_gui.py BIN_DIR strip|pictures|opened|edits   (run under dbus-run-session)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "gui"))
from designer_session import (pause, activate_menu, centre, close_all, desktop_opener_stand_in,  # noqa: E402
                              focus_dialog_and_type, run_designer, window_ids, Shot)

SIZE = (48, 32)


def quarters(path, colours):
    """A picture of four flat quarters, so a frame's pixels tell which picture it is."""
    w, h = SIZE
    args = ["convert", "-size", f"{w}x{h}", "xc:" + colours[0], "-fill", colours[1], "-draw",
            f"rectangle {w // 2},0 {w - 1},{h // 2 - 1}", "-fill", colours[2], "-draw",
            f"rectangle 0,{h // 2} {w // 2 - 1},{h - 1}", "-fill", colours[3], "-draw",
            f"rectangle {w // 2},{h // 2} {w - 1},{h - 1}", path]
    subprocess.run(args, check=True)
    return path


# The pictures of the maker's frames: name and the colours of their quarters.
PICTURES = (("a", ["#d02020", "#20a040", "#2040d0", "#f0f0f0"]),
            ("b", ["#202020", "#e0c020", "#20c0c0", "#c020c0"]),
            ("c", ["#806040", "#4080ff", "#ff8000", "#008000"]))


def frame_of(index, name=None, extra=()):
    """What the strip shows for picture `index`: its file's name unless named otherwise."""
    return (name or PICTURES[index][0] + ".png", PICTURES[index][1], list(extra))


def rgb(path, coalesce=False):
    """The pictures' 8-bit RGB bytes, one entry per frame."""
    out = subprocess.run(["convert", path] + (["-coalesce"] if coalesce else []) + ["-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    frame = SIZE[0] * SIZE[1] * 3
    return [out[i:i + frame] for i in range(0, len(out), frame)]


def maker_button(des, name):
    found = des.wait(lambda: [b for b in des.find(des.app, role="push button", name=name, showing=True)], 10)
    return found[0] if found else None


def frame_centre(des, index):
    """Screen centre of frame button i: the strip places it 80 pixels a frame from x 10, at y 28,
    and its first tool button ("添加帧") at (5, 2)."""
    e = maker_button(des, "添加帧").queryComponent().getExtents(0)
    left, top = e.x - 5, e.y - 2
    return left + 10 + 80 * index + 39, top + 28 + 49


def frame_buttons(des):
    """The maker's frame buttons from left to right (the controls of its strip's size)."""
    maker = [d for d in des.dialogs() if d.name == "制作GIF动画"]
    if not maker:
        return []

    def is_frame(node):
        e = node.queryComponent().getExtents(0)
        return (e.width, e.height) == (78, 98)
    found = des.find(maker[0], pred=is_frame, showing=True)
    return sorted(found, key=lambda n: n.queryComponent().getExtents(0).x)


def thumbnail_points(button, at):
    """Screen points of a frame button's thumbnail at picture coordinates `at`: a picture
    smaller than the 63-pixel cell at (7, 19) is drawn unscaled in its middle."""
    e = button.queryComponent().getExtents(0)
    left = e.x + 7 + (63 - SIZE[0]) // 2
    top = e.y + 19 + (63 - SIZE[1]) // 2
    return [(left + x, top + y) for x, y in at]


QUARTER_CENTRES = [(SIZE[0] // 4, SIZE[1] // 4), (3 * SIZE[0] // 4, SIZE[1] // 4),
                   (SIZE[0] // 4, 3 * SIZE[1] // 4), (3 * SIZE[0] // 4, 3 * SIZE[1] // 4)]


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def strip_shows(des, expected):
    """Whether the strip shows, left to right, the frames `expected`: (name, picture's
    colours as four quarters, and any extra (point, colour) pairs). Returns what it saw."""
    raise_maker(des)
    buttons = frame_buttons(des)
    shot = Shot(des)
    seen = []
    ok = len(buttons) == len(expected)
    for button, (name, colours, extra) in zip(buttons, expected):
        points = thumbnail_points(button, QUARTER_CENTRES + [p for p, _ in extra])
        got = [shot.pixel(x, y) for x, y in points]
        want = [hex_rgb(c) for c in colours] + [c for _, c in extra]
        seen.append((button.name, got))
        ok = ok and button.name == name and all(max(abs(a - b) for a, b in zip(g, w)) <= 8
                                                 for g, w in zip(got, want))
    return ok, seen


def check_strip(des, res, expected, what):
    seen = []

    def shows():
        ok, seen[:] = strip_shows(des, expected)
        return ok
    res.check(des.wait(shows, 10, 0.5) is not None, f"{what}: {seen}")


def choose_in_popup(des, entry):
    """Clicks an entry of the pop-up menu that is open now."""
    item = des.wait(lambda: [m for m in des.find(des.app, role="menu item", name=entry, showing=True)], 5)
    if not item:
        return False
    des.click_at(*centre(item[0]))
    return True


def add_frame(des, res, path):
    """"添加帧": the picture chooser, then "添加帧/插入图片" with "添加帧" chosen."""
    before = len(des.tabs())
    des.click_at(*centre(maker_button(des, "添加帧")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "添加帧 asks for pictures")
    focus_dialog_and_type(des, path)
    choice = des.wait(lambda: [d for d in des.dialogs() if d.name == "添加帧/插入图片"], 10)
    res.check(choice is not None, "then asks how to add them")
    if not choice:
        return
    radio = des.find(choice[0], role="radio button", name="添加帧")
    res.check(bool(radio) and des.checked(radio[0]), "添加帧 is preselected")
    des.click_at(*centre(des.find(choice[0], role="push button", name="确定")[0]))
    res.check(des.wait(lambda: len(des.tabs()) == before + 1, 15) is not None, "the picture opens as a document")
    strip_over_opened_picture(des)


def strip_over_opened_picture(des):
    """A picture is read off the user-interface thread, behind a please-wait window; once it is
    read its view takes the focus, which brings the main window up over the strip. The strip
    is raised again after that (see raise_maker)."""
    des.wait(lambda: not [d for d in des.dialogs() if d.name != "制作GIF动画"], 15)
    des.wait(lambda: main_window_over_strip(des), 5)
    raise_maker(des)


def main_window_over_strip(des):
    """Whether the main window lies over the maker's strip (xwininfo lists the root's children
    top first)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, env=des.env).stdout
    order = [line for line in tree.splitlines() if "制作GIF动画" in line or "绘绘" in line]
    strip = [i for i, line in enumerate(order) if "制作GIF动画" in line]
    main = [i for i, line in enumerate(order) if "绘绘" in line]
    return bool(strip and main) and main[0] < strip[0]


def rgb_of(command):
    return subprocess.run(command + ["-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def chooser_shown(des):
    """A window other than the maker and the progress window: the file chooser."""
    return [d for d in des.dialogs() if d.name not in ("制作GIF动画", "进度")]


def progress_windows(des):
    return [d for d in des.dialogs() if d.name == "进度"]


def save_gif(des, res, path):
    # The progress window of the build before closes itself first.
    des.wait(lambda: not progress_windows(des), 5)
    des.click_at(*centre(maker_button(des, "保存GIF")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "保存GIF asks for the path")
    focus_dialog_and_type(des, path)
    res.check(des.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 15) is not None,
              "the animation is written")


def delay_dialog(des, res, index):
    """帧间隔 from the frame's context menu: its 帧属性 window, once it shows."""
    des.click_at(*frame_centre(des, index), button=3)
    res.check(choose_in_popup(des, "帧间隔"), "a frame's context menu offers 帧间隔")
    dialog = des.wait(lambda: [d for d in des.dialogs() if d.name == "帧属性"], 10)
    res.check(dialog is not None, "帧间隔 opens 帧属性")
    return dialog[0] if dialog else None


def close_delay_dialog(des, dialog, button):
    des.click_at(*centre(des.find(dialog, role="push button", name=button)[0]))
    des.wait(lambda: not [d for d in des.dialogs() if d.name == "帧属性"], 5)


def set_delay(des, res, index, entered):
    """Enters a delay for the frame and returns what 帧属性 shows for it when opened again."""
    dialog = delay_dialog(des, res, index)
    if dialog is None:
        return None
    des.find(dialog, role="text")[0].queryEditableText().setTextContents(entered)
    close_delay_dialog(des, dialog, "确定")
    dialog = delay_dialog(des, res, index)
    if dialog is None:
        return None
    edit = des.find(dialog, role="text")[0].queryText()
    shown = edit.getText(0, edit.characterCount)
    close_delay_dialog(des, dialog, "取消")
    return shown


def strip(des, res, work, pictures):
    """Three frames, reordered, copied, deleted and timed, written by "保存GIF"."""
    target = os.path.join(work, "made.gif")
    check_strip(des, res, [frame_of(0)], "the opened picture is the first frame, with its name and pixels")
    for path in pictures[1:]:
        add_frame(des, res, path)
    check_strip(des, res, [frame_of(0), frame_of(1), frame_of(2)], "each added picture shows as the next frame")

    # Frame 1 moves one place later: the strip shows b, a, c.
    des.click_at(*frame_centre(des, 0), button=3)
    res.check(choose_in_popup(des, "后移一帧"), "a frame's context menu offers 后移一帧")
    check_strip(des, res, [frame_of(1), frame_of(0), frame_of(2)], "后移一帧 swaps the first two frames")
    # A delay beyond what a frame holds, or below nothing, shows as what is written; the third
    # frame then stays 0.25 s.
    for entered, shown in (("1e9", "655.35"), ("-1", "0"), ("0.25", "0.25")):
        text = set_delay(des, res, 2, entered)
        res.check(text == shown, f"after {entered} 帧属性 shows {shown}: {text}")

    # A copy of the first frame comes just after it; deleting it closes its document unasked.
    des.click_at(*frame_centre(des, 0), button=3)
    choose_in_popup(des, "复制")
    copies = lambda: [t for t in des.tabs() if t.startswith("复制")]  # noqa: E731
    res.check(des.wait(lambda: len(copies()) == 1, 10) is not None, f"复制 opens a copy: {des.tabs()}")
    copy_name = copies()[0] if copies() else "复制"
    check_strip(des, res, [frame_of(1), frame_of(1, copy_name), frame_of(0), frame_of(2)],
                "the copy shows just after its frame, named as its document")
    des.click_at(*frame_centre(des, 1), button=3)
    choose_in_popup(des, "删除")
    res.check(des.wait(lambda: not copies() and len(des.tabs()) == 3, 10) is not None,
              f"删除 on the copy's frame closes it: {des.tabs()}")
    check_strip(des, res, [frame_of(1), frame_of(0), frame_of(2)], "删除 takes the copy's frame out")

    save_gif(des, res, target)
    info = subprocess.run(["gifsicle", "--info", target], capture_output=True, text=True).stdout
    res.check("3 images" in info, "three frames: " + (info.splitlines()[0] if info else "no info"))
    res.check("loop forever" in info, "it loops for ever")
    delays = [line.split("delay ")[1].split("s")[0] for line in info.splitlines() if "delay " in line]
    res.check(delays == ["0.05", "0.05", "0.25"], f"the delays shown: {delays}")
    shown = [rgb(pictures[i])[0] for i in (1, 0, 2)]
    res.check(rgb(target, coalesce=True) == shown, "the frames are the pictures in the order shown")
    # The progress window closed itself when the file was written.
    res.check(des.wait(lambda: not progress_windows(des), 5) is not None,
              "the progress window closes")


def pictures_and_preview(des, res, work, pictures, shown_file):
    """"插入图片" puts a picture into every frame, "应用到所有帧" copies a frame's layer into the
    others, and "GIF预览" hands the file to the viewer."""
    add_frame(des, res, pictures[1])
    bar = os.path.join(work, "bar.png")
    subprocess.run(["convert", "-size", "16x8", "xc:white", bar], check=True)
    des.click_at(*centre(maker_button(des, "插入图片")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "插入图片 asks for pictures")
    focus_dialog_and_type(des, bar)
    choice = des.wait(lambda: [d for d in des.dialogs() if d.name == "添加帧/插入图片"], 10)
    res.check(choice is not None, "then asks how to add them")
    if choice:
        radio = des.find(choice[0], role="radio button", name="插入到当前所有帧")
        res.check(bool(radio) and des.checked(radio[0]), "插入到当前所有帧 is preselected")
        des.click_at(*centre(des.find(choice[0], role="push button", name="确定")[0]))
    bar_centre = [((24, 16), (255, 255, 255))]
    check_strip(des, res, [frame_of(0, extra=bar_centre), frame_of(1, extra=bar_centre)],
                "插入图片 shows the picture in every frame's thumbnail")
    barred = os.path.join(work, "barred.gif")
    save_gif(des, res, barred)
    expected = [rgb_of(["convert", pictures[i], bar, "-geometry", "+16+12", "-composite"]) for i in (0, 1)]
    res.check(rgb(barred, coalesce=True) == expected, "every frame carries the picture in its middle")

    # A third picture, without the bar, is one layer short of the second: with the second's
    # frame chosen, "应用到所有帧" gives it a copy of the bar.
    add_frame(des, res, pictures[2])
    check_strip(des, res, [frame_of(0, extra=bar_centre), frame_of(1, extra=bar_centre),
                           frame_of(2, extra=[((24, 16), hex_rgb(PICTURES[2][1][3]))])],
                "the third frame shows without the bar")
    des.click_at(*frame_centre(des, 1))
    pause(0.5)
    des.click_at(*centre(maker_button(des, "应用到所有帧")))
    check_strip(des, res, [frame_of(i, extra=bar_centre) for i in range(3)],
                "应用到所有帧 shows the bar in the third frame's thumbnail")
    applied = os.path.join(work, "applied.gif")
    save_gif(des, res, applied)
    expected = [rgb_of(["convert", pictures[i], bar, "-geometry", "+16+12", "-composite"]) for i in (0, 1, 2)]
    res.check(rgb(applied, coalesce=True) == expected, "应用到所有帧 gives the third picture the bar")

    des.click_at(*centre(maker_button(des, "GIF预览")))
    preview = os.path.join(des.home, "tvc.gif")
    res.check(des.wait(lambda: os.path.exists(shown_file) and open(shown_file).read().strip() == preview, 15)
              is not None, "GIF预览 shows the preview file")
    info = subprocess.run(["gifsicle", "--info", preview], capture_output=True, text=True).stdout
    res.check("3 images" in info, "the preview holds the frames")

    # The desktop's opener fails (runs and exits 4): the maker says the preview cannot be shown,
    # and where the file is.
    opener = os.path.join(os.path.dirname(shown_file), "viewer", "xdg-open")
    with open(opener, "w") as f:
        f.write(f"#!/bin/sh\necho \"$1\" >> '{shown_file}'\nexit 4\n")
    shown = open(shown_file).read().count("\n")
    des.click_at(*centre(maker_button(des, "GIF预览")))
    said = des.wait(lambda: [d for d in des.dialogs() if des.find(
        d, role="label", pred=lambda n: "无法显示GIF预览" in (n.name or "") and preview in (n.name or ""))], 20)
    res.check(said is not None and open(shown_file).read().count("\n") == shown + 1,
              "a failing opener is run once and the maker says the preview cannot be shown, with the file's path")
    if said:
        des.click_at(*centre(des.find(said[0], role="push button")[0]))


def animation(path, colours, delay):
    """A GIF of flat frames, one per colour."""
    args = ["convert", "-delay", str(delay)]
    for colour in colours:
        args += ["-size", f"{SIZE[0]}x{SIZE[1]}", "xc:" + colour]
    subprocess.run(args + ["-loop", "0", path], check=True)
    return path


def frame_names(des):
    return [n.name for n in des.find(des.app, pred=lambda n: n.name in FRAME_TITLES, showing=True)]


def raise_maker(des):
    """Brings the maker's strip to the front, as a window manager keeps a tool window above its
    owner (there is none here, and the frame's new documents come up over it)."""
    for wid in window_ids(des.env):
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                              env=des.env).stdout
        if "制作GIF动画" in name:
            subprocess.run(["xdotool", "windowraise", wid], env=des.env)
            pause(0.5)


FRAME_COLOURS = [(208, 32, 32), (32, 160, 64), (32, 64, 208), (224, 192, 32), (192, 32, 192)]
FRAME_TITLES = {"five.gif", "five_2", "five_3", "five_4", "five_5"}


def opened_animation(des, res, work):
    """An opened five-frame animation: every frame button shows its own frame and its name; a
    delay set by hand stays when another animation is opened."""
    strip = des.wait(lambda: maker_button(des, "保存GIF"), 15)
    res.check(strip is not None, "opening an animation opens the maker")
    res.check(des.wait(lambda: len(des.tabs()) == 5, 15) is not None, f"one document per frame: {des.tabs()}")
    pause(1)
    shot = Shot(des)
    seen = [shot.pixel(*frame_centre(des, i)) for i in range(5)]
    res.check(all(max(abs(a - b) for a, b in zip(got, want)) <= 8 for got, want in zip(seen, FRAME_COLOURS)),
              f"each frame button shows its frame: {seen}")
    res.check(des.wait(lambda: set(frame_names(des)) == FRAME_TITLES, 5) is not None,
              f"the frame buttons carry the documents' names: {frame_names(des)}")

    # The second frame is timed by hand, then another animation is opened.
    des.click_at(*frame_centre(des, 1), button=3)
    res.check(choose_in_popup(des, "帧间隔"), "a frame's context menu offers 帧间隔")
    dialog = des.wait(lambda: [d for d in des.dialogs() if d.name == "帧属性"], 10)
    if dialog:
        des.find(dialog[0], role="text")[0].queryEditableText().setTextContents("0.4")
        des.click_at(*centre(des.find(dialog[0], role="push button", name="确定")[0]))
        des.wait(lambda: not [d for d in des.dialogs() if d.name == "帧属性"], 5)
    # The second animation comes through 添加帧, which opens it as the open command does.
    other = animation(os.path.join(work, "two.gif"), ["#808080", "#404040"], 20)
    des.click_at(*centre(maker_button(des, "添加帧")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "添加帧 asks for pictures")
    focus_dialog_and_type(des, other)
    choice = des.wait(lambda: [d for d in des.dialogs() if d.name == "添加帧/插入图片"], 10)
    if choice:
        des.click_at(*centre(des.find(choice[0], role="push button", name="确定")[0]))
    res.check(des.wait(lambda: len(des.tabs()) == 7, 15) is not None, f"the second animation opens: {des.tabs()}")
    pause(1)
    raise_maker(des)
    target = os.path.join(work, "kept.gif")
    save_gif(des, res, target)
    info = subprocess.run(["gifsicle", "--info", target], capture_output=True, text=True).stdout
    delays = [line.split("delay ")[1].split("s")[0] for line in info.splitlines() if "delay " in line]
    res.check(delays == ["0.10", "0.40", "0.10", "0.10", "0.10", "0.20", "0.20"],
              f"the hand-set delay stays, the others are the files': {delays}")

    # With every document closed there is nothing to save, which the maker says in Chinese.
    des.wait(lambda: not progress_windows(des), 5)
    res.check(close_all(des), "关闭所有 closes the frames' documents")
    raise_maker(des)
    des.click_at(*centre(maker_button(des, "保存GIF")))
    said = des.wait(lambda: [d for d in des.dialogs()
                             if des.find(d, role="label", pred=lambda n: "没有可以保存的帧" in (n.name or ""))], 10)
    res.check(said is not None, "保存GIF without frames says so in Chinese")
    if said:
        des.click_at(*centre(des.find(said[0], role="push button")[0]))


def say_no_frames(des, res, button):
    """A button that works on the frames, pressed while there are none, says so in Chinese."""
    raise_maker(des)
    des.click_at(*centre(maker_button(des, button)))
    said = des.wait(lambda: [d for d in des.dialogs()
                             if des.find(d, role="label", pred=lambda n: "还没有帧" in (n.name or ""))], 10)
    res.check(said is not None, f"{button} without frames says so")
    if said and button == "GIF预览":
        texts = [n.name for n in des.find(said[0], role="label") if n.name]
        res.check(any("预览" in t for t in texts) and not any("保存" in t for t in texts),
                  f"GIF预览 says there is nothing to preview: {texts}")
    if said:
        des.click_at(*centre(des.find(said[0], role="push button")[0]))
        des.wait(lambda: not [d for d in des.dialogs() if d.name == button], 5)


def edits(des, res, work, pictures):
    """Two pictures open before the maker, so none of its frames is checked: a flip of one and
    its undo show in that picture's frame alone; after 关闭所有 the buttons that work on frames
    say that there are none."""
    activate_menu(des, "文件(F)", "打开...")
    pause(1.0)
    focus_dialog_and_type(des, pictures[1])
    res.check(des.wait(lambda: "b.png" in des.tabs(), 15) is not None, f"b.png opens beside a.png: {des.tabs()}")
    pause(0.8)
    activate_menu(des, "文件(F)", "制作GIF动画")
    check_strip(des, res, [frame_of(0), frame_of(1)], "both pictures are frames")
    flipped = [PICTURES[1][1][i] for i in (2, 3, 0, 1)]
    for menu, shown in ((("图像(I)", "垂直翻转"), flipped), (("编辑(E)", "撤消"), PICTURES[1][1])):
        activate_menu(des, *menu)
        check_strip(des, res, [frame_of(0), ("b.png", shown, [])], f"{menu[1]} of b.png shows in its frame alone")

    # The flip and its undo are changes: 关闭所有 asks whether to save b.png, and is told not to.
    res.check(close_all(des), "关闭所有 closes the frames' documents")
    res.check(des.wait(lambda: not frame_buttons(des), 10) is not None, "the strip has no frames left")
    for button in ("插入图片", "应用到所有帧", "全部加相框", "全部输出", "GIF预览"):
        say_no_frames(des, res, button)


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="gifmaker-")
    pictures = [quarters(os.path.join(work, f"{name}.png"), colours) for name, colours in PICTURES]
    # The desktop's picture viewer is outside the program.
    shown_file = desktop_opener_stand_in(work)

    if part == "opened":
        five = animation(os.path.join(work, "five.gif"), ["rgb(%d,%d,%d)" % c for c in FRAME_COLOURS], 10)
        return run_designer(bin_dir, lambda des, res: opened_animation(des, res, work), five)

    def steps(des, res):
        des.wait(lambda: "a.png" in des.tabs(), 15)
        if part == "edits":
            edits(des, res, work, pictures)
            return
        activate_menu(des, "文件(F)", "制作GIF动画")
        res.check(maker_button(des, "保存GIF") is not None, "制作GIF动画 shows the maker")
        if part == "strip":
            strip(des, res, work, pictures)
        else:
            pictures_and_preview(des, res, work, pictures, shown_file)

    return run_designer(bin_dir, steps, pictures[0])


if __name__ == "__main__":
    sys.exit(main())
