"""Tools that keep working on the picture they were opened for while a person moves on: with two
pictures open, the text panel across a tab switch, a site resource whose file arrives after the
person switched pictures or closed them, and the frame-making panel and the mask over the menus
when their picture closes. What each picture shows is read from screenshots.

usage: own_picture_test.py BIN_DIR text|resources|mask   (under dbus-run-session)"""

import os
import shutil
import sys
import tempfile

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "textpanel", "gui"))
from designer_session import (Designer, run_scenario, Shot, activate_menu, centre,  # noqa: E402
                              focus_dialog_and_type, make_picture, pause, scaled, settled_shot, showing,
                              view_box)
import designer_session  # noqa: E402
from textpanel_test import Screen, focus_panel, panel, panel_text, text_tool_at, type_into_panel  # noqa: E402
from webpanes_test import download_list, page_of, resource_page, start_server  # noqa: E402

BLUE, RED, MAGENTA = (48, 128, 192), (208, 32, 32), (192, 32, 192)


def open_picture(des, res, path):
    """文件/打开... with the path typed into the chooser, as a person does."""
    name = os.path.basename(path)
    activate_menu(des, "文件(F)", "打开...")
    focus_dialog_and_type(des, path, title="打开")
    res.check(des.wait(lambda: name in des.tabs(), 15) is not None, f"{name} opens: {des.tabs()}")
    settled_shot(des, view_box(des))


def show_tab(des, name):
    """Clicks the picture's tab, whose name ends in * once the picture changed."""
    tab = des.wait(lambda: [t for t in des.find(des.frame, role="page tab")
                            if t.name in (name, name + "*") and showing(t)], 10)
    if tab:
        des.click_at(*centre(tab[0]))
        des.wait(lambda: tab[0].getState().contains(pyatspi.STATE_SELECTED), 10)
        settled_shot(des, view_box(des))
    return bool(tab)


def close_all(des):
    """文件/关闭所有 through the menu's own action (the mask lies over the menu bar). Only for
    unchanged pictures: a save question asked inside the action holds the accessibility queries."""
    designer_session.close_all(des, through_action=True)


def region(shot, box):
    return [shot.rgb[(y * shot.width + box[0]) * 3:(y * shot.width + box[2] + 1) * 3] for y in range(box[1], box[3] + 1)]


def text_scenario(bin_dir, display, work, res):
    """Blue and green each get a text layer; back on blue, the panel edits blue's layer (or
    hides), and what is typed there never reaches green."""
    blue = make_picture(os.path.join(work, "blue.png"), "xc:rgb(48,128,192)", "640x480")
    green = make_picture(os.path.join(work, "green.png"), "xc:rgb(64,160,64)", "640x480")
    des = Designer(bin_dir, display, blue)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "blue.png shows")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        focus_panel(des)
        res.check(type_into_panel(des, "BLUE"), "BLUE is typed: " + panel_text(des))

        open_picture(des, res, green)
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "green's new text layer is in the panel")
        focus_panel(des)
        res.check(type_into_panel(des, "GREEN"), "GREEN is typed: " + panel_text(des))
        green_shot = settled_shot(des, (box[0], box[1], box[2] + 1, box[3] + 1))

        res.check(show_tab(des, "blue.png"), "blue.png's tab is clicked")
        follows = des.wait(lambda: panel(des) is None or panel_text(des) == "BLUE", 10)
        res.check(follows is not None, f"after the switch the panel shows blue's text or hides: {panel_text(des)}")
        if panel(des) is not None:
            blue_shot = Shot(des)
            focus_panel(des)
            res.check(type_into_panel(des, "Z", shown="BLUE"), "Z replaces blue's text: " + panel_text(des))
            res.check(des.wait(lambda: region(Shot(des), box) != region(blue_shot, box), 5) is not None,
                      "blue's picture follows the key")

        res.check(show_tab(des, "green.png"), "green.png's tab is clicked")
        res.check(des.wait(lambda: panel(des) is None or panel_text(des) == "GREEN", 10) is not None,
                  f"green's layer still says GREEN: {panel(des) and panel_text(des)}")
        res.check(des.wait(lambda: region(Shot(des), box) == region(green_shot, box), 10) is not None,
                  "green's picture is as it was before the switch")
    finally:
        des.close()


def background_arrived(des, box):
    """Whether the background's colour shows in the picture's middle."""
    shot = Shot(des)
    x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    return max(abs(a - b) for a, b in zip(shot.pixel(x, y), MAGENTA)) <= 24


