"""What a person asks while a picture is being saved is done once the save ends: Ctrl+P
pressed (twice, as an impatient person does) while the save's progress window shows opens
one print dialog after the file is written, and the written file is the photo; a click on an
effect's button of the adjustment page under the progress window opens that effect's dialog
after the save; the main window's close box pressed then closes the designer after the save.

keys_during_save_test.py BIN_DIR [keys|click|close]   (run inside a D-Bus session)
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import run_designer  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "effects"))
from designer_session import centre, close_box  # noqa: E402
from effect_documents_gui import TAB_POINTS, adjust_button  # noqa: E402
from answering_test import make_photo, open_and_wait, progress_window, tabs_of, type_save_name  # noqa: E402


def print_dialogs(des):
    return [w for w in des.dialogs() if w.name == "打印"]


def print_dialog(des):
    return next(iter(print_dialogs(des)), None)


def soft_light_dialogs(des):
    return [w for w in des.dialogs() if w.name == "柔光镜"]


def show_adjustment_page(des, res):
    for x, y in TAB_POINTS:
        if adjust_button(des, "柔光镜"):
            break
        des.click_at(x, y)
        des.wait(lambda: adjust_button(des, "柔光镜"), 2)
    button = des.wait(lambda: adjust_button(des, "柔光镜"), 10)
    res.check(button is not None, "the adjustment page shows 柔光镜")
    return button


def click_during_save(des, res, photo, saved):
    open_and_wait(des, res, photo)
    button = show_adjustment_page(des, res)
    des.focus_view()
    type_save_name(des, res, saved)
    res.check(des.wait(lambda: progress_window(des), 60, 0.05) is not None, "the save's progress window shows")
    x, y = centre(button)
    # Clicked twice, as an impatient person does: one dialog comes after the save.
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1", "sleep", "0.2", "click", "1"], env=des.env)
    res.check(progress_window(des) is not None and not soft_light_dialogs(des),
              "the effect's dialog waits for the save")
    ended = des.wait(lambda: progress_window(des) is None and tabs_of(des, "saved"), 300)
    res.check(ended is not None, f"the save ends: {des.tabs()}")
    res.check(des.wait(lambda: soft_light_dialogs(des), 30) is not None,
              "a click on 柔光镜 during the save opens its dialog after it")
    res.check(des.wait(lambda: len(soft_light_dialogs(des)) > 1, 3) is None, "two clicks opened one dialog")


def close_during_save(des, res, photo, saved):
    open_and_wait(des, res, photo)
    des.focus_view()
    type_save_name(des, res, saved)
    res.check(des.wait(lambda: progress_window(des), 60, 0.05) is not None, "the save's progress window shows")
    close_box(des.env, des.frame_xid())
    res.check(des.process.poll() is None, "the designer waits for the save")
    res.check(des.wait(lambda: des.process.poll() is not None, 300) is not None,
              "the close box pressed during the save closes the designer after it")
    got = subprocess.run(["identify", "-format", "%w %h %m", saved], capture_output=True, text=True).stdout
    res.check(got == "6000 4000 PNG", f"the PNG is the photo: {got}")


def main():
    bin_dir = sys.argv[1]
    part = sys.argv[2] if len(sys.argv) > 2 else "keys"
    folder = tempfile.mkdtemp(prefix="tesvan-keys-save-")
    photo = make_photo(folder, "photo.jpg", "6000x4000")
    saved = os.path.join(folder, "saved.png")

    def steps(des, res):
        open_and_wait(des, res, photo)
        des.focus_view()
        type_save_name(des, res, saved)
        shown = des.wait(lambda: progress_window(des), 60, 0.05)
        res.check(shown is not None, "the save's progress window shows")
        # The key goes where a person's would: to the designer's window, under the progress window.
        wid = des.frame_xid()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=des.env)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+p", "ctrl+p"], env=des.env)
        res.check(print_dialog(des) is None, "the print dialog waits for the save")
        ended = des.wait(lambda: progress_window(des) is None and tabs_of(des, "saved"), 300)
        res.check(ended is not None, f"the save ends: {des.tabs()}")
        got = subprocess.run(["identify", "-format", "%w %h %m", saved], capture_output=True, text=True).stdout
        res.check(got == "6000 4000 PNG", f"the PNG is the photo: {got}")
        res.check(des.wait(lambda: print_dialog(des), 30) is not None,
                  "Ctrl+P given during the save opens the print dialog after it")
        # A second dialog would come at once, over the first, or once the first is answered.
        subprocess.run(["xdotool", "key", "Escape"], env=des.env)
        res.check(des.wait(lambda: not print_dialogs(des), 30) is not None, "取消 closes the print dialog")
        res.check(des.wait(lambda: print_dialogs(des), 5) is None, "the key pressed twice opened one print dialog")

    try:
        if part in ("click", "close"):
            during = click_during_save if part == "click" else close_during_save
            return run_designer(bin_dir, lambda des, res: during(des, res, photo, saved))
        return run_designer(bin_dir, steps)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
