"""The site's pages inside the picture designer, driven through its real windows: a top tab shows
its page in the browser embedded below the tab bar, the design tab closes it, and a download
link clicked in the page brings the site's archive into the designer, whose picture opens.
With "wizard": the start wizard over the dimmed main window at a first start, its choices,
its switch and its menu command. With "materials": a resource page in the materials pane, whose
resource link downloads the marked picture into the kind's folder and opens it. With "ads": the
ads strip shows the saved advertisement page at the right end of the tab bar, site or not.

Usage: webpanes_test.py BIN_DIR [wizard|materials|ads] (run under dbus-run-session)."""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (pause, scaled, Designer, Display, Results, Shot, activate_menu, centre,  # noqa: E402
                              escape_dialog, make_picture, pixel)

PAGE = (48, 128, 192)
RED = (208, 32, 32)
SITE_SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "site_server.py")


def make_site(root):
    qsqs = os.path.join(root, "qsqs")
    os.makedirs(os.path.join(qsqs, "home"))
    with open(os.path.join(qsqs, "forum-3-1.html"), "w", encoding="utf-8") as f:
        f.write("<html><head><title>教程</title></head><body style='margin:0;background:#3080c0'>"
                "<a href='home/pilo.php?ac=down&amp;id=7' style='display:block;height:100vh'>&nbsp;</a>"
                "</body></html>")
    # The download link's text names the archive beside it.
    with open(os.path.join(qsqs, "home", "pilo.php"), "w") as f:
        f.write("pack.zip\n")
    picture = make_picture(os.path.join(root, "red.png"), "xc:#d02020", "400x300")
    with zipfile.ZipFile(os.path.join(qsqs, "home", "pack.zip"), "w") as z:
        z.write(picture, "子 目录/图片 一.png")


def start_server(root):
    log = os.path.join(root, "requests.log")
    server = subprocess.Popen([sys.executable, SITE_SERVER, root, log], stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    return server, port, log


def colour_at(des, shot, x, y):
    des.screenshot(shot)
    values = re.findall(r"\d+", pixel(shot, x, y))
    return tuple(int(v) for v in values[:3])


def near(a, b, tolerance=12):
    return a is not None and len(a) == 3 and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def browser_children(des):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(des.process.pid)], capture_output=True,
                         text=True).stdout
    return [line.split()[0] for line in out.splitlines() if "TesvanIE" in line]


WIZARD = "制作向导"


def wizard_window(des):
    found = [w for w in des.dialogs() if w.name == WIZARD]
    return found[0] if found else None


def dimmed(des, shot):
    # A corner of the main window, away from the wizard in the middle of the screen.
    c = colour_at(des, shot, 60, 900)
    return len(c) == 3 and sum(c) < 3 * 90


def wizard_scenario(bin_dir, display, res):
    des = Designer(bin_dir, display, wizard=True)
    shot = os.path.join(des.root, "shot.png")
    registry = os.path.join(des.root, "config", "tesvan", "registry.ini")
    try:
        wizard = des.wait(lambda: wizard_window(des), 15)
        res.check(wizard is not None, "a first start shows the start wizard")
        res.check(des.wait(lambda: dimmed(des, shot), 5) is not None, "the main window is dimmed under the wizard")
        box = des.find(wizard, role="check box")
        res.check(len(box) == 1 and des.checked(box[0]), "the start switch is on")
        if box:
            des.click_at(*centre(box[0]))
            res.check(des.wait(lambda: "RUNAG=0" in open(registry).read(), 5) is not None,
                      "unchecking writes the switch at once")
        res.check(wizard_window(des) is not None, "the switch keeps the wizard open")

        # A choice closes the wizard and the backdrop; picture editing opens the open dialog.
        choice = des.find(wizard, role="toggle button", name="图片处理")
        des.click_at(*centre(choice[0]))
        res.check(des.wait(lambda: wizard_window(des) is None, 5) is not None, "a choice closes the wizard")
        res.check(des.wait(lambda: any(w.name not in ("", WIZARD) for w in des.dialogs()), 10) is not None,
                  "picture editing opens the open dialog")
        escape_dialog(des)
        res.check(des.wait(lambda: not dimmed(des, shot), 5) is not None, "the backdrop is gone")

        # The help menu's command shows it again; Esc closes both windows and posts nothing.
        activate_menu(des, "帮助(H)", WIZARD)
        wizard = des.wait(lambda: wizard_window(des), 10)
        res.check(wizard is not None, "the menu command shows the wizard")
        res.check(des.wait(lambda: dimmed(des, shot), 5) is not None, "the menu's wizard dims the main window too")
        if wizard is not None:
            des.click_at(*centre(des.find(wizard, role="push button", name="退出向导")[0]))
        res.check(des.wait(lambda: not des.dialogs(), 5) is not None, "leaving the wizard closes it and the backdrop")
        res.check(not dimmed(des, shot), "nothing dims the main window after the wizard")
    finally:
        des.process.terminate()
        des.process.wait(scaled(15))
    # The next start of the same user goes without the wizard.
    again = Designer(bin_dir, display, root=des.root)
    try:
        pause(2)
        res.check(wizard_window(again) is None and not dimmed(again, shot), "the switch keeps the wizard away")
    finally:
        again.close()