def resources_scenario(bin_dir, display, work, res):
    """A network background clicked for one picture arrives late: after a switch to the other
    picture it goes into its own; after 关闭所有 it is dropped with a word."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    try:
        os.makedirs(os.path.join(site, "bg", "pics"))
        for n in (1, 2):
            make_picture(os.path.join(site, "bg", "pics", f"stall{n}.png"), "xc:#c020c0", "400x300")
        server, port, log = start_server(site)
        red = make_picture(os.path.join(work, "red.png"), "xc:#d02020", "400x300")
        blue = make_picture(os.path.join(work, "blue.png"), "xc:rgb(48,128,192)", "400x300")
        des = Designer(bin_dir, display, argument=red, site_host=f"127.0.0.1:{port}")
        try:
            box = des.wait(lambda: Shot(des).find(RED, tolerance=20), 20)
            res.check(box is not None, "red.png shows")
            open_picture(des, res, blue)
            # Each case: the page's resource, what happens before the file comes, and the check.
            for n, meanwhile in ((1, "switch"), (2, "close")):
                resource_page(site, 70, f"pics/stall{n}.png", "#40a040")
                activate_menu(des, "资源(R)", "网络背景")
                spot = des.wait(lambda: page_of(des), 20)
                res.check(spot is not None, "the background page shows in the pane")
                if spot is None:
                    return
                asked = lambda: f"/bg/pics/stall{n}.png" in open(log).read()  # noqa: E731
                des.click_at(spot[0] + 20, spot[1] + 200)
                if des.wait(asked, 10) is None:
                    des.click_at(spot[0] + 20, spot[1] + 200)   # a click lost while the page settled
                res.check(des.wait(asked, 10) is not None, f"background {n} is asked for")
                if meanwhile == "switch":
                    res.check(show_tab(des, "red.png"), "red.png's tab is clicked")
                    # The download list is put away so that it hides nothing of the picture.
                    listed = download_list(des)
                    if listed is not None:
                        des.click_at(*centre(des.find(listed, role="push button", name="关闭")[0]))
                    res.check(des.wait(lambda: download_list(des) is None, 10) is not None,
                              "the download list is put away")
                    before = Shot(des)
                    open(os.path.join(site, f"release{n}"), "w").close()
                    pause(3.0)
                    res.check(region(Shot(des), box) == region(before, box), "the background leaves red.png alone")
                    res.check(show_tab(des, "blue.png"), "blue.png's tab is clicked")
                    res.check(des.wait(lambda: background_arrived(des, box), 15) is not None,
                              "the background went into blue.png, the picture it was clicked for")
                else:
                    # Through the menu as a person clicks it: blue.png changed, and the save
                    # question asked from inside an accessibility action would hold the
                    # accessibility queries until it is answered.
                    res.check(designer_session.close_all(des), "关闭所有 closes the pictures, the changed one after 否")
                    open(os.path.join(site, f"release{n}"), "w").close()
                    said = des.wait(lambda: [d for d in des.dialogs() if des.find(
                        d, pred=lambda node: "已经关闭" in (node.name or ""))], 15)
                    res.check(said is not None, "the late background is dropped with a word")
                    if said:
                        des.click_at(*centre(des.find(said[0], role="push button")[0]))
                        res.check(des.wait(lambda: not showing(said[0]), 10) is not None, "the word is put away")
                    res.check(not des.tabs(), f"no picture is opened for it: {des.tabs()}")
        finally:
            des.close()
            server.terminate()
            server.wait(scaled(5))
    finally:
        shutil.rmtree(site, ignore_errors=True)


def masks(des):
    """The shown windows lying over the top 140 pixels of the main window: the mask."""
    top = des.frame.queryComponent().getExtents(0)
    found = []
    for w in des.windows():
        try:
            e = w.queryComponent().getExtents(0)
            if w != des.frame and showing(w) and e.height == 140 and abs(e.y - top.y) <= 40:
                found.append(w)
        except Exception:
            pass
    return found


def mask_scenario(bin_dir, display, work, res):
    """制作相框 and the 调整 page lay the mask over the menus; 关闭所有 ends the mask and the
    frame-making panel with their picture."""
    picture = make_picture(os.path.join(work, "red.png"), "xc:#d02020", "400x300")
    for menu, item, panel_name in (("图层(L)", "制作相框", "制作相框"), ("图像(I)", "图像调整", None)):
        des = Designer(bin_dir, display, picture)
        try:
            res.check(des.wait(lambda: "red.png" in des.tabs(), 15) is not None, "the picture opens")
            des.click(des.menu_item(menu, item))
            res.check(des.wait(lambda: masks(des), 10) is not None, f"{item} lays the mask over the menus")
            if panel_name:
                res.check(des.wait(lambda: [d for d in des.dialogs() if d.name == panel_name], 10) is not None,
                          f"{item} shows its panel")
            close_all(des)
            res.check(des.wait(lambda: not des.tabs(), 10) is not None, "关闭所有 closes the pictures")
            res.check(des.wait(lambda: not masks(des), 10) is not None, f"the mask of {item} ends with its picture")
            if panel_name:
                res.check(des.wait(lambda: not [d for d in des.dialogs() if d.name == panel_name], 10) is not None,
                          f"the {panel_name} panel ends with its picture")
            # The menus answer again: 打开... shows its chooser.
            activate_menu(des, "文件(F)", "打开...")
            res.check(des.wait(lambda: des.dialogs(), 10) is not None, "the menus answer after the picture closed")
        finally:
            des.close()


def main():
    return run_scenario({"text": text_scenario, "resources": resources_scenario, "mask": mask_scenario}, "tesvan-own-")


if __name__ == "__main__":
    sys.exit(main())
