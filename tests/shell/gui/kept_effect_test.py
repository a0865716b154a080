"""A kept effect's final run on a camera-sized photo, through the real designer: 柔焦 is ended
with 确定 on a 6000 x 4000 picture and the next command comes at once, while the effect is still
being drawn at full size. The designer keeps answering a screen reader's questions meanwhile
(the main window's extents, which its own thread answers), and the command acts on the picture
with the effect in it, once: Ctrl+Z gives back the opened photo, 恢复 / 撤消 then show the
effect and the photo again, and a save writes the photo, compared by ImageMagick ("undo").

kept_effect_test.py BIN_DIR undo   (under dbus-run-session)"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "effects"))
from designer_session import Shot, activate_menu, pause, run_designer, scaled, view_box  # noqa: E402
from answering_test import (ANSWER_WITHIN, answering_until, open_and_wait, progress_window, same_pixels,  # noqa: E402
                            type_save_name)
from effect_documents_gui import open_effect  # noqa: E402



def make_photo(folder):
    path = os.path.join(folder, "big.png")
    subprocess.run(["convert", "-size", "6000x4000", "gradient:#f0c0a0-#905838", "-attenuate", "0.4",
                    "+noise", "Uniform", "PNG24:" + path], check=True)
    return path


def modified(des):
    return any(t.endswith("*") for t in des.tabs())


def working(des):
    """A window saying the designer works shows: an image job's please-wait window (its hint
    names the ESC key) or a progress window."""
    return any(w.name == "进度" or des.find(w, role="label", pred=lambda n: "ESC" in n.name)
               for w in des.dialogs())


def idle(des):
    return not working(des)


def view_pixels(des, box):
    shot = Shot(des)
    x0, y0, x1, y1 = box
    return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1, 4))


def keep_focus(des, res):
    """柔焦 opened on the photo, its reduced preview shown, and 确定 pressed."""
    box = view_box(des)
    before = view_pixels(des, box)
    dialog = open_effect(des, res, "柔焦")
    res.check(des.wait(lambda: view_pixels(des, box) != before and idle(des), 60, 0.5) is not None,
              "柔焦 shows its preview")
    pause(1)
    des.click(des.find(dialog, role="push button", name="确定")[0])


def saved_as(des, res, folder, name):
    """The picture saved through Ctrl+S as a PNG of the name, once the save has ended."""
    path = os.path.join(folder, name)
    type_save_name(des, res, path)
    done = des.wait(lambda: os.path.exists(path) and progress_window(des) is None and idle(des), 300, 0.3)
    res.check(done is not None, f"{name} is saved")
    pause(0.5)
    return path


def shows(des, box, pixels, equal=True):
    """Whether the view comes to show the pixels (or, not equal, pixels other than them)."""
    return des.wait(lambda: (view_pixels(des, box) == pixels) == equal, 30, 0.5) is not None


def undo_part(folder):
    photo = make_photo(folder)

    def steps(des, res):
        open_and_wait(des, res, photo)
        box = view_box(des)
        opened = view_pixels(des, box)
        keep_focus(des, res)
        des.key("ctrl+z")
        longest, ended = answering_until(des, lambda: idle(des))
        res.check(ended, "the final run of 柔焦 ends")
        res.check(des.wait(lambda: not modified(des), 60) is not None, "Ctrl+Z takes 柔焦 back: the tab's * goes")
        limit = scaled(ANSWER_WITHIN)
        print(f"longest wait for an answer: {longest:.2f} s (limit {limit:.2f} s)", flush=True)
        res.check(longest < limit, f"the designer answers while 柔焦 is drawn after Ctrl+Z: an answer waited "
                                   f"{longest:.1f} s (limit {limit:.1f} s)")
        res.check(shows(des, box, opened), "after Ctrl+Z the view shows the opened photo")
        # 恢复 and 撤消 again, each seen on the screen (a save would end the steps).
        activate_menu(des, "编辑(E)", "恢复")
        res.check(shows(des, box, opened, equal=False), "恢复 brings the 柔焦 back")
        activate_menu(des, "编辑(E)", "撤消")
        res.check(shows(des, box, opened), "and 撤消 shows the opened photo again")
        res.check(same_pixels(saved_as(des, res, folder, "undone.png"), photo), "the picture is the opened photo, pixel for pixel")

    return steps


PARTS = {"undo": undo_part}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-kepteffect-")
    return run_designer(bin_dir, PARTS[part](folder))


if __name__ == "__main__":
    sys.exit(main())
