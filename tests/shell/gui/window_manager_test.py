"""Under a window manager (openbox) on a 1024x768 screen, the designer's windows are stacked and
drawn as a person needs them.

mask:   with the 调整 page's mask over the top of the main window, the resource pane's caption
        stays free: a click on the middle of its ✕ closes the pane.
wizard: the start wizard lies above its dimmed backdrop at a first start and each of ten times it
        is opened from 帮助 after a picture or the file chooser was used, its input reaches it
        through the backdrop (a click there, Esc there), and the backdrop shows the main window
        dimmed where it lies, title bar to status bar.
menus:  a menu dropped over the 素材 pane's page leaves the page whole once it has closed.

Usage: window_manager_test.py BIN_DIR [mask|wizard|menus] (run under dbus-run-session)."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (Designer, Display, Results, Shot, activate_menu, centre, showing,  # noqa: E402
                              window_ids)
from dialogs_test import adjust_page, file_chooser, open_picture  # noqa: E402
from webpanes_test import WIZARD, dim_of, start_server, user_root, wizard_window  # noqa: E402

WIDTH, HEIGHT = 1024, 768
PURPLE = (112, 48, 176)


def mask_scenario(bin_dir, display, folder, res):
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    des = Designer(bin_dir, display, picture)
    try:
        res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("shop")], 15) is not None,
                  f"the picture opens: {des.tabs()}")
        pane = lambda: [n for n in des.find(des.frame, name="资源窗口") if showing(n)]  # noqa: E731
        res.check(des.wait(pane, 10) is not None, "the resource pane shows")
        windows = set(window_ids(des.env))
        res.check(adjust_page(des), "the adjustment page shows its buttons")
        res.check(des.wait(lambda: set(window_ids(des.env)) - windows, 10) is not None, "the mask shows")
        shown = pane()
        if shown:
            e = shown[0].queryComponent().getExtents(0)
            des.click_at(e.x + e.width - 8, e.y - 9)
            res.check(des.wait(lambda: not pane(), 5) is not None, "a click on the caption's ✕ closes the pane")
    finally:
        des.close()


# ---- The wizard and its backdrop ----

def xprop(env, *args):
    return subprocess.run(["xprop"] + list(args), capture_output=True, text=True, env=env).stdout


def client_stack(env):
    """The managed windows from the bottom up as (id, title, the window it is transient for)."""
    out = xprop(env, "-root", "_NET_CLIENT_LIST_STACKING")
    ids = [int(w.strip(), 16) for w in out.split("#", 1)[1].split(",")] if "#" in out else []
    stack = []
    for wid in ids:
        props = xprop(env, "-id", str(wid), "_NET_WM_NAME", "WM_TRANSIENT_FOR")
        title = props.split('"')[1] if '_NET_WM_NAME(UTF8_STRING) = "' in props else ""
        owner = int(props.rsplit("#", 1)[1].split()[0], 16) if "window id #" in props else None
        stack.append((wid, title, owner))
    return stack


def wizard_on_top(env):
    """The wizard, its backdrop and the main window as the window manager stacks them: the wizard
    topmost and transient for the backdrop, the backdrop transient for the main window. The
    wizard's id, or None."""
    stack = client_stack(env)
    if len(stack) < 3:
        return None
    (wizard, title, wizard_owner), (backdrop, _, backdrop_owner) = stack[-1], stack[-2]
    main = [w for w, t, _ in stack if t.startswith("绘绘")]
    ok = title == WIZARD and wizard_owner == backdrop and main and backdrop_owner == main[0]
    return wizard if ok else None


def active_window(env):
    out = xprop(env, "-root", "_NET_ACTIVE_WINDOW")
    return int(out.rsplit("#", 1)[1].split(",")[0], 16) if "#" in out else None


def wizard_rect(des):
    wizard = wizard_window(des)
    e = wizard.queryComponent().getExtents(0) if wizard is not None else None
    return (e.x, e.y, e.width, e.height) if e is not None else None


