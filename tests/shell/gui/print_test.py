"""Printing reached as a person reaches it: 文件 › 打印预览 opens the preview window, Ctrl+P
opens the print dialog; both close again and the designer goes on."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import activate_menu, escape_dialog, make_picture, run_designer  # noqa: E402


def steps(des, res):
    des.wait(lambda: "print.png" in des.tabs(), 20)
    res.check(des.enabled(des.menu_item("文件(F)", "打印...")), "打印... is enabled with a picture open")
    res.check(activate_menu(des, "文件(F)", "打印预览"), "打印预览 is enabled with a picture open")
    preview = des.wait(lambda: des.dialogs(), 20)
    res.check(bool(preview), "打印预览 opens the preview window")
    if preview:
        res.check(escape_dialog(des) or des.wait(lambda: not des.dialogs(), 10) is not None,
                  "the preview window closes")
        des.wait(lambda: not des.dialogs(), 10)
    des.key("ctrl+p")
    dialog = des.wait(lambda: des.dialogs(), 20)
    res.check(bool(dialog), "Ctrl+P opens the print dialog")
    if dialog:
        res.check(escape_dialog(des), "the print dialog closes with Esc")
    res.check(des.process.poll() is None, "the designer goes on after printing was left")


if __name__ == "__main__":
    folder = tempfile.mkdtemp(prefix="tesvan-print-")
    picture = make_picture(os.path.join(folder, "print.png"))
    sys.exit(run_designer(sys.argv[1], steps, picture))
