"""The text panel never outlives its layer, in the running designer: after 图层 › 合并图层, the tool
bar's 删除, the cartoon panel's 整体合并 or closing the picture takes the text layer away, the
panel hides or shows a layer the picture holds, and what is typed into it then shows in the
picture.

usage: text_layer_gone_test.py BIN_DIR merge|delete|merge_all|close   (under dbus-run-session)"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "gui"))
from designer_session import activate_menu, close_all, run_designer  # noqa: E402
from textpanel_test import (BLUE, Screen, focus_panel, panel, panel_text, text_tool_at, type_char,  # noqa: E402
                            type_into_panel, wait_change)


def gone_by(take_away, before=None):
    def steps(des, res):
        # The picture named at the start is drawn once it has been read.
        box = des.wait(lambda: Screen(des).box_of(BLUE), 60, 0.2)
        res.check(box is not None, "the picture is shown")
        if before:
            before(des, res)
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "the panel shows 请输入")
        res.check(focus_panel(des), "the panel takes the keys")
        res.check(type_into_panel(des, "ABC"), f"ABC typed: {panel_text(des)}")
        take_away(des, res)
        # Hidden, or bound to a text layer the picture still holds: then typing shows.
        gone = des.wait(lambda: panel(des) is None or panel_text(des) != "ABC", 10)
        if gone is None and panel(des) is not None:
            shot = Screen(des)
            res.check(focus_panel(des) and type_char(des, "ABC", "ABCX", "X") and
                      wait_change(des, shot, box) is not None,
                      "the panel still showing ABC after its layer went types into the picture")
    return steps


def merged(des, res):
    activate_menu(des, "图层(L)", "合并图层")


def deleted(des, res):
    des.click(des.button("删除图像"))


def background_layer(des, res):
    """整体合并 wants two layers: the picture's background becomes the first."""
    des.wait(lambda: des.enabled(des.menu_item("图层(L)", "背景转换为图层")), 15)
    activate_menu(des, "图层(L)", "背景转换为图层")
    res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", "复制图层")), 10) is not None,
              "the background is a layer")


def merged_all(des, res):
    # The cartoon panel works on the picture clicked last: the text tool's click was on it.
    res.check(activate_menu(des, "文件(F)", "卡通制作工具箱"), "卡通制作工具箱 is enabled")
    cartoon = des.wait(lambda: [w for w in des.dialogs() if w.name.startswith("卡通制作工具箱")], 10)
    res.check(cartoon is not None, "the cartoon panel shows")
    button = des.wait(lambda: [b for b in des.find(cartoon[0], name="整体合并", role="push button")
                               if des.enabled(b)], 10)
    res.check(button is not None, "整体合并 is enabled for the background and the text")
    des.click(button[0])


def closed(des, res):
    res.check(close_all(des, "否"), "关闭所有 answered 否 closes the picture")


# How the text layer goes, and what the picture needs before the text tool.
CASES = {"merge": (merged, None), "delete": (deleted, None), "merge_all": (merged_all, background_layer),
         "close": (closed, None)}


def main():
    bin_dir, case = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-textgone-")
    picture = os.path.join(folder, "blue.png")
    os.system(f"convert -size 640x480 'xc:rgb(48,128,192)' {picture}")
    return run_designer(bin_dir, gone_by(*CASES[case]), picture)


if __name__ == "__main__":
    sys.exit(main())
