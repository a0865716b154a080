"""A photo cut short (the first tenth of the file), opened in the running designer from the
command line and again by 文件 › 打开...: each time a Chinese message says the file is
incomplete (with no empty label beside its text), the part read opens as a picture that is not
the file, and Ctrl+S asks for a name instead of writing over the original, which stays as it was.
With the argument png the photo is a PNG, red above and green below, cut a quarter of the way:
the red rows read are shown, and nothing green."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (activate_menu, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              run_designer)


KIND = sys.argv[2] if len(sys.argv) > 2 else "jpg"
CUT_NAME = "cut." + KIND


def incomplete_message(des):
    """A shown window other than the file chooser whose text says the file is incomplete."""
    for w in des.dialogs():
        if w.getRoleName() == "file chooser":
            continue
        if des.find(w, pred=lambda n: n.name and "文件不完整" in n.name and CUT_NAME in n.name):
            return w
    return None


def red_and_green(shot):
    """How many pixels of the screenshot are clearly red and how many clearly green."""
    rgb = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    red = green = 0
    for i in range(0, len(rgb) - 2, 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if r > 150 and g < 90 and b < 90:
            red += 1
        elif g > 150 and r < 90 and b < 90:
            green += 1
    return red, green


def labels_all_filled(des, message):
    """The message's labels, as a screen reader lists them, when each has text (the box keeps
    no empty one for a second text it was not given)."""
    names = [n.name for n in des.find(message, role="label")]
    return names if names and all(name.strip() for name in names) else None


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-incomplete-")
    whole = os.path.join(folder, "whole." + KIND)
    if KIND == "png":
        subprocess.run(["convert", "-size", "800x300", "xc:#d02020", "-size", "800x300", "xc:#20d020",
                        "-append", "-attenuate", "0.3", "+noise", "Gaussian", whole], check=True)
    else:
        subprocess.run(["convert", "-size", "800x600", "gradient:#d02020-#2020d0", "-attenuate", "0.5",
                        "+noise", "Gaussian", "-quality", "95", whole], check=True)
    cut = os.path.join(folder, CUT_NAME)
    with open(whole, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) // (4 if KIND == "png" else 10)])
    before = digest(cut)

    def incomplete_tabs(des):
        return [t for t in des.tabs() if t.startswith("cut") and "不完整" in t]

    def steps(des, res):
        message = des.wait(lambda: incomplete_message(des), 30)
        res.check(message is not None, f"from the command line a message says incomplete: "
                  f"{[w.name for w in des.dialogs()]}")
        if message is not None:
            res.check(labels_all_filled(des, message) is not None,
                      f"the message has no empty label: {[n.name for n in des.find(message, role='label')]}")
            res.check(escape_dialog(des), "the message closes")
        res.check(des.wait(lambda: incomplete_tabs(des), 15) is not None,
                  f"the part read opens, its tab marked incomplete: {des.tabs()}")
        if KIND == "png":
            shown = des.wait(lambda: (lambda rg: rg if rg[0] > 5000 else None)(
                red_and_green(des.screenshot(os.path.join(folder, "shown.png")))), 15)
            res.check(shown is not None and shown[1] < 200,
                      f"the red rows read are shown and nothing green (red, green pixels): {shown}")

        activate_menu(des, "文件(F)", "打开...")
        res.check(des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
                  is not None, "打开... shows the open dialog")
        focus_dialog_and_type(des, cut)
        message = des.wait(lambda: incomplete_message(des), 30)
        res.check(message is not None, f"from 打开... a message says incomplete: {[w.name for w in des.dialogs()]}")
        if message is not None:
            res.check(labels_all_filled(des, message) is not None,
                      f"the message has no empty label: {[n.name for n in des.find(message, role='label')]}")
            res.check(escape_dialog(des), "the message closes")
        res.check(des.wait(lambda: len(incomplete_tabs(des)) == 2, 15) is not None,
                  f"a second picture opens: {des.tabs()}")

        des.key("ctrl+s")
        chooser = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
        res.check(chooser is not None, "Ctrl+S asks for a name")
        if chooser:
            escape_dialog(des)
        res.check(digest(cut) == before, "the original file is untouched")
        res.check(des.process.poll() is None, "the designer is still running")

    try:
        return run_designer(bin_dir, steps, argument=cut)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
