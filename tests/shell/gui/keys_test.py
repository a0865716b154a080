"""The designer's accelerators pressed on its real window, and what a person sees of them: Save
of a JPEG writes a JPEG whatever list row the dialog proposes, Ctrl+Z and Ctrl+Y take a change
back and forth on the screen, copy and paste go through the system clipboard (also image/jpeg
from another program, and the copied picture outlives the program when a clipboard manager
runs), and every status pane stays readable while a job runs."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (pause, scaled, Shot, activate_menu, close_all, escape_dialog,  # noqa: E402
                              focus_dialog_and_type, quit_designer, run_designer, settled_shot, view_box, wait_for,
                              window_ids)

RED, BLUE = (220, 20, 20), (20, 20, 220)


def identify(path):
    return subprocess.run(["identify", "-format", "%m %wx%h", path], capture_output=True, text=True).stdout.strip()


def in_view(des, colour, shot=None):
    """The bounding box of the colour inside the document's view, not elsewhere on the screen:
    the tool bar's 删除 shows a red cross once a layer is selected, which a look at the whole
    screen takes for the picture's top left (a click meant for the picture then hits 删除)."""
    shot = shot or Shot(des)
    x0, y0, x1, y1 = view_box(des)
    found = [(x, y) for y in range(y0, y1, 4) for x in range(x0, x1, 4)
             if all(abs(c - k) <= 40 for c, k in zip(shot.pixel(x, y), colour))]
    if not found:
        return None
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return [min(xs), min(ys), max(xs), max(ys)]


def red_above_blue(des):
    shot = Shot(des)
    red, blue = in_view(des, RED, shot), in_view(des, BLUE, shot)
    return red is not None and blue is not None and red[1] < blue[1]


def undo_enabled(des):
    return des.enabled(des.menu_item("编辑(E)", "撤消"))


def open_picture(des, path):
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, path)
    des.wait(lambda: os.path.basename(path) in des.tabs(), 15)
    settled_shot(des, view_box(des))


def save_and_undo(des, res, folder, picture):
    des.key("ctrl+Down")   # no layer to move: the picture stays as it is
    pause(0.5)
    res.check(not undo_enabled(des) and red_above_blue(des), "Ctrl+Down without layers changes nothing")
    activate_menu(des, "图像(I)", "垂直翻转")
    res.check(des.wait(lambda: undo_enabled(des), 20) is not None, "the flip ran")
    res.check(des.wait(lambda: not red_above_blue(des), 5) is not None, "the picture shows flipped")
    des.key("ctrl+z")
    res.check(des.wait(lambda: red_above_blue(des), 5) is not None, "Ctrl+Z restores the pixels")
    des.key("ctrl+y")
    res.check(des.wait(lambda: not red_above_blue(des), 5) is not None, "Ctrl+Y redoes the flip")

    # Ctrl+S asks for the file: the proposed name is a JPEG's, and Enter writes a JPEG.
    des.key("ctrl+s")
    dialog = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    res.check(dialog is not None, "Ctrl+S shows the save dialog")
    if dialog:
        names = [t.queryText().getText(0, -1) for t in des.find(dialog[0], role="text")]
        res.check("Tesvan_comhalves.jpg" in names, f"the proposed name is the JPEG's: {names}")
        combos = [c.name for c in des.find(dialog[0], role="combo box")]
        res.check("JPG files" in combos, f"the list shows JPG files: {combos}")
        focus_dialog_and_type(des, None)
        saved = os.path.join(folder, "Tesvan_comhalves.jpg")
        res.check(des.wait(lambda: os.path.exists(saved) and identify(saved).startswith("JPEG 200x150"), 10)
                  is not None, f"Enter writes a JPEG: {identify(saved) if os.path.exists(saved) else 'none'}")
        res.check(not [f for f in os.listdir(folder) if f.endswith(".bmp")], "no BMP is written")
        # A JPEG written then offers its options; Esc keeps the file as written.
        options = des.wait(lambda: [d for d in des.dialogs() if d.name == "保存设置"], 10)
        res.check(options is not None, "the JPEG options follow the save")
        if options:
            escape_dialog(des)
        res.check(des.wait(lambda: "Tesvan_comhalves" in des.tabs(), 5) is not None, f"the tab follows: {des.tabs()}")

    # Ctrl+Shift+S saves the layered document under the name the user gives.
    des.key("ctrl+shift+s")
    layered = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    res.check(layered is not None, "Ctrl+Shift+S shows the save dialog")
    if layered:
        res.check(layered[0].name == "保存文件:Tesvan_comhalves", f"the layered save's title: {layered[0].name}")
        tvc = os.path.join(folder, "layered.tvc")
        focus_dialog_and_type(des, tvc)
        res.check(des.wait(lambda: os.path.exists(tvc) and os.path.getsize(tvc) > 0, 10) is not None,
                  "Enter writes the .tvc document")


