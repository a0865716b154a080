"""Tool windows that stay open while their picture closes, driven as a person drives them: the
text panel, the cartoon panel and the GIF maker are open when 文件 › 关闭所有 closes the
picture; their buttons and the panel's text box then change nothing and the designer lives on
(under the sanitized build its error output holds no report, which the session checks when it
closes), and a picture opened afterwards works with the text panel again."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "textpanel", "gui"))
from designer_session import (pause, activate_menu, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              run_designer, window_ids)
from batch_test import all_windows_find  # noqa: E402
from textpanel_test import BLUE, Screen, focus_panel, panel, panel_text, text_tool_at  # noqa: E402

CARTOON = "卡通制作工具箱 测试中"


def press_all(des, res, window, names, what):
    """Presses each named button through its accessible action; a window one opens (a file
    dialog of the GIF maker, a message) is closed with Esc."""
    for name in names:
        found = des.find(window, name=name)
        res.check(bool(found), f"{what} has {name}")
        if not found:
            continue
        before = len(window_ids(des.env))
        des.click(found[0])
        pause(0.5)
        if len(window_ids(des.env)) > before:
            escape_dialog(des)
        res.check(des.process.poll() is None, f"the designer is alive after {what}'s {name}")


def steps(des, res, picture):
    # The picture is read off the user-interface thread: it shows a moment after the window.
    box = des.wait(lambda: Screen(des).box_of(BLUE), 15)
    res.check(box is not None, "the picture is shown")
    if box is None:
        return
    text_tool_at(des, res, box[0] + 60, box[1] + 80)
    res.check(activate_menu(des, "文件(F)", "卡通制作工具箱"), "卡通制作工具箱 is enabled")
    cartoon = des.wait(lambda: next((w for w in des.dialogs() if w.name == CARTOON), None), 10)
    res.check(cartoon is not None, "the cartoon panel shows")
    res.check(activate_menu(des, "文件(F)", "制作GIF动画"), "制作GIF动画 is enabled")
    gif = des.wait(lambda: all_windows_find(des, "push button", "全部输出"), 10)
    res.check(gif is not None, "the GIF maker shows")

    # The tool windows may lie over the menu bar: the menu opens through its key (the item's
    # accessible action would hold the program's accessibility while the save prompt shows).
    activate_menu(des, "文件(F)", "关闭所有", by_key=True)
    no = des.wait(lambda: next((b for w in des.dialogs() for b in des.find(w, role="push button")
                                if b.name.startswith("否")), None), 10)
    if no is not None:
        des.click(no)
    res.check(des.wait(lambda: not des.tabs(), 10) is not None, f"关闭所有 closes the picture: {des.tabs()}")

    if panel(des) is not None:
        press_all(des, res, panel(des), ("上一个", "下一个", "加粗", "添加水印"), "the text panel")
        focus_panel(des)
        subprocess.run(["xdotool", "type", "--delay", "30", "ab"], env=des.env)
        pause(0.5)
        res.check(des.process.poll() is None, "the designer is alive after typing into the text panel")
    if cartoon is not None:
        press_all(des, res, cartoon, ("多边形套索", "清除", "合并脸部", "整体合并"), "the cartoon panel")
    strip = next((w for w in des.windows() if w is not None and des.find(w, role="push button", name="全部输出")), None)
    if strip is not None:
        press_all(des, res, strip, ("全部输出", "全部加相框"), "the GIF maker")

    # A picture opened again: the text tool and its panel work on it.
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: len(des.dialogs()) > 0, 10)
    focus_dialog_and_type(des, picture)
    box = des.wait(lambda: Screen(des).box_of(BLUE), 15)
    res.check(box is not None, "a picture opens again")
    if box is None:
        return
    text_tool_at(des, res, box[0] + 60, box[1] + 80)
    res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None,
              "the text panel takes the new picture's text layer")


def main():
    folder = tempfile.mkdtemp(prefix="tesvan-toolwindows-")
    picture = os.path.join(folder, "blue.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", picture], check=True)
    try:
        return run_designer(sys.argv[1], lambda des, res: steps(des, res, picture), picture)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