def wizard_drawn(des):
    """The wizard's own pale ground shows in its lower part: it is drawn above the backdrop."""
    rect = wizard_rect(des)
    if rect is None:
        return False
    x, y, w, h = rect
    shot = Shot(des)
    spots = [(x + w // 2, y + h - 60), (x + 12, y + h // 2), (x + w - 12, y + h // 2)]
    return all(max(abs(a - b) for a, b in zip(shot.pixel(*s), (244, 244, 240))) <= 6 for s in spots)


def backdrop_spot(rect):
    """A point of the backdrop beside the wizard, over the main window's empty work area."""
    x, y, w, h = rect
    return x + w + 40, y + h // 2


# Points of the main window outside the wizard: the menu and tab bars down to the tool bar (where
# no button lies: its look changes with the commands), the empty work area beside the wizard and
# the status bar at the foot of the screen. The title bar is left out (its colours follow which
# window is active) and so is the materials pane (its page may arrive meanwhile).
def backdrop_points(rect):
    x, y, w, h = rect
    column = [(800, v) for v in range(22, min(150, y - 2), 2)]
    foot = [(u, v) for u in range(20, WIDTH, 40) for v in (HEIGHT - 14, HEIGHT - 4)]
    side = [(x + w + 20, v) for v in range(y, y + h, 20)]
    return column + foot + side


def dimmed_like(dim_shot, bright_shot, points):
    """The points where the backdrop showed something other than the main window dimmed."""
    return [(p, dim_shot.pixel(*p), bright_shot.pixel(*p)) for p in points
            if max(abs(a - b) for a, b in zip(dim_shot.pixel(*p), dim_of(bright_shot.pixel(*p)))) > 10]


def check_backdrop(des, res, dim_shot, rect, what):
    # The main window draws itself again where the backdrop lay.
    spot = backdrop_spot(rect)
    bright = des.wait(lambda: (lambda shot: shot if sum(shot.pixel(*spot)) > 3 * 170 else None)(Shot(des)), 10)
    res.check(bright is not None, f"{what}: the main window shows bright again")
    wrong = dimmed_like(dim_shot, bright, backdrop_points(rect))
    res.check(len(wrong) <= 3, f"{what}: the backdrop shows the main window dimmed where it lies: {wrong[:6]}")


def close_wizard(des, res, how, round_no):
    """Closes the wizard by Esc on the backdrop, a click on the backdrop and Esc, or 退出向导."""
    env = des.env
    rect = wizard_rect(des)
    if how == "exit":
        exit_button = des.find(wizard_window(des), role="push button", name="退出向导")
        des.click_at(*centre(exit_button[0]))
    else:
        backdrop = client_stack(env)[-2][0]
        if how == "click":
            des.click_at(*backdrop_spot(rect))
            res.check(des.wait(lambda: wizard_on_top(env) and active_window(env) == wizard_on_top(env), 10)
                      is not None, f"round {round_no}: a click on the backdrop leaves the wizard above it, active")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(backdrop), "key", "Escape"], env=env)
    res.check(des.wait(lambda: not des.dialogs() and len(client_stack(env)) == 1, 10) is not None,
              f"round {round_no}: {how} closes the wizard and the backdrop")


def use_file_chooser(des, res, round_no):
    activate_menu(des, "文件(F)", "打开...")
    res.check(file_chooser(des) is not None, f"round {round_no}: the file chooser shows")
    subprocess.run(["xdotool", "key", "Escape"], env=des.env)
    res.check(des.wait(lambda: not des.dialogs(), 10) is not None, f"round {round_no}: the file chooser closes")


