"""Keys pressed in the browser embedded in the picture designer belong to the browser: with a
picture open behind it and two site pages in it, Ctrl+F4 closes the shown page (the picture
stays) and Ctrl+W does nothing to either.

Usage: browser_keys_test.py BIN_DIR (run under dbus-run-session)."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Designer, Display, Results, make_picture, scaled  # noqa: E402
from webpanes_test import close_both, colour_at, near, show_tab, start_server  # noqa: E402

BLUE = (48, 128, 192)
GREEN = (64, 160, 64)
AT = (800, 600)
# Every key the page gets is asked of the site, so the test knows when the page has the keys.
KEY_LOGGER = ("<script>document.addEventListener('keydown', function (e) {"
              " new Image().src = '/key?k=' + encodeURIComponent(e.key) + '&t=' + Date.now(); });</script>")


def page(colour):
    return (f"<html><body style='margin:0;background:{colour};height:100vh'>{KEY_LOGGER}&nbsp;</body></html>")


def main():
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "home"))
    with open(os.path.join(site, "qsqs", "forum-3-1.html"), "w") as f:
        f.write(page("#3080c0"))
    with open(os.path.join(site, "qsqs", "home", "count.php"), "w") as f:
        f.write(page("#40a040"))
    picture = make_picture(os.path.join(site, "图.png"), "xc:#d02020", "300x200")
    server, port, log = start_server(site)
    display = Display()
    des = None
    res = Results()

    def keys_seen():
        with open(log, encoding="utf-8") as f:
            return sum(1 for line in f if line.startswith("/key?k="))

    def press(key):
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=des.env)

    try:
        des = Designer(sys.argv[1], display, argument=picture, site_host=f"127.0.0.1:{port}")
        res.check(des.wait(lambda: "图.png" in des.tabs(), 20) is not None, f"the picture opens: {des.tabs()}")
        show_tab(des, res, "在线教程", BLUE, AT, "the first site page shows")
        show_tab(des, res, "网店统计", GREEN, AT, "the second site page shows in a second browser tab")
        # The page has the keys once a plain key reaches it.
        des.focus_view()
        for _ in range(3):
            des.click_at(*AT)
            press("x")
            if des.wait(lambda: keys_seen() > 0, 5) is not None:
                break
        res.check(keys_seen() > 0, "a key pressed in the page reaches it")

        press("ctrl+F4")
        res.check(des.wait(lambda: near(colour_at(des, *AT), BLUE), 10) is not None,
                  "Ctrl+F4 closes the browser's shown page: the first one shows again")
        res.check("图.png" in des.tabs() and not [d for d in des.dialogs() if d.name],
                  f"the picture behind the browser stays, nothing asks: {des.tabs()}")

        des.click_at(*AT)
        before = keys_seen()
        press("ctrl+w")
        press("x")
        res.check(des.wait(lambda: keys_seen() >= before + 2, 10) is not None, "the keys after Ctrl+W reach the page")
        res.check(near(colour_at(des, *AT), BLUE) and "图.png" in des.tabs() and not [d for d in des.dialogs() if d.name],
                  f"Ctrl+W closes neither the page nor the picture: {des.tabs()}")
    finally:
        try:
            if des is not None:
                close_both(des, server)
            else:
                server.terminate()
        finally:
            display.close()
            server.wait(scaled(5))
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
