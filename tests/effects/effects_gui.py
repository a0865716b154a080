"""The photo effects through the real designer: the adjustment page's buttons are found over
the accessibility bus as a screen reader finds them and clicked with the mouse, the effect
sliders are dragged, and the screen is read. A preview changes the picture on the screen,
"取消" brings back its pixels exactly, and the saved result of "确定" equals the library's
own result with the same values (effect_reference).

effects_gui.py BIN_DIR EFFECT_REFERENCE   (run inside a display and a D-Bus session)
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "gui"))
from designer_session import grab_screen, pause, sanitizer_report, scaled, wait_for, window_ids  # noqa: E402

BIN, REFERENCE = sys.argv[1], sys.argv[2]
DISPLAY = os.environ["DISPLAY"]
WIDTH, HEIGHT = 1600, 1000
MAGENTA = (255, 0, 255)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def sh(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True).stdout


def xdo(*args):
    sh("xdotool", *[str(a) for a in args])
    pause(0.15)


def click(x, y):
    xdo("mousemove", x, y, "click", "1")


def drag(x0, y, x1):
    xdo("mousemove", x0, y)
    xdo("mousedown", "1")
    for step in range(1, 6):
        xdo("mousemove", x0 + (x1 - x0) * step // 5, y)
    xdo("mouseup", "1")


def screen():
    return grab_screen()[2]


def pixel(shot, x, y):
    i = (y * WIDTH + x) * 3
    return tuple(shot[i:i + 3])


def region(shot, box):
    l, t, r, b = box
    return b"".join(shot[(y * WIDTH + l) * 3:(y * WIDTH + r) * 3] for y in range(t, b))


def find_picture(shot):
    """The picture's inside: the box within its magenta border."""
    xs, ys = [], []
    for y in range(0, HEIGHT, 2):
        row = shot[y * WIDTH * 3:(y + 1) * WIDTH * 3]
        for x in range(0, WIDTH, 2):
            if tuple(row[x * 3:x * 3 + 3]) == MAGENTA:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs) + 6, min(ys) + 6, max(xs) - 5, max(ys) - 5)


