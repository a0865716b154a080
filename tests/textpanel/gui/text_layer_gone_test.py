"""The text panel never outlives its layer, in the running designer: after 图层 › 合并图层 takes
the text layer away, the panel hides or shows a layer the picture holds, and what is typed into
it then shows in the picture.

usage: text_layer_gone_test.py BIN_DIR merge   (under dbus-run-session)"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "gui"))
from designer_session import activate_menu, run_designer  # noqa: E402
from textpanel_test import (BLUE, Screen, focus_panel, panel, panel_text, text_tool_at, type_char,  # noqa: E402
                            type_into_panel, wait_change)


def gone_by(take_away):
    def steps(des, res):
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "the picture is shown")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "the panel shows 请输入")
        res.check(focus_panel(des), "the panel takes the keys")
        res.check(type_into_panel(des, "ABC"), f"ABC typed: {panel_text(des)}")
        take_away(des)
        # Hidden, or bound to a text layer the picture still holds: then typing shows.
        gone = des.wait(lambda: panel(des) is None or panel_text(des) != "ABC", 10)
        if gone is None and panel(des) is not None:
            shot = Screen(des)
            res.check(focus_panel(des) and type_char(des, "ABC", "ABCX", "X") and
                      wait_change(des, shot, box) is not None,
                      "the panel still showing ABC after its layer went types into the picture")
    return steps


def merged(des):
    activate_menu(des, "图层(L)", "合并图层")


def main():
    bin_dir, case = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-textgone-")
    picture = os.path.join(folder, "blue.png")
    os.system(f"convert -size 640x480 'xc:rgb(48,128,192)' {picture}")
    return run_designer(bin_dir, gone_by({"merge": merged}[case]), picture)


if __name__ == "__main__":
    sys.exit(main())
