"""插入图片 with 最上层 into every frame of an opened animation, through the real designer.

steps: five small frames; each gets the picture on top (保存GIF read back by ImageMagick), every
       frame's tab is marked, one 撤消 on each frame gives the animation back as it was opened
       (marks gone), and one 恢复 on each brings the picture back; a file that is no picture
       is named and changes nothing.
close: the main window's close box pressed right after 确定 asks once, after every frame has
       the picture; 取消 keeps the designer with all of its work.

frames_insert_gui.py BIN_DIR steps|close   (run under dbus-run-session)
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell", "gui"))
from designer_session import activate_menu, centre, close_box, focus_dialog_and_type, run_designer  # noqa: E402
from gifmaker_gui import (chooser_shown, frame_buttons, maker_button, progress_windows, raise_maker,  # noqa: E402
                          rgb_of, save_gif)

STAMP_COLOUR = "#10e0e0"


def flat_animation(path, colours, size):
    args = ["convert", "-delay", "10"]
    for colour in colours:
        args += ["-size", f"{size[0]}x{size[1]}", f"xc:rgb{colour}"]
    subprocess.run(args + ["-loop", "0", path], check=True)
    return path


def frames_rgb(path, size):
    out = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    frame = size[0] * size[1] * 3
    return [out[i:i + frame] for i in range(0, len(out), frame)]


def expected_frames(colours, size, stamp=None):
    """Each flat frame, with the stamp in its middle when given."""
    frames = []
    for colour in colours:
        command = ["convert", "-size", f"{size[0]}x{size[1]}", f"xc:rgb{colour}"]
        if stamp:
            path, (w, h) = stamp
            command += [path, "-geometry", f"+{(size[0] - w) // 2}+{(size[1] - h) // 2}", "-composite"]
        frames.append(rgb_of(command))
    return frames


def insert_on_top(des, res, stamp):
    """插入图片 of the stamp with 最上层 chosen: returns once 确定 was clicked."""
    raise_maker(des)
    des.click_at(*centre(maker_button(des, "插入图片")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "插入图片 asks for pictures")
    focus_dialog_and_type(des, stamp)
    choice = des.wait(lambda: [d for d in des.dialogs() if d.name == "添加帧/插入图片"], 10)
    res.check(choice is not None, "插入图片 asks how to add the picture")
    top = des.find(choice[0], role="radio button", name="最上层")[0]
    des.click_at(*centre(top))
    res.check(des.wait(lambda: des.checked(top), 3) is not None, "最上层 is chosen")
    des.click_at(*centre(des.find(choice[0], role="push button", name="确定")[0]))


def marked(des):
    return [t for t in des.tabs() if t.endswith("*")]


def saved_frames(des, res, work, name, size):
    path = os.path.join(work, name)
    raise_maker(des)
    save_gif(des, res, path)
    des.wait(lambda: not progress_windows(des), 15)
    return frames_rgb(path, size)


def each_frame(des, res, command):
    """The menu command on every frame in turn, the frame chosen by its button in the strip."""
    for i in range(len(frame_buttons(des))):
        raise_maker(des)
        des.click_at(*centre(frame_buttons(des)[i]))
        res.check(activate_menu(des, "编辑(E)", command), f"{command} of frame {i + 1}")


STEP_COLOURS = [(208, 32, 32), (32, 160, 64), (32, 64, 208), (224, 192, 32), (192, 32, 192)]
STEP_SIZE = (48, 32)


def steps_part(work):
    gif = flat_animation(os.path.join(work, "five.gif"), STEP_COLOURS, STEP_SIZE)
    stamp = os.path.join(work, "stamp.png")
    subprocess.run(["convert", "-size", "16x8", f"xc:{STAMP_COLOUR}", stamp], check=True)
    broken = os.path.join(work, "broken.png")
    with open(broken, "w") as f:
        f.write("no picture\n")
    plain = expected_frames(STEP_COLOURS, STEP_SIZE)
    stamped = expected_frames(STEP_COLOURS, STEP_SIZE, (stamp, (16, 8)))

    def steps(des, res):
        res.check(des.wait(lambda: len(des.tabs()) == 5 and len(frame_buttons(des)) == 5, 20) is not None,
                  f"the animation opens as five frames with the maker: {des.tabs()}")
        insert_on_top(des, res, stamp)
        res.check(des.wait(lambda: len(marked(des)) == 5, 30) is not None,
                  f"every frame's tab is marked: {des.tabs()}")
        res.check(saved_frames(des, res, work, "inserted.gif", STEP_SIZE) == stamped,
                  "every frame shows the picture on top, in its middle")
        each_frame(des, res, "撤消")
        res.check(des.wait(lambda: not marked(des), 10) is not None,
                  f"one 撤消 per frame takes the marks away: {des.tabs()}")
        res.check(saved_frames(des, res, work, "undone.gif", STEP_SIZE) == plain,
                  "one 撤消 per frame gives the frames back as they were")
        each_frame(des, res, "恢复")
        res.check(des.wait(lambda: len(marked(des)) == 5, 10) is not None,
                  f"恢复 marks the frames again: {des.tabs()}")
        res.check(saved_frames(des, res, work, "redone.gif", STEP_SIZE) == stamped,
                  "恢复 brings the picture back into every frame")

        # A file that is no picture is named, and no frame changes.
        insert_on_top(des, res, broken)
        said = des.wait(lambda: [d for d in des.dialogs() if des.find(
            d, role="label", pred=lambda n: "无法读取图片" in (n.name or "") and broken in (n.name or ""))], 20)
        res.check(said is not None, "插入图片 of a file that is no picture names it")
        if said:
            des.click_at(*centre(des.find(said[0], role="push button")[0]))
            des.wait(lambda: not said[0].getState().contains(pyatspi.STATE_SHOWING), 10)
        res.check(saved_frames(des, res, work, "after.gif", STEP_SIZE) == stamped, "no frame changes")

    return steps, gif


CLOSE_FRAMES = 30
CLOSE_SIZE = (640, 480)


def questions(des):
    """The shown windows that ask whether to save (是/否/取消)."""
    asked = []
    for dialog in des.dialogs():
        names = [b.name for b in des.find(dialog, role="push button")]
        if any(n.startswith("否") for n in names) and any(n.startswith("取消") for n in names):
            asked.append(dialog)
    return asked


def close_part(work):
    colours = [(200 - 6 * i, 40 + 5 * i, 90) for i in range(CLOSE_FRAMES)]
    gif = flat_animation(os.path.join(work, "many.gif"), colours, CLOSE_SIZE)
    stamp = os.path.join(work, "stamp.jpg")
    subprocess.run(["convert", "-size", "320x240", f"xc:{STAMP_COLOUR}", "-quality", "100", stamp], check=True)

    def steps(des, res):
        res.check(des.wait(lambda: len(des.tabs()) == CLOSE_FRAMES and maker_button(des, "保存GIF"), 60) is not None,
                  f"the animation opens as {CLOSE_FRAMES} frames with the maker: {len(des.tabs())}")
        insert_on_top(des, res, stamp)
        close_box(des.env, des.frame_xid())
        asked = des.wait(lambda: questions(des), 120, 0.05)
        res.check(asked is not None, "the close box asks whether to save")
        res.check(len(marked(des)) == CLOSE_FRAMES,
                  f"it asks once every frame has the picture: {len(marked(des))} of {CLOSE_FRAMES} marked")
        if not asked:
            return
        texts = " ".join(n.name for n in des.find(asked[0][0], role="label"))
        res.check(f"{CLOSE_FRAMES} 帧" in texts, f"the frames are asked about together: {texts!r}")
        des.click_at(*centre([b for b in des.find(asked[0][0], role="push button") if b.name.startswith("取消")][0]))
        des.wait(lambda: not asked[0][0].getState().contains(pyatspi.STATE_SHOWING), 10)
        res.check(not questions(des) and des.process.poll() is None, "取消 keeps the designer, asking nothing more")
        res.check(len(marked(des)) == CLOSE_FRAMES, f"the frames keep their marks: {len(marked(des))}")
        got = saved_frames(des, res, work, "kept.gif", CLOSE_SIZE)
        centre_pixel = (CLOSE_SIZE[1] // 2 * CLOSE_SIZE[0] + CLOSE_SIZE[0] // 2) * 3
        corner = 0
        res.check(len(got) == CLOSE_FRAMES and all(
            abs(f[centre_pixel] - 0x10) <= 8 and abs(f[centre_pixel + 1] - 0xe0) <= 8 and
            tuple(f[corner:corner + 3]) == colours[i] for i, f in enumerate(got)),
            "every frame keeps the picture on top, around it its own colour")

    return steps, gif


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="frames-insert-")
    steps, gif = {"steps": steps_part, "close": close_part}[part](work)
    return run_designer(bin_dir, steps, gif)


if __name__ == "__main__":
    sys.exit(main())
