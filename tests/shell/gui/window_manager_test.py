"""Under a window manager (openbox) on a 1024x768 screen, with the 调整 page's mask over the top of
the main window, the resource pane's caption stays free: a click on the middle of its ✕ closes
the pane."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Designer, Display, Results, showing, window_ids  # noqa: E402
from dialogs_test import adjust_page  # noqa: E402


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-wm-")
    picture = os.path.join(folder, "shop.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#2080d0", picture], check=True)
    res = Results()
    display = Display(1024, 768, window_manager="openbox")
    des = None
    try:
        des = Designer(bin_dir, display, picture)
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