def first_start_scenario(bin_dir, display, res):
    """A wizard choice at a first start loads its site page: the address, Chinese query and
    all, reaches the site, and the page (in the site's code page, naming no charset) shows."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "home"))
    with open(os.path.join(site, "qsqs", "home", "pilo.php"), "wb") as f:
        f.write("<html><head><title>模板</title></head><body style='margin:0;background:#3080c0'>"
                "<script>if (document.title != '\\u6a21\\u677f') document.body.style.background = '#d02020';"
                "</script>&nbsp;</body></html>".encode("gbk"))
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}", wizard=True)
    try:
        wizard = des.wait(lambda: wizard_window(des), 15)
        res.check(wizard is not None, "a first start shows the start wizard")
        if wizard is not None:
            des.click_at(*centre(des.find(wizard, role="toggle button", name="宝贝图片")[0]))
        asked = lambda: "/qsqs/home/pilo.php?ac=class&kid=1&topid=1&topclassname=宝贝图片" in open(log).read()  # noqa: E731
        res.check(des.wait(asked, 30) is not None, "the site is asked for the choice's page, Chinese query and all")
        res.check(des.wait(lambda: near(colour_at(des, os.path.join(des.root, "shot.png"), 800, 600), PAGE), 20)
                  is not None, "the page shows in the designer, its Chinese read in the site's code page")
    finally:
        des.close()
        server.terminate()
        server.wait(scaled(5))


GREEN = (64, 160, 64)


def two_links(left, right, colour):
    style = "position:absolute;top:0;height:100vh;width:50%;display:block"
    return (f"<html><body style='margin:0;background:{colour}'>"
            f"<a href='{left}' style='{style};left:0'>&nbsp;</a>"
            f"<a href='{right}' style='{style};left:50%'>&nbsp;</a></body></html>")


def download_list(des):
    found = [w for w in des.dialogs() if w.name == "下载"]
    return found[0] if found else None


def download_rows(des):
    window = download_list(des)
    return [n.name for n in des.find(window, role="label")] if window is not None else []


def row_says(des, name, text):
    return any(r.startswith(name + "：") and text in r for r in download_rows(des))


def downloads_scenario(bin_dir, display, res):
    """Archives from the site's download links: one whose download stalls leaves the designer
    answering, a second one asked for meanwhile waits its turn and both open; a link whose
    answer stalls leaves the designer and the browser answering; a missing archive says why
    in the download list."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    home = os.path.join(site, "qsqs", "home")
    os.makedirs(home)
    with open(os.path.join(site, "qsqs", "forum-3-1.html"), "w") as f:
        f.write(two_links("home/a.php?ac=down&amp;id=1", "home/c.php?ac=down&amp;id=3", "#3080c0"))
    with open(os.path.join(home, "count.php"), "w") as f:
        f.write(two_links("b.php?ac=down&amp;id=2", "d_stall2.php?ac=down&amp;id=4", "#40a040"))
    # The download links' answers name the archives beside them.
    for page, archive in (("a.php", "stall1.zip"), ("b.php", "two.zip"), ("c.php", "missing.zip"),
                          ("d_stall2.php", "two.zip")):
        with open(os.path.join(home, page), "w") as f:
            f.write(archive + "\n")
    for archive, name, colour in (("stall1.zip", "一.png", "xc:#d02020"), ("two.zip", "二.png", "xc:#2020d0")):
        picture = make_picture(os.path.join(site, name), colour, "300x200")
        with zipfile.ZipFile(os.path.join(home, archive), "w") as z:
            z.write(picture, name)
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    shot = os.path.join(des.root, "shot.png")
    x, y = 400, 600
    try:
        des.click(des.button("在线教程"))
        res.check(des.wait(lambda: near(colour_at(des, shot, x, y), PAGE), 20) is not None, "the tutorial page shows")
        pause(0.5)
        des.click_at(x, y)
        res.check(des.wait(lambda: row_says(des, "stall1.zip", "正在下载"), 20) is not None,
                  f"the stalled download is listed: {download_rows(des)} {des.stderr_text()}")

        # The site does not answer; the designer does: a tab click shows its page.
        des.click_at(*centre(des.button("网店统计")))
        res.check(des.wait(lambda: near(colour_at(des, shot, x, y), GREEN), 20) is not None,
                  "a site tab's page shows while the download stalls")
        res.check(des.checked(des.button("网店统计")), "the tab is checked while the download stalls")
        pause(0.5)
        des.click_at(x, y)
        res.check(des.wait(lambda: row_says(des, "two.zip", "等待下载"), 20) is not None,
                  f"a second archive waits its turn: {download_rows(des)}")

        open(os.path.join(site, "release1"), "w").close()
        res.check(des.wait(lambda: "一.png" in des.tabs() and "二.png" in des.tabs(), 30) is not None,
                  f"both archives' pictures open: {des.tabs()} {download_rows(des)}")
        res.check(des.wait(lambda: download_list(des) is None, 10) is not None,
                  "the list goes away when everything came in")

        # A link whose answer stalls: the browser waits for it aside and the designer's tab
        # still shows its page there.
        des.click(des.button("网店统计"))
        res.check(des.wait(lambda: near(colour_at(des, shot, 1200, y), GREEN), 20) is not None,
                  "the statistics page shows again")
        pause(0.5)
        des.click_at(1200, y)
        res.check(des.wait(lambda: "/qsqs/home/d_stall2.php" in open(log).read(), 10) is not None,
                  "the link's answer is asked for")
        des.click_at(*centre(des.button("在线教程")))
        res.check(des.wait(lambda: near(colour_at(des, shot, 1200, y), PAGE), 20) is not None,
                  "a site tab's page shows while a link's answer stalls")
        pause(0.5)
        des.click_at(1200, y)
        res.check(des.wait(lambda: row_says(des, "missing.zip", "失败：网站上没有这个文件"), 20) is not None,
                  f"a missing archive says why: {download_rows(des)}")
    finally:
        open(os.path.join(site, "release2"), "w").close()
        des.close()
        server.terminate()
        server.wait(scaled(5))


