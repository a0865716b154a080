"""On a 1024x768 screen the designer's open dialogs (文件 › 打开..., 图层 › 插入图像) and its text
panel (工具 › 添加文字) come up whole inside the screen, every control reachable."""

import os
import subprocess
import sys
import tempfile
import shutil

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Designer, Display, Results, activate_menu, escape_dialog  # noqa: E402

WIDTH, HEIGHT = 1024, 768


def shown_windows(des):
    """Each shown window other than the main frame with its extents on the screen."""
    out = []
    for w in des.dialogs():
        e = w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.width > 1 and e.height > 1:
            out.append((w.name, w.getRoleName(), (e.x, e.y, e.width, e.height)))
    return out


def inside(extents):
    x, y, w, h = extents
    return x >= 0 and y >= 0 and x + w <= WIDTH and y + h <= HEIGHT


def check_dialog(des, res, what, opened):
    """Waits for a window that opened() picks out and checks it lies inside the screen."""
    found = des.wait(lambda: [s for s in shown_windows(des) if opened(s)], 15)
    res.check(found is not None, f"{what} opens: {shown_windows(des)}")
    if found:
        # The toolkit may place the window a moment after showing it: wait for it to settle.
        settled = des.wait(lambda: all(inside(s[2]) for s in shown_windows(des) if opened(s)), 5)
        res.check(settled is not None, f"{what} lies inside the screen: {shown_windows(des)}")
    return found


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-small-")
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    res = Results()
    display = Display(WIDTH, HEIGHT)
    des = None
    try:
        des = Designer(bin_dir, display, picture)
        res.check(des.wait(lambda: [t for t in des.tabs() if t.startswith("shop")], 15) is not None,
                  f"the picture opens: {des.tabs()}")
        for menu, item in (("文件(F)", "打开..."), ("图层(L)", "插入图像")):
            activate_menu(des, menu, item)
            if check_dialog(des, res, f"{menu} › {item}", lambda s: s[1] == "file chooser"):
                escape_dialog(des)
            des.wait(lambda: not [s for s in shown_windows(des) if s[1] == "file chooser"], 5)
        before = {s[0] for s in shown_windows(des)}
        activate_menu(des, "工具(T)", "添加文字")
        check_dialog(des, res, "the text panel", lambda s: s[0] not in before)
    except Exception as e:  # a broken step is a failed check, with what was seen
        res.check(False, f"{type(e).__name__}: {e}")
        if des:
            print(des.stderr_text())
    finally:
        if des:
            des.close()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