def layer_keys(des, res):
    """Two layers, the bottom one selected: the arrangement keys move it and the menu's items
    follow the selected layer's place."""
    activate_menu(des, "图层(L)", "背景转换为图层")
    activate_menu(des, "图层(L)", "复制图层")
    top = lambda: des.enabled(des.menu_item("图层(L)", "排列", "移到最前"))  # noqa: E731
    bottom = lambda: des.enabled(des.menu_item("图层(L)", "排列", "移到最后"))  # noqa: E731
    res.check(des.wait(lambda: top() and not bottom(), 10) is not None, "the bottom layer of two is selected")
    # A click on the part of the bottom layer the copy (50 pixels right and down) leaves free,
    # once the view has settled.
    settled_shot(des, view_box(des))
    click_into_view(des, True)
    res.check(des.wait(lambda: top() and not bottom(), 5) is not None, "a click keeps the bottom layer selected")
    for keys, at_top in (("ctrl+Up", True), ("ctrl+Down", False)):
        res.check(des.key_until([keys], lambda: top() != at_top and bottom() == at_top),
                  f"{keys} moves the layer {'up' if at_top else 'down'}")
    # To the top and back to the bottom: the bottom layer is selected again.
    res.check(des.key_until(["ctrl+shift+Up"], lambda: not top() and bottom()), "Ctrl+Shift+Up moves it to the top")
    res.check(des.key_until(["ctrl+shift+Down"], lambda: top() and not bottom()),
              "Ctrl+Shift+Down moves it to the bottom")
    # A design of layers copies as it is shown.
    des.key("ctrl+c")
    res.check(des.wait(lambda: "image/png" in subprocess.run(
        ["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True, text=True,
        env=des.env, timeout=scaled(5)).stdout, 5) is not None, "Ctrl+C copies a design of layers")


def clipboard_targets(des):
    """The kinds the clipboard's owner offers, as another program asks for them."""
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True, text=True,
                          env=des.env, timeout=scaled(10)).stdout.split()


def click_into_view(des, inside):
    """Clicks into the picture view, as a person does before using keys: on the picture's
    top-left part, or beside the picture."""
    red = in_view(des, RED)
    if red is None:
        return
    des.click_at(red[0] + 8, red[1] + 8) if inside else des.click_at(max(red[0] - 150, 400), red[1])


def zoom_keys(des, res):
    click_into_view(des, False)
    actual = lambda: des.enabled(des.menu_item("查看(V)", "实际像素 (1:1)"))  # noqa: E731
    res.check(des.key_until(["shift+equal"], actual), "+ zooms in")
    activate_menu(des, "查看(V)", "实际像素 (1:1)")
    des.wait(lambda: not actual(), 5)
    res.check(des.key_until(["minus"], actual), "- zooms out")