def page_of(des):
    return Shot(des).find((64, 160, 64), tolerance=20)


def materials_scenario(bin_dir, display, res):
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "html", "152"))
    os.makedirs(os.path.join(site, "mb", "pics"))
    os.makedirs(os.path.join(site, "pics"))
    make_picture(os.path.join(site, "mb", "pics", "blue.png"), "xc:#2020d0", "300x200")
    make_picture(os.path.join(site, "pics", "side.png"), "xc:#c020c0", "120x60")
    server, port, log = start_server(site)
    with open(os.path.join(site, "qsqs", "html", "152", "152_1.htm"), "w", encoding="utf-8") as f:
        f.write("<html><body style='margin:0;background:#40a040'><div id='sel'>pics/blue.png</div>"
                f"<a href=\"getpic\"><img src=\"http://127.0.0.1:{port}/pics/side.png\"></a>"
                "<a href='getpic' style='display:block;height:100vh'>&nbsp;</a></body></html>")
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    shot = os.path.join(des.root, "shot.png")
    magenta = lambda d: Shot(d).find((192, 32, 192), tolerance=20)  # noqa: E731
    try:
        activate_menu(des, "资源(R)", "套版素材")
        spot = des.wait(lambda: page_of(des), 20)
        res.check(spot is not None, "the resource page shows in the materials pane")
        if spot is not None:
            des.click_at(spot[0] + 20, spot[1] + 200)
            res.check(des.wait(lambda: "blue.png" in des.tabs(), 20) is not None,
                      "the marked resource opens as a document: " + des.stderr_text())
            res.check(os.path.exists(os.path.join(des.home, "mb", "pics", "blue.png")),
                      "the resource is stored in the kind's folder")
            res.check(des.wait(lambda: Shot(des).find((32, 32, 208), tolerance=20), 10) is not None,
                      "the resource's picture shows")
        mirrored = os.path.join(des.home, "html", "152", "152_1.htm")
        res.check(des.wait(lambda: os.path.exists(os.path.join(des.home, "pics", "side.png")), 10) is not None,
                  "the page's marked picture is saved with the page")
        res.check(os.path.exists(mirrored) and "../../pics/side.png" in open(mirrored, encoding="utf-8").read(),
                  "the saved page shows its picture from the data folder")
    finally:
        des.process.terminate()
        des.process.wait(scaled(15))
        server.terminate()
        server.wait(scaled(5))
    # Without the site the same page shows from the saved copy, picture included.
    again = Designer(bin_dir, display, root=des.root)
    try:
        activate_menu(again, "资源(R)", "套版素材")
        res.check(again.wait(lambda: page_of(again), 20) is not None, "offline, the saved page shows")
        res.check(again.wait(lambda: magenta(again), 10) is not None, "offline, its picture shows")
    finally:
        again.close()


