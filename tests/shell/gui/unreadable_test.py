"""A file that makes an outside decoding library abort (LibRaw on a forged Hasselblad model
name), opened in the running designer beside a changed, unsaved picture: the designer says it
cannot read the file, stays up, and the other picture, change included, saves as before."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (activate_menu, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              run_designer)

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures",
                       "hasselblad-model-overflow.tif")
RED, BLUE = (208, 32, 32), (32, 32, 208)


def colour_at(path, x, y):
    """The pixel as ImageMagick reads it from the file, or None."""
    out = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                         capture_output=True, text=True).stdout
    if "(" not in out:
        return None
    values = out.split("(")[1].split(")")[0].split(",")
    return tuple(round(float(v.rstrip("%")) * (2.55 if v.endswith("%") else 1)) for v in values[:3])


def near(a, b, tolerance=8):
    return a is not None and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def first_tab(des):
    return [t for t in des.tabs() if t.startswith("first.png")]


def message_about(des, name):
    """A shown window other than the file chooser whose text names the file."""
    for w in des.dialogs():
        if w.getRoleName() == "file chooser":
            continue
        if des.find(w, pred=lambda n: n.name and name in n.name):
            return w
    return None


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-unreadable-")
    first = os.path.join(folder, "first.png")
    # Red above blue: a vertical flip shows in the saved file.
    subprocess.run(["convert", "-size", "200x75", "xc:#d02020", "-size", "200x75", "xc:#2020d0", "-append", first],
                   check=True)
    broken = os.path.join(folder, "hasselblad.tif")
    shutil.copyfile(FIXTURE, broken)

    def steps(des, res):
        res.check(des.wait(lambda: first_tab(des), 15) is not None, f"the picture opens: {des.tabs()}")
        activate_menu(des, "图像(I)", "垂直翻转")
        res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 20) is not None,
                  "the picture is flipped and not saved")

        activate_menu(des, "文件(F)", "打开...")
        res.check(des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
                  is not None, "打开... shows the open dialog")
        focus_dialog_and_type(des, broken)
        message = des.wait(lambda: message_about(des, "hasselblad.tif"), 30)
        res.check(message is not None, f"a message names the file: {[w.name for w in des.dialogs()]}")
        res.check(des.process.poll() is None, "the designer is still running")
        if message is not None:
            res.check(escape_dialog(des), "the message closes")
        res.check(des.wait(lambda: first_tab(des) and not [t for t in des.tabs() if "hasselblad" in t], 5)
                  is not None, f"the picture stays open and no tab shows the broken file: {des.tabs()}")

        # Ctrl+S asks for the file with a name proposed; Enter takes it. A JPEG's options
        # that may follow keep the file as written.
        before = set(os.listdir(folder))
        des.key("ctrl+s")
        res.check(des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
                  is not None, "Ctrl+S shows the save dialog")
        focus_dialog_and_type(des, None)
        new = des.wait(lambda: [os.path.join(folder, f) for f in set(os.listdir(folder)) - before
                                if not f.startswith(".") and colour_at(os.path.join(folder, f), 100, 10)], 15)
        res.check(new is not None, f"the picture is saved: {sorted(os.listdir(folder))}")
        if des.wait(lambda: [d for d in des.dialogs() if d.name == "保存设置"], 3):
            escape_dialog(des)
        if new:
            top, bottom = colour_at(new[0], 100, 10), colour_at(new[0], 100, 140)
            res.check(near(top, BLUE) and near(bottom, RED),
                      f"the saved picture is the flipped one: top {top}, bottom {bottom}")
        res.check(des.process.poll() is None, "the designer is still running after the save")

    try:
        return run_designer(bin_dir, steps, argument=first)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