def clipboard_keys(des, res, folder):
    click_into_view(des, False)
    des.key("ctrl+c")
    png = os.path.join(folder, "copied.png")

    def copied():
        data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True,
                              env=des.env, timeout=scaled(5)).stdout
        if not data:
            return False
        with open(png, "wb") as f:
            f.write(data)
        return identify(png).startswith("PNG")

    res.check(des.wait(copied, 5) is not None, "Ctrl+C offers the picture as image/png")
    des.key("ctrl+v")
    res.check(des.wait(lambda: any(t.startswith("来自粘贴_") for t in des.tabs()), 10) is not None,
              "Ctrl+V opens the pasted picture")
    # In the view Ctrl+D discards a drawn outline; it is not the duplicate's shortcut there.
    click_into_view(des, False)
    des.key("ctrl+d")
    pause(1)
    res.check(not any(t.startswith("复制 ") for t in des.tabs()), "Ctrl+D in the view duplicates nothing")

    # Another program offers only a JPEG.
    jpeg = os.path.join(folder, "other.jpg")
    subprocess.run(["convert", "-size", "64x48", "xc:#20c020", jpeg], check=True)
    xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/jpeg", "-i", jpeg], env=des.env)
    res.check(wait_for(lambda: "image/jpeg" in clipboard_targets(des), 10) is not None, "the other program offers the JPEG")
    count = sum(t.startswith("来自粘贴_") for t in des.tabs())
    des.key("ctrl+v")
    res.check(des.wait(lambda: sum(t.startswith("来自粘贴_") for t in des.tabs()) > count, 10) is not None,
              "a JPEG from another program pastes as a new picture")
    green = des.wait(lambda: Shot(des).find((32, 192, 32), tolerance=50), 10)
    res.check(green is not None, "the pasted JPEG shows")
    xclip.terminate()


def job_with_wait_window(des, res, folder, big):
    """A long job on a large picture: the please-wait window shows while it runs and goes at
    its end; a screenshot of the frame meanwhile is kept beside the test's files."""
    open_picture(des, big)
    # The tab shows before so large a picture is read: the job is chosen once it is on the screen.
    res.check(des.wait(lambda: in_view(des, (255, 0, 0)), 120) is not None, "the large picture shows")
    before = set(window_ids(des.env))
    res.check(activate_menu(des, "图像(I)", "扭曲", "Twirl"), "Twirl is enabled on the large picture")
    shown = des.wait(lambda: set(window_ids(des.env)) - before, 10, step=0.02)
    res.check(shown is not None, "the please-wait window shows while the job runs")
    des.screenshot(os.path.join(folder, "job.png"))
    res.check(des.wait(lambda: not (set(window_ids(des.env)) - before), 60) is not None,
              "the please-wait window closes when the job ends")
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "撤消")), 20) is not None, "the job can be undone")


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-keys-")
    picture = os.path.join(folder, "halves.jpg")
    subprocess.run(["convert", "-size", "200x150", "xc:#dc1414", "-fill", "#1414dc", "-draw",
                    "rectangle 0,75 199,149", "-quality", "100", picture], check=True)
    manager_path = os.path.join(os.path.dirname(bin_dir), "tests", "tesvan_test_clipboard_manager")

    def start_manager():
        manager = subprocess.Popen([manager_path], stdout=subprocess.PIPE, env=dict(os.environ))
        manager.stdout.readline()
        return manager

    def steps(des, res):
        open_picture(des, picture)
        save_and_undo(des, res, folder, picture)
        zoom_keys(des, res)
        clipboard_keys(des, res, folder)
        close_all(des)
        open_picture(des, picture)
        layer_keys(des, res)
        big = os.path.join(folder, "big.jpg")
        # Large enough that the job outlasts a few looks at the screen on a fast machine.
        subprocess.run(["convert", "-size", "10000x7500", "gradient:red-blue", big], check=True)
        job_with_wait_window(des, res, folder, big)
        # Copy once more and end the program: the clipboard manager keeps the picture.
        close_all(des)
        open_picture(des, picture)
        des.key("ctrl+c")
        res.check(wait_for(lambda: "image/png" in clipboard_targets(des), 10) is not None, "Ctrl+C offers the picture")
        quit_designer(des, res)
        kept = os.path.join(folder, "kept.png")
        data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True,
                              timeout=scaled(10)).stdout
        with open(kept, "wb") as f:
            f.write(data)
        res.check(identify(kept).startswith("PNG 200x150"), f"the copied picture outlives the program: {identify(kept)}")

    return run_designer(bin_dir, steps, helper=start_manager)


if __name__ == "__main__":
    sys.exit(main())