def ads_scenario(bin_dir, display, res):
    root = tempfile.mkdtemp(prefix="tesvan-gui-")
    os.makedirs(os.path.join(root, "home"))
    os.makedirs(os.path.join(root, "config", "tesvan"))
    with open(os.path.join(root, "home", "ads.htm"), "w") as f:
        f.write("<html><body style='margin:0;background:#c08030'>&nbsp;</body></html>")
    with open(os.path.join(root, "config", "tesvan", "registry.ini"), "w") as f:
        f.write("[HKEY_CURRENT_USER/Software/Tesvan]\nRUNAG=0\n")
    os.environ["TESVAN_ADS_DELAY_MS"] = "1500"
    des = Designer(bin_dir, display, root=root)
    try:
        strip = lambda: Shot(des).find((192, 128, 48), tolerance=16, step=2)  # noqa: E731
        box = des.wait(strip, 20)
        res.check(box is not None, "the ads strip shows the saved page")
        if box is not None:
            tab = des.button("做图设计").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            res.check(tab.y - 2 <= box[1] and box[3] <= tab.y + 29, f"the strip lies in the tab bar: {box}, {tab}")
            res.check(1600 - 224 <= box[0] and box[2] < 1600 - 224 + 210, f"the strip sits at the right end: {box}")
    finally:
        des.close()


def main():
    bin_dir = sys.argv[1]
    scenarios = {"ads": ads_scenario, "materials": materials_scenario, "wizard": wizard_scenario,
                 "firststart": first_start_scenario, "downloads": downloads_scenario}
    if len(sys.argv) > 2 and sys.argv[2] in scenarios:
        display = Display()
        res = Results()
        try:
            scenarios[sys.argv[2]](bin_dir, display, res)
        finally:
            display.close()
        return res.finish()
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    make_site(site)
    server, port, log = start_server(site)
    display = Display()
    des = None
    res = Results()
    try:
        des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
        shot = os.path.join(des.root, "shot.png")
        x, y = 800, 600

        # A site tab shows its page inside the designer's window, below the tab bar.
        tutorials = des.button("在线教程")
        res.check(des.enabled(tutorials), "the tutorials tab is enabled")
        des.click(tutorials)
        res.check(des.wait(lambda: near(colour_at(des, shot, x, y), PAGE), 20) is not None,
                  "the tutorial page shows inside the designer")
        res.check(des.checked(des.button("在线教程")), "the tutorials tab is checked")
        res.check(len(browser_children(des)) == 1, "one browser runs for the designer")

        # The design tab closes the browser and the designer's own area shows again.
        des.click(des.button("做图设计"))
        res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the design tab ends the browser")
        res.check(des.wait(lambda: not near(colour_at(des, shot, x, y), PAGE), 5) is not None,
                  "the page is gone from the designer")
        res.check(des.checked(des.button("做图设计")), "the design tab is checked")

        # Shown again in the same place; a download link clicked in the page fetches the site's
        # archive, whose picture opens as a document while the browser goes away.
        des.click(des.button("在线教程"))
        res.check(des.wait(lambda: near(colour_at(des, shot, x, y), PAGE), 20) is not None,
                  "the page shows again in a second browser")
        pause(0.5)
        des.click_at(x, y)
        res.check(des.wait(lambda: "图片 一.png" in des.tabs(), 20) is not None,
                  "the archive's picture opens as a document: " + des.stderr_text())
        res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the browser ends after the link")
        res.check(des.wait(lambda: near(colour_at(des, shot, x, y), RED), 10) is not None,
                  "the opened picture shows where the page was")
        res.check(os.path.exists(os.path.join(des.home, "temp", "qsqs", "home", "pack", "子 目录", "图片 一.png")),
                  "the archive is unpacked into the data folder")
    finally:
        if des is not None:
            des.close()
        display.close()
        server.terminate()
        server.wait(scaled(5))
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
