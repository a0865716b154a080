"""What arrives from outside while a dialog of the designer is up waits for the dialog: a file
handed to the running designer by a second start while the text panel's colour table is up
("textcolour"), or while the GIF maker's 保存GIF chooser is up ("gifsave"). The colour chosen
still lands on the picture the panel was opened for, the animation holds the frames there were
when it was asked for, and the file opens afterwards. What the pictures show is read from
screenshots, the animation by ImageMagick.

usage: arrival_under_dialog_test.py BIN_DIR textcolour|gifsave   (under dbus-run-session)"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "textpanel", "gui"))
from designer_session import (Designer, run_scenario, Shot, activate_menu, centre, make_picture,  # noqa: E402
                              view_box)
from dialogs_test import type_file_name  # noqa: E402
from keep_work_test import file_chooser, frame_colours  # noqa: E402
from written_frames_test import click_save_gif  # noqa: E402
from own_picture_test import show_tab  # noqa: E402
from textpanel_test import Screen, panel, text_tool_at  # noqa: E402

BLUE = (48, 128, 192)
WAIT_NOTE = "waits until the dialogs on show are closed"


def is_magenta(p):
    """Magenta text drawn smooth over the blue picture (red text there keeps its blue low)."""
    return p[0] > 140 and p[1] < 90 and p[2] > 200


def magenta_in(des, box):
    shot = Shot(des)
    return any(is_magenta(shot.pixel(x, y)) for y in range(box[1], box[3], 2) for x in range(box[0], box[2], 2))


def colour_table(des):
    found = [d for d in des.dialogs() if d.name == "颜色表"]
    return found[0] if found else None


def choose_in_table(des, res, hex_text):
    """Writes the colour into the table's 色码 field and presses 确定."""
    table = colour_table(des)
    fields = des.find(table, role="text")
    res.check(len(fields) == 7, f"the colour table shows its seven fields: {len(fields)}")
    hex_field = fields[-1]
    shown = hex_field.queryText().getText(0, -1)
    hex_field.queryEditableText().setTextContents(("#" if shown.startswith("#") else "") + hex_text)
    ok = [b for b in des.find(table, role="push button") if b.name == "确定"]
    res.check(bool(ok), "the colour table has 确定")
    des.click_at(*centre(ok[0]))
    res.check(des.wait(lambda: colour_table(des) is None, 10) is not None, "确定 closes the colour table")


def textcolour_scenario(bin_dir, display, work, res):
    """Blue gets a text layer and its 文字颜色 table opens; a second start hands green over
    meanwhile. Magenta chosen in the table colours blue's
    text; green opens once the table is closed."""
    blue = make_picture(os.path.join(work, "blue.png"), "xc:rgb(48,128,192)", "640x480")
    green = make_picture(os.path.join(work, "green.png"), "xc:rgb(64,160,64)", "640x480")
    des = Designer(bin_dir, display, blue)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "blue.png shows")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        swatch = des.wait(lambda: [b for b in des.find(panel(des), role="push button")
                                   if b.name == "文字颜色" and des.enabled(b)], 10)
        res.check(bool(swatch), "the text panel shows its 文字颜色 swatch")
        des.click_at(*centre(swatch[0]))
        res.check(des.wait(lambda: colour_table(des), 10) is not None, "文字颜色 opens the colour table")

        hand_over(bin_dir, des, res, green)

        choose_in_table(des, res, "FF00FF")
        res.check(des.wait(lambda: "green.png" in des.tabs(), 20) is not None,
                  f"green opens once the table is closed: {des.tabs()}")
        res.check(show_tab(des, "blue.png"), "blue.png's tab is clicked")
        res.check(des.wait(lambda: magenta_in(des, box), 10) is not None, "blue's text is magenta")
        res.check(des.process.poll() is None, "the designer lives")
    finally:
        des.close()


def hand_over(bin_dir, des, res, path):
    """A second start hands the file to the running designer, which takes it up."""
    name = os.path.basename(path)
    second = subprocess.run([os.path.join(bin_dir, "Tesvan"), path], env=des.env, timeout=120,
                            capture_output=True, text=True)
    res.check(second.returncode == 0, f"the second start hands {name} over: {second.stderr[-400:]}")
    taken = des.wait(lambda: WAIT_NOTE in des.stderr_text() or name in des.tabs(), 20)
    res.check(taken is not None, f"the designer takes up {name}: {des.tabs()}")


def gifsave_scenario(bin_dir, display, work, res):
    """Cyan and yellow are in the GIF maker's strip when 保存GIF asks for a file; a second start
    hands magenta over meanwhile. The animation written holds cyan and yellow; magenta opens
    once the chooser is answered."""
    cyan = make_picture(os.path.join(work, "cyan.png"), "xc:rgb(20,220,220)", "60x40")
    yellow = make_picture(os.path.join(work, "yellow.png"), "xc:rgb(220,200,20)", "60x40")
    magenta = make_picture(os.path.join(work, "magenta.png"), "xc:rgb(220,20,220)", "60x40")
    gif = os.path.join(work, "strip.gif")
    des = Designer(bin_dir, display, [cyan, yellow])
    try:
        res.check(des.wait(lambda: "cyan.png" in des.tabs() and "yellow.png" in des.tabs(), 20) is not None,
                  f"both pictures open: {des.tabs()}")
        res.check(activate_menu(des, "文件(F)", "制作GIF动画"), "制作GIF动画 is enabled")
        click_save_gif(des, res)
        res.check(file_chooser(des) is not None, "保存GIF asks for the file")
        hand_over(bin_dir, des, res, magenta)
        type_file_name(des, gif)
        res.check(des.wait(lambda: os.path.exists(gif) and frame_colours(gif), 30) is not None, "the animation is written")
        colours = frame_colours(gif)
        res.check(len(colours) == 2, f"the animation holds the two frames of the strip: {colours}")
        res.check(des.wait(lambda: "magenta.png" in des.tabs(), 20) is not None,
                  f"magenta opens once the chooser is answered: {des.tabs()}")
        res.check(des.process.poll() is None, "the designer lives")
    finally:
        des.close()


def main():
    return run_scenario({"textcolour": textcolour_scenario, "gifsave": gifsave_scenario}, "tesvan-arrival-")


if __name__ == "__main__":
    sys.exit(main())