def use_picture(des, res, round_no):
    # The main window draws itself again where the backdrop lay, a moment after it has gone.
    blue = des.wait(lambda: Shot(des).find((0x20, 0x80, 0xd0), tolerance=6), 10)
    res.check(blue is not None, f"round {round_no}: the picture shows")
    if blue:
        des.click_at((blue[0] + blue[2]) // 2, (blue[1] + blue[3]) // 2)


def wizard_scenario(bin_dir, display, folder, res):
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    des = Designer(bin_dir, display, wizard=True)
    env = des.env
    try:
        res.check(des.wait(lambda: wizard_window(des) and wizard_on_top(env), 20) is not None,
                  f"a first start shows the wizard above its backdrop: {client_stack(env)}")
        res.check(des.wait(lambda: wizard_drawn(des), 10), "the wizard is drawn above its backdrop")
        rect = wizard_rect(des)
        dim = Shot(des)
        close_wizard(des, res, "escape", 0)
        if rect:
            check_backdrop(des, res, dim, rect, "at the first start")
        open_picture(des, picture, res)
        ways = ("escape", "click", "exit")
        for n in range(1, 11):
            if n % 2:
                use_file_chooser(des, res, n)
            else:
                use_picture(des, res, n)
            activate_menu(des, "帮助(H)", WIZARD)
            on_top = des.wait(lambda: wizard_window(des) and wizard_on_top(env), 10)
            res.check(on_top is not None, f"round {n}: the wizard lies above its backdrop: {client_stack(env)}")
            res.check(des.wait(lambda: wizard_drawn(des), 10) is not None,
                      f"round {n}: the wizard is drawn above its backdrop")
            if n == 1:
                rect = wizard_rect(des)
                dim = Shot(des)
            if on_top is None:
                # Left over it would stand in every later round's way.
                subprocess.run(["xdotool", "key", "alt+F4"], env=env)
                des.wait(lambda: not des.dialogs(), 10)
                continue
            close_wizard(des, res, ways[n % 3], n)
            if n == 1 and rect:
                check_backdrop(des, res, dim, rect, "from the menu")
    finally:
        des.close()


# ---- Menus over the materials pane ----

def page_whole(des, box):
    """The points of the pane's page that do not show the page's colour."""
    shot = Shot(des)
    return [(x, y) for y in range(box[1], box[3], 6) for x in range(box[0], box[2], 6)
            if max(abs(a - b) for a, b in zip(shot.pixel(x, y), PURPLE)) > 20]


def menus_scenario(bin_dir, display, folder, res):
    site = os.path.join(folder, "site")
    os.makedirs(os.path.join(site, "qsqs", "record"))
    with open(os.path.join(site, "qsqs", "record", "index.htm"), "w") as f:
        f.write("<html><body style='margin:0;background:#7030b0'>&nbsp;</body></html>")
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    server, port, _ = start_server(site)
    des = Designer(bin_dir, display, picture, site_host=f"127.0.0.1:{port}", root=user_root())
    try:
        box = des.wait(lambda: Shot(des).find(PURPLE, tolerance=20), 20)
        res.check(box is not None, "the materials page shows in the pane")
        res.check(des.wait(lambda: "图像(I)" in [p[0] for p, _ in des.menu_items()], 15) is not None,
                  "the picture's menus show")
        if box:
            # A margin inside the page: its edges may meet the pane's border.
            box = (box[0] + 4, box[1] + 4, box[2] - 4, box[3] - 4)
            bar = des.menu_bar()
            for title in ("编辑(E)", "图像(I)", "编辑(E)"):
                node = [bar.getChildAtIndex(i) for i in range(bar.childCount) if bar.getChildAtIndex(i).name == title]
                des.click_at(*centre(node[0]))
                over = des.wait(lambda: page_whole(des, box), 10)
                res.check(over is not None, f"the {title} menu drops over the page")
                subprocess.run(["xdotool", "key", "Escape"], env=des.env)
                left = des.wait(lambda: not page_whole(des, box), 10)
                res.check(left is not None, f"after {title} the page is whole again: {len(page_whole(des, box))} "
                          f"points missing, {page_whole(des, box)[:4]}")
    finally:
        des.close()
        server.terminate()
        server.wait(10)


SCENARIOS = {"mask": mask_scenario, "wizard": wizard_scenario, "menus": menus_scenario}


def main():
    bin_dir = sys.argv[1]
    part = sys.argv[2] if len(sys.argv) > 2 else "mask"
    folder = tempfile.mkdtemp(prefix="tesvan-wm-")
    res = Results()
    display = Display(WIDTH, HEIGHT, window_manager="openbox")
    try:
        SCENARIOS[part](bin_dir, display, folder, res)
    except Exception as e:  # a broken step is a failed check, with what was seen
        res.check(False, f"{type(e).__name__}: {e}")
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
