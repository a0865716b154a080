"""The adjustment page's effects on pictures whose pixels lie in a layer, through the real
designer: the first frame of an opened animated GIF ("frame") and a photo inserted into a design
with 图层 › 插入图像 and left selected ("photo"). Each effect either changes what the screen
shows of the picture, marks the tab "*" and is taken back by the page's 撤消, or leaves the
picture, the tab and the undo steps as they were and says in Chinese why.

layer_effects_test.py BIN_DIR frame|frame_dialogs|photo|photo_dialogs [EFFECT ...]   (under dbus-run-session)"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "effects"))
from designer_session import (pause, Shot, activate_menu, centre, focus_dialog_and_type,  # noqa: E402
                              run_designer, settled_shot)
from dialogs_test import adjust_page  # noqa: E402
from effect_documents_gui import adjust_button  # noqa: E402
from keep_work_test import can_undo, make, modified, select_tab  # noqa: E402

MAGENTA = (255, 0, 255)


def noisy(path, size, top, bottom):
    """A picture of noise over a gradient in a magenta border, by which it is found on the screen."""
    subprocess.run(["convert", "-size", size, f"gradient:{top}-{bottom}", "-attenuate", "0.4", "+noise", "Uniform",
                    "-bordercolor", "#ff00ff", "-border", "3", "PNG24:" + path], check=True)
    return path


def picture_box(des):
    """The magenta-bordered picture on the screen, inside its border."""
    box = Shot(des).find(MAGENTA, tolerance=20, step=2)
    return None if box is None else (box[0] + 4, box[1] + 4, box[2] - 4, box[3] - 4)


def region(shot, box):
    x0, y0, x1, y1 = box
    return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1))


def drag(des, x0, y, x1):
    env = des.env
    subprocess.run(["xdotool", "mousemove", str(x0), str(y), "mousedown", "1"], env=env)
    for step in range(1, 6):
        subprocess.run(["xdotool", "mousemove", str(x0 + (x1 - x0) * step // 5), str(y)], env=env)
        pause(0.1)
    subprocess.run(["xdotool", "mouseup", "1"], env=env)


def dialog_named(des, name, timeout=10):
    return des.wait(lambda: next((w for w in des.dialogs() if w.name == name), None), timeout)


def painted(des, dialog):
    """Waits until the dialog has been placed and painted: its table and tools are clicked where
    they show."""
    e = dialog.queryComponent().getExtents(0)
    settled_shot(des, (max(0, e.x), max(0, e.y), e.x + e.width, e.y + e.height))


def press_in(des, dialog, name):
    buttons = [b for b in des.find(dialog, role="push button") if b.name == name]
    if buttons:
        des.click_at(*centre(buttons[0]))
    return bool(buttons)


def message_texts(des):
    """The texts of a shown message box (a dialog with one 确定 and labels), when one shows."""
    for w in des.dialogs():
        buttons = [b.name for b in des.find(w, role="push button")]
        labels = [n.name for n in des.find(w, role="label") if n.name]
        if labels and buttons and all(b.startswith(("确定", "OK")) for b in buttons):
            return w, labels
    return None


# ---- The effects, each run as a person runs it ----

def one_click(name):
    def run(des, box):
        des.click_at(*centre(adjust_button(des, name)))
    return run


# The six kinds of the quick-fix strip share one road; 补光 (gamma, which itself pushes no undo
# step) and 暗度 (brightness) stand for them.
def quick_fix(name):
    def run(des, box):
        des.click_at(*centre(adjust_button(des, name)))
        strip = dialog_named(des, "快速调整")
        if strip is None:
            return
        e = strip.queryComponent().getExtents(0)
        drag(des, e.x + 10, e.y + 18, e.x + 400)
        pause(1)
        press_in(des, strip, "应 用")
    return run


def effect_dialog(name, pick=False):
    def run(des, box):
        des.click_at(*centre(adjust_button(des, name)))
        dialog = dialog_named(des, name)
        if dialog is None:
            return
        pause(1)
        if pick:
            # The skin colour, or the centre, is picked in the picture.
            des.click_at((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
            pause(1)
        press_in(des, dialog, "确定")
    return run


def colourise(des, box):
    des.click_at(*centre(adjust_button(des, "着色")))
    dialog = dialog_named(des, "着色")
    if dialog is None:
        return
    painted(des, dialog)
    e = dialog.queryComponent().getExtents(0)
    des.click_at(e.x + 39 + 50, e.y + 37 + 50)
    pause(1)
    press_in(des, dialog, "确定")


def retouch(des, box):
    des.click_at(*centre(adjust_button(des, "美肤")))
    dialog = dialog_named(des, "美肤")
    if dialog is None:
        return
    painted(des, dialog)
    tool = [b for b in des.find(dialog, role="toggle button") if b.name == "磨  皮"]
    if not tool:
        return
    des.click_at(*centre(tool[0]))
    des.wait(lambda: des.checked(tool[0]), 5)
    before = region(Shot(des), box)
    des.click_at((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    des.wait(lambda: region(Shot(des), box) != before, 10)
    press_in(des, dialog, "确定")


# The page's one-click buttons and its quick-fix strip, then its effect dialogs.
EFFECTS = [
    ("手气不错", one_click("手气不错")),
    ("自动颜色", one_click("自动颜色")),
    ("褐色(旧相片)", one_click("褐色(旧相片)")),
    ("黑白", one_click("黑白")),
    ("补光", quick_fix("补光")),
    ("暗度", quick_fix("暗度")),
]
DIALOG_EFFECTS = [
    ("着色", colourise),
    ("柔光镜", effect_dialog("柔光镜")),
    ("柔肤", effect_dialog("柔肤", pick=True)),
    ("柔焦", effect_dialog("柔焦")),
    ("黑白彩色显现", effect_dialog("黑白彩色显现")),
    ("美肤", retouch),
]


def outcome(des, box, before):
    """Waits until the effect showed on the screen and marked the tab, or a message came; gives
    (changed, marked, message texts)."""
    def settled():
        shown = message_texts(des)
        if shown:
            return "message"
        if modified(des) and region(Shot(des), box) != before:
            return "changed"
        return None

    des.wait(settled, 20)
    # The effect is read once it has been painted whole.
    after = settled_shot(des, box)
    shown = message_texts(des)
    return region(after, box) != before, modified(des), shown


def take_back(des, box, before):
    """The page's 撤消 until the tab has no mark; true once the picture shows as before."""
    for _ in range(4):
        if not modified(des):
            break
        des.click_at(*centre(adjust_button(des, "撤消")))
        des.wait(lambda: not modified(des), 10)
    return des.wait(lambda: region(Shot(des), box) == before, 10) is not None


