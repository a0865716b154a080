"""A photo cut short (the first tenth of the file), opened in the running designer from the
command line and again by 文件 › 打开...: each time a Chinese message says the file is
incomplete (with no empty label beside its text), the part read opens as a picture that is not
the file, and Ctrl+S asks for a name instead of writing over the original, which stays as it was."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (activate_menu, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              run_designer)


def incomplete_message(des):
    """A shown window other than the file chooser whose text says the file is incomplete."""
    for w in des.dialogs():
        if w.getRoleName() == "file chooser":
            continue
        if des.find(w, pred=lambda n: n.name and "文件不完整" in n.name and "cut.jpg" in n.name):
            return w
    return None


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
    whole = os.path.join(folder, "whole.jpg")
    subprocess.run(["convert", "-size", "800x600", "gradient:#d02020-#2020d0", "-attenuate", "0.5",
                    "+noise", "Gaussian", "-quality", "95", whole], check=True)
    cut = os.path.join(folder, "cut.jpg")
    with open(whole, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 10])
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