def wait(predicate, seconds=15):
    return wait_for(predicate, seconds, 0.2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app and app.name == "Tesvan":
            return app
    return None


def find(root, role, name, showing=True):
    found = []

    def walk(acc, depth):
        if acc is None or depth > 40 or found:
            return
        try:
            if acc.getRoleName() == role and acc.name == name:
                if not showing or acc.getState().contains(pyatspi.STATE_SHOWING):
                    found.append(acc)
                    return
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            pass

    walk(root, 0)
    return found[0] if found else None


def labels_starting(root, text):
    """The labels under root whose text starts so."""
    found = []

    def walk(acc, depth):
        if acc is None or depth > 40:
            return
        try:
            if acc.getRoleName() == "label" and (acc.name or "").startswith(text):
                found.append(acc)
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            pass

    walk(root, 0)
    return found


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def press(role, name, seconds=10, within=None):
    acc = wait(lambda: find(within or application(), role, name), seconds)
    if not acc:
        return False
    x, y, w, h = extents(acc)
    click(x + w // 2, y + h // 2)
    return True


def dialog(name):
    return wait(lambda: find(application(), "dialog", name) or find(application(), "frame", name), 10)


def start(picture):
    root = tempfile.mkdtemp(prefix="effects-")
    install = os.path.join(root, "bin")
    os.makedirs(install)
    shutil.copy(os.path.join(BIN, "Tesvan"), install)
    # The decoder program is shipped beside the designer.
    shutil.copy(os.path.join(BIN, "tesvan-decode"), install)
    shutil.copytree(os.path.join(BIN, "data"), os.path.join(install, "data"))
    for sub in ("home", "config", "user/Desktop", "runtime"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    env = dict(os.environ, GDK_BACKEND="x11", GTK_MODULES="gail:atk-bridge", HOME=os.path.join(root, "user"),
               XDG_CONFIG_HOME=os.path.join(root, "config"), TESVAN_HOME=os.path.join(root, "home"),
               XDG_RUNTIME_DIR=os.path.join(root, "runtime"), NO_PROXY="*", LANG="C.UTF-8")
    env.pop("NO_AT_BRIDGE", None)
    stderr = os.path.join(root, "stderr.txt")
    # Handed over as the template editor does, so that Ctrl+S writes the picture back.
    return (subprocess.Popen([os.path.join(install, "Tesvan"), "--return-path", picture], env=env,
                             stderr=open(stderr, "w")), stderr)


def adjust_page():
    """Clicks the resource pane's "调整" tab until the panel's buttons show."""
    if find(application(), "push button", "补光"):
        return True
    for x, y in TAB_POINTS:
        click(x, y)
        if wait(lambda: find(application(), "push button", "补光"), 2):
            return True
    return False


# The "调整" tab in the resource pane's tab strip, at its bottom left (the second tab).
TAB_POINTS = [(109, 960), (105, 957), (113, 963)]


def previews_and_cancels(box, before, within, cancel, moves, closes,
                         restores="cancel restores the picture's pixels exactly"):
    """The preview changes the picture on the screen; the dialog's cancel button closes the
    dialog and brings back the pixels of before exactly."""
    moved = wait(lambda: region(screen(), box) != region(before, box))
    check(bool(moved), moves)
    check(press("push button", cancel, within=within), closes)
    restored = wait(lambda: region(screen(), box) == region(before, box))
    check(bool(restored), restores)


def save(picture):
    before = open(picture, "rb").read()
    frame = window_ids(os.environ)[0]
    xdo("windowfocus", "--sync", frame, "key", "ctrl+s")
    return wait(lambda: open(picture, "rb").read() != before, 10)


def main():
    work = tempfile.mkdtemp(prefix="effects-pictures-")
    picture = os.path.join(work, "pic.png")
    original = os.path.join(work, "original.png")
    subprocess.run(["convert", "-size", "312x232", "gradient:#f0c0a0-#905838", "-attenuate", "0.4",
                    "+noise", "Uniform", "-bordercolor", "#ff00ff", "-border", "4",
                    # A dark spot for the spot brush.
                    "-fill", "#202020", "-draw", "rectangle 124,104 128,108", "PNG24:" + picture],
                   check=True)
    shutil.copy(picture, original)
    program, stderr = start(picture)
    try:
        check(wait(application, 30) is not None, "the designer is on the accessibility bus")
        shot0 = wait(lambda: (lambda s: s if find_picture(s) else None)(screen()), 20)
        check(shot0 is not None, "the picture is on the screen")
        box = find_picture(shot0)
        check(adjust_page(), "the adjustment page shows")

        # ---- Quick fix "暗度": the strip's slider at its end previews brightness -50 ----
        check(press("push button", "暗度"), "暗度 opens the quick-fix strip")
        strip = dialog("快速调整")
        check(strip is not None, "the strip shows")
        sx, sy, _, _ = extents(strip)
        drag(sx + 10, sy + 18, sx + 400)
        previews_and_cancels(box, shot0, strip, "取 消", "moving the slider changes the picture on the screen",
                             "取 消 closes the strip")

        check(press("push button", "暗度"), "暗度 opens the strip again")
        strip = dialog("快速调整")
        sx, sy, _, _ = extents(strip)
        drag(sx + 10, sy + 18, sx + 400)
        wait(lambda: region(screen(), box) != region(shot0, box))
        check(press("push button", "应 用", within=strip), "应 用 applies")
        pause(1.5)
        check(bool(save(picture)), "the result is saved")
        same = subprocess.run([REFERENCE, original, picture, "light", "-50"]).returncode == 0
        check(same, "the saved darkening equals the library's brightness -50")

        # ---- Soft skin: the skin colour picked in the picture, strength at its end ----
        shutil.copy(picture, original)
        # The darkened border is no longer magenta: the picture stays where it was found.
        shot1 = screen()
        check(press("push button", "柔肤"), "柔肤 opens the soft-skin dialog")
        skin = dialog("柔肤")
        check(skin is not None, "the soft-skin dialog shows")
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        colour = pixel(shot1, cx, cy)
        click(cx, cy)
        previews_and_cancels(box, shot1, skin, "取消", "picking the skin colour previews soft skin",
                             "取消 closes the soft-skin dialog")

        check(press("push button", "柔肤"), "柔肤 opens the dialog again")
        skin = dialog("柔肤")
        dx, dy, dw, _ = extents(skin)
        click(cx, cy)
        # The strength slider (the first) to its end: 25.
        drag(dx + 14, dy + 36 + 12, dx + dw + 50)
        wait(lambda: region(screen(), box) != region(shot1, box))
        check(press("push button", "确定", within=skin), "确定 applies soft skin")
        pause(2.5)
        check(bool(save(picture)), "the soft-skin result is saved")
        colorref = colour[0] | (colour[1] << 8) | (colour[2] << 16)
        same = subprocess.run([REFERENCE, original, picture, "softskin", "25", str(colorref), "15", "10"]).returncode == 0
        check(same, "the saved soft skin equals the library's with the same values")

        # ---- The three circle and light effects: a slider moves the preview, cancel restores ----
        shot2 = screen()
        for button, slider in (("柔光镜", 0), ("柔焦", 2), ("黑白彩色显现", 1)):
            check(press("push button", button), button + " opens its dialog")
            effect = dialog(button)
            check(effect is not None, button + ": the dialog shows")
            if effect is None:
                continue
            dx, dy, dw, _ = extents(effect)
            if button != "柔光镜":
                # The Chinese help text is wrapped to the dialog's width, not cut off at its edge.
                helps = labels_starting(effect, "说明")
                hx, _, hw, _ = extents(helps[0]) if helps else (0, 0, 0, 0)
                check(bool(helps) and "\n" in helps[0].name and hx + hw <= dx + dw,
                      button + ": the help text wraps inside the dialog")
            top = dy + 36 + slider * 56 + 12
            drag(dx + 14, top, dx + dw // 2)
            previews_and_cancels(box, shot2, effect, "取消",
                                 button + ": moving a slider changes the picture on the screen",
                                 button + ": 取消 closes the dialog",
                                 button + ": cancel restores the picture's pixels exactly")

        # ---- Skin retouch: each brush changes only the pixels under it ----
        check(press("push button", "美肤"), "美肤 opens the skin retouch dialog")
        retouch = dialog("美肤")
        check(retouch is not None, "the skin retouch dialog shows")
        radius = 9
        points = {"去红眼": (box[0] + 40, box[1] + 40), "去  斑": (box[0] + 120, box[1] + 100),
                  "磨  皮": (box[0] + 220, box[1] + 160)}
        before = screen()
        for tool, (px, py) in points.items():
            check(press("toggle button", tool, within=retouch), tool + " is chosen")
            last = screen()
            click(px, py)
            now = wait(lambda: (lambda s: s if region(s, box) != region(last, box) else None)(screen()), 5)
            check(now is not None, tool + " changes the picture")
            if now is None:
                continue
            outside = 0
            for y in range(box[1], box[3]):
                for x in range(box[0], box[2]):
                    if pixel(now, x, y) != pixel(last, x, y) and (x - px) ** 2 + (y - py) ** 2 > (radius + 2) ** 2:
                        outside += 1
            check(outside == 0, tool + " changes only the pixels under the brush (%d outside)" % outside)
        check(press("push button", "取消", within=retouch), "取消 closes the skin retouch dialog")
        restored = wait(lambda: region(screen(), box) == region(before, box))
        check(bool(restored), "cancel puts back what the brushes painted")
    finally:
        program.terminate()
        try:
            program.wait(scaled(10))
        except subprocess.TimeoutExpired:
            program.kill()
    # The sanitized designer reports memory errors, undefined behaviour and leaks on its error
    # output.
    with open(stderr) as f:
        report = sanitizer_report(f.read())
    check(report is None, "the designer reports no sanitizer error:\n" + (report or ""))
    # The folders hold a copy of the program: a few hundred megabytes a run in the sanitized tree.
    shutil.rmtree(os.path.dirname(stderr), ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