def each_effect(des, res, effects, names):
    box = des.wait(lambda: picture_box(des), 10)
    res.check(box is not None, "the picture shows")
    res.check(adjust_page(des), "the adjustment page shows")
    before = region(Shot(des), box)
    for name, run in effects:
        if names and name not in names:
            continue
        if des.wait(lambda: adjust_button(des, name), 10) is None:
            res.check(False, f"the page shows {name}")
        undo_before = can_undo(des)
        run(des, box)
        changed, marked, shown = outcome(des, box, before)
        print(f"{name}: changed={changed} marked={marked} undo={can_undo(des)} message={shown and shown[1]}",
              flush=True)
        if shown:
            window, texts = shown
            res.check(not marked and can_undo(des) == undo_before and any("图层" in t for t in texts),
                      f"{name}: the message says why, leaving the tab and the undo steps: {texts}")
            des.click_at(*centre(next(b for b in des.find(window, role="push button"))))
            des.wait(lambda: message_texts(des) is None, 10)
            res.check(des.wait(lambda: region(Shot(des), box) == before, 10) is not None,
                      f"{name}: the picture shows as before")
            continue
        res.check(changed and marked, f"{name}: the effect shows on the picture and marks the tab "
                                      f"(changed {changed}, marked {marked})")
        res.check(take_back(des, box, before), f"{name}: 撤消 brings the picture back")


def frame(des, res, folder, effects, names):
    frames = [noisy(os.path.join(folder, f"f{i}.png"), "160x120", top, bottom)
              for i, (top, bottom) in enumerate([("#f0c0a0", "#305878"), ("#a0f0c0", "#783058")])]
    gif = make(os.path.join(folder, "anim.gif"), "-delay", "20", *frames, "-loop", "0")
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, gif)
    res.check(des.wait(lambda: len(des.tabs()) == 2, 30) is not None, f"the animation opens its frames: {des.tabs()}")
    res.check(select_tab(des, "anim.gif"), f"the first frame's tab: {des.tabs()}")
    each_effect(des, res, effects, names)


def photo(des, res, folder, effects, names):
    base = make(os.path.join(folder, "base.png"), "-size", "400x300", "xc:white")
    picture = noisy(os.path.join(folder, "photo.png"), "200x150", "#f0c0a0", "#305878")
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, base)
    res.check(des.wait(lambda: des.tabs(), 15) is not None, "the design opens")
    des.wait(lambda: des.enabled(des.menu_item("图层(L)", "插入图像")), 15)
    activate_menu(des, "图层(L)", "插入图像")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, picture)
    res.check(des.wait(lambda: picture_box(des), 15) is not None, "the photo is laid into the design")
    res.check(des.wait(lambda: modified(des), 15) is not None, "the insertion marks the design")
    # The inserted photo is the selected layer; the design as inserted is the one to compare with.
    activate_menu(des, "文件(F)", "另存为")
    focus_dialog_and_type(des, os.path.join(folder, "design.tvc"))
    res.check(des.wait(lambda: not modified(des), 10) is not None, f"the design is saved: {des.tabs()}")
    each_effect(des, res, effects, names)


def main():
    bin_dir, part, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    folder = tempfile.mkdtemp(prefix="tesvan-layer-effects-")
    kind, _, group = part.partition("_")
    steps = {"frame": frame, "photo": photo}[kind]
    effects = DIALOG_EFFECTS if group == "dialogs" else EFFECTS
    if names:
        effects = [e for e in EFFECTS + DIALOG_EFFECTS if e[0] in names]
    return run_designer(bin_dir, lambda des, res: steps(des, res, folder, effects, names))


if __name__ == "__main__":
    sys.exit(main())
