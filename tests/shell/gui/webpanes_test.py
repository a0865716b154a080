"""The site's pages inside the picture designer, driven through its real windows: a top tab shows
its page in the browser embedded below the tab bar, the design tab closes it, and a download
link clicked in the page brings the site's archive into the designer, whose picture opens.
With "wizard": the start wizard over the dimmed main window at a first start, its switch and
its menu command, and what each of its choices and links does. With "materials": a resource
page in the materials pane, whose resource link downloads the marked pictures (Chinese names
too) into the kind's folder and opens them. With "ads": the ads strip shows the saved
advertisement page at the right end of the tab bar, site or not. With "webkeys": keys pressed
in a web pane's page, the browser's own kept from it.

Usage: webpanes_test.py BIN_DIR [wizard|materials|ads|webkeys|...] (run under dbus-run-session)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (pause, scaled, Designer, Display, Results, Shot, activate_menu, centre,  # noqa: E402
                              desktop_opener_stand_in, escape_dialog, focus_dialog_and_type, make_picture,
                              resize_window, search_windows, showing, wait_for)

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


def close_both(des, server):
    """Ends the designer, then the site; the site ends even when ending the designer failed."""
    try:
        des.close()
    finally:
        server.terminate()


def colour_at(des, x, y):
    return Shot(des).pixel(x, y)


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


def corner(des):
    # The empty client area near the main window's lower right corner, away from the wizard in
    # the middle of the screen and from the materials pane, whose page may arrive meanwhile.
    return colour_at(des, 1400, 900)


def dimmed(des):
    # The main window's light grey there is about half as bright under the backdrop.
    c = corner(des)
    return c if len(c) == 3 and sum(c) < 3 * 170 else None


def dim_of(bright):
    """What the backdrop shows over that colour on a display without a compositor (Xvfb): the
    main window darkened, not plain black."""
    return tuple(round(v * (1 - 125 / 255)) for v in bright)


def wizard_scenario(bin_dir, display, res):
    des = Designer(bin_dir, display, wizard=True)
    registry = os.path.join(des.root, "config", "tesvan", "registry.ini")
    try:
        wizard = des.wait(lambda: wizard_window(des), 15)
        res.check(wizard is not None, "a first start shows the start wizard")
        under = des.wait(lambda: dimmed(des), 5)
        res.check(under is not None, "the main window is dimmed under the wizard")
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
        res.check(des.wait(lambda: not dimmed(des), 5) is not None, "the backdrop is gone")
        bright = corner(des)
        res.check(near(under, dim_of(bright), 8), f"the backdrop showed the window dimmed: {under} over {bright}")

        # The help menu's command shows it again; Esc closes both windows and posts nothing.
        activate_menu(des, "帮助(H)", WIZARD)
        wizard = des.wait(lambda: wizard_window(des), 10)
        res.check(wizard is not None, "the menu command shows the wizard")
        under = des.wait(lambda: dimmed(des), 5)
        res.check(near(under, dim_of(bright), 8), f"the menu's wizard dims the main window too: {under}")
        if wizard is not None:
            des.click_at(*centre(des.find(wizard, role="push button", name="退出向导")[0]))
        res.check(des.wait(lambda: not des.dialogs(), 5) is not None, "leaving the wizard closes it and the backdrop")
        res.check(not dimmed(des), "nothing dims the main window after the wizard")
    finally:
        des.process.terminate()
        des.process.wait(scaled(15))
    # The next start of the same user goes without the wizard.
    again = Designer(bin_dir, display, root=des.root)
    try:
        pause(2)
        res.check(wizard_window(again) is None and not dimmed(again), "the switch keeps the wizard away")
    finally:
        again.close()


# The wizard's choices that show a site page, and the page's address on the site.
WIZARD_PAGES = [
    ("宝贝图片", "kid=1&topid=1&topclassname=宝贝图片"),
    ("描述/细节展示", "kid=2&topid=1&topclassname=描述/展示"),
    ("商品相册", "kid=10&topid=1&topclassname=商品相册"),
    ("网店动画", "kid=11&topid=1&topclassname=网店动画&username="),
    ("广告/闪图", "kid=17&topid=1&topclassname=广告/闪图"),
    ("商品分类图", "kid=12&topid=1&bigclassname=产品分类&topclassname=分类导航&username="),
    ("导航", "kid=12&topid=1&bigclassname=导航&topclassname=分类导航&username="),
]
# The tutorial links from left to right and the threads they open in the desktop's browser.
WIZARD_LINKS = ["thread-1166-1-1.html", "thread-1552-1-1.html", "thread-1633-1-1.html",
                "thread-1158-1-1.html", "thread-1159-1-1.html"]
EDITOR = "编辑图片(抠图)"


def show_wizard(des, res, what):
    activate_menu(des, "帮助(H)", WIZARD)
    wizard = des.wait(lambda: wizard_window(des), 10)
    res.check(wizard is not None, f"the wizard shows for {what}")
    return wizard


def wizard_button(des, wizard, role, name):
    # Waited for: on a busy machine the wizard's window is listed a moment before its controls.
    found = des.wait(lambda: des.find(wizard, role=role, name=name), 10) if wizard is not None else None
    return found[0] if found else None


def settled_log(log):
    """The site's log once it has stopped growing for a second."""
    seen = [None]

    def unchanged():
        with open(log, encoding="utf-8") as f:
            text = f.read()
        same, seen[0] = text == seen[0], text
        return same

    wait_for(unchanged, 15, step=1.0)
    return seen[0]


# The program's own copies of the site's home files, fetched by its downloader once two minutes
# after an online start, whatever is being done then: on a slow run they come in during a later
# step. A page shown asks through the browser, under the browser's name, and still counts.
HOME_FILE_COPY = re.compile(r"/qsqs/record/(index\.htm|tesvanindex\.jpg|adsbg\.JPG|ads\.htm) Tesvan$")


def asked_since(before, log):
    """What the site was asked after the log read `before`, the timed home-file copies left out."""
    with open(log, encoding="utf-8") as f:
        text = f.read()
    return [line for line in text[len(before):].splitlines() if not HOME_FILE_COPY.match(line)]


def asked_for(log, path):
    with open(log, encoding="utf-8") as f:
        return any(line.startswith(path + " ") for line in f)


def wizard_choices_scenario(bin_dir, display, res):
    """Every choice of the wizard does its own job: the site choices show their page, picture
    editing opens the chosen picture, the cut-out choices bring the chosen picture (the sample's
    from the samples folder) into the cut-out editor, expert mode only closes the wizard, and
    the tutorial links go to the desktop's browser while the wizard stays."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "home"))
    with open(os.path.join(site, "qsqs", "home", "pilo.php"), "w") as f:
        f.write("<html><body style='margin:0;background:#3080c0'>&nbsp;</body></html>")
    server, port, log = start_server(site)
    shown_file = desktop_opener_stand_in(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    photo = make_picture(os.path.join(site, "照片.png"), "xc:#d02020", "200x150")
    os.makedirs(os.path.join(des.home, "kttest"), exist_ok=True)
    make_picture(os.path.join(des.home, "kttest", "样图.png"), "xc:#20a040", "200x150")
    try:
        for choice, query in WIZARD_PAGES:
            wizard = show_wizard(des, res, choice)
            button = wizard_button(des, wizard, "toggle button", choice)
            if button is None:
                res.check(False, f"the wizard offers {choice}")
                continue
            des.click_at(*centre(button))
            res.check(des.wait(lambda: wizard_window(des) is None, 5) is not None, f"{choice} closes the wizard")
            address = "/qsqs/home/pilo.php?ac=class&" + query
            res.check(des.wait(lambda: asked_for(log, address), 20) is not None, f"{choice} asks the site for {address}")
            res.check(des.wait(lambda: near(colour_at(des, 800, 600), PAGE), 20) is not None,
                      f"{choice}'s page shows in the designer")
            des.click(des.button("做图设计"))
            res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the design tab ends the browser")

        # Picture editing: the open dialog, whose picture opens as a document.
        wizard = show_wizard(des, res, "图片处理")
        des.click_at(*centre(wizard_button(des, wizard, "toggle button", "图片处理")))
        res.check(des.wait(lambda: wizard_window(des) is None and des.dialogs(), 10) is not None,
                  "图片处理 asks for a picture")
        focus_dialog_and_type(des, photo)
        res.check(des.wait(lambda: "照片.png" in des.tabs(), 15) is not None, f"the picture opens: {des.tabs()}")

        # The cut-out choices: the editor on the picture chosen, the sample's chosen by its
        # bare name in the folder the dialog starts in.
        for choice, role, typed in (("抠图", "toggle button", photo),
                                    ("找张样图试试抠图效果", "push button", "样图.png")):
            wizard = show_wizard(des, res, choice)
            button = wizard_button(des, wizard, role, choice)
            if button is None:
                res.check(False, f"the wizard offers {choice}")
                continue
            des.click_at(*centre(button))
            res.check(des.wait(lambda: wizard_window(des) is None and des.dialogs(), 10) is not None,
                      f"{choice} asks for a picture")
            focus_dialog_and_type(des, typed)
            editor = des.wait(lambda: [w for w in des.dialogs() if w.name == EDITOR], 15)
            res.check(editor is not None, f"{choice} opens the chosen picture in the cut-out editor")
            if editor:
                escape_dialog(des)
                des.wait(lambda: not [w for w in des.dialogs() if w.name == EDITOR], 10)

        # Expert mode only closes the wizard: no dialog, no page, no document. What the steps
        # before asked of the site may still be coming in: the site's log is read once it
        # has stopped growing.
        tabs = des.tabs()
        wizard = show_wizard(des, res, "专家模式")
        asked = settled_log(log)
        des.click_at(*centre(wizard_button(des, wizard, "toggle button", "专家模式")))
        res.check(des.wait(lambda: not des.dialogs(), 5) is not None, "专家模式 closes the wizard and the backdrop")
        pause(2)
        since = asked_since(asked, log)
        res.check(not des.dialogs() and not browser_children(des), "专家模式 opens no window and no page")
        res.check(not since, f"专家模式 asks the site nothing: {since}")
        res.check(des.tabs() == tabs, f"专家模式 opens no picture: {tabs} then {des.tabs()}")

        # The tutorial links: the site's threads in the desktop's browser, the wizard open.
        wizard = show_wizard(des, res, "the tutorials")
        links = [b for b in des.find(wizard, role="push button") if b.name.startswith("●.")] if wizard else []
        links.sort(key=lambda b: b.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x)
        res.check(len(links) == len(WIZARD_LINKS), f"five tutorial links: {[b.name for b in links]}")
        for link, thread in zip(links, WIZARD_LINKS):
            address = f"http://127.0.0.1:{port}/qsqs/{thread}"
            des.click_at(*centre(link))
            res.check(des.wait(lambda: os.path.exists(shown_file) and address in open(shown_file).read().split(), 10)
                      is not None, f"{link.name} opens {address} in the desktop's browser")
        res.check(wizard_window(des) is not None, "the links keep the wizard open")
        if wizard is not None:
            des.click_at(*centre(wizard_button(des, wizard, "push button", "退出向导")))
            des.wait(lambda: not des.dialogs(), 5)
    finally:
        close_both(des, server)
        server.wait(scaled(5))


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
        res.check(des.wait(lambda: near(colour_at(des, 800, 600), PAGE), 20)
                  is not None, "the page shows in the designer, its Chinese read in the site's code page")
    finally:
        close_both(des, server)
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
    # A row's text is wrapped to the row's width: read as one line.
    return [n.name.replace("\n", "") for n in des.find(window, role="label")] if window is not None else []


def row_says(des, name, text):
    return any(r.startswith(name + "：") and text in r for r in download_rows(des))


def show_tab(des, res, tab, colour, at, what, by_mouse=False):
    """Clicks the site tab, through its action or with the mouse, and waits for its page's
    colour at the point: the page shown there takes the click on its link that comes next."""
    button = des.button(tab)
    if by_mouse:
        des.click_at(*centre(button))
    else:
        des.click(button)
    res.check(des.wait(lambda: near(colour_at(des, *at), colour), 20) is not None, what)


def stalled_link_beside(des, res, log, link_tab, link_colour, other_tab, other_colour, at, path, what):
    """The link at the point of one site tab's page is clicked and its answer (the path) stalls;
    the other tab, clicked meanwhile, shows its page."""
    show_tab(des, res, link_tab, link_colour, at, f"{link_tab}'s page shows")
    des.click_at(*at)
    res.check(des.wait(lambda: path in open(log).read(), 10) is not None, "the link's answer is asked for")
    show_tab(des, res, other_tab, other_colour, at, what, by_mouse=True)


def downloads_scenario(bin_dir, display, res):
    """Archives from the site's download links: one whose download crawls leaves the designer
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
    for page, archive in (("a.php", "drip1.zip"), ("b.php", "two.zip"), ("c.php", "missing.zip"),
                          ("d_stall2.php", "two.zip")):
        with open(os.path.join(home, page), "w") as f:
            f.write(archive + "\n")
    for archive, name, colour in (("drip1.zip", "一.png", "xc:#d02020"), ("two.zip", "二.png", "xc:#2020d0")):
        picture = make_picture(os.path.join(site, name), colour, "300x200")
        with zipfile.ZipFile(os.path.join(home, archive), "w") as z:
            z.write(picture, name)
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    x, y = 400, 600
    try:
        show_tab(des, res, "在线教程", PAGE, (x, y), "the tutorial page shows")
        des.click_at(x, y)
        res.check(des.wait(lambda: row_says(des, "drip1.zip", "正在下载"), 20) is not None,
                  f"the stalled download is listed: {download_rows(des)} {des.stderr_text()}")

        # The site sends a byte now and then; the designer answers: a tab click shows its page.
        show_tab(des, res, "网店统计", GREEN, (x, y), "a site tab's page shows while the download stalls",
                 by_mouse=True)
        res.check(des.wait(lambda: des.checked(des.button("网店统计")), 5) is not None,
                  "the tab is checked while the download stalls")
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
        stalled_link_beside(des, res, log, "网店统计", GREEN, "在线教程", PAGE, (1200, y), "/qsqs/home/d_stall2.php",
                            "a site tab's page shows while a link's answer stalls")
        des.click_at(1200, y)
        res.check(des.wait(lambda: row_says(des, "missing.zip", "失败：网站上没有这个文件"), 20) is not None,
                  f"a missing archive says why: {download_rows(des)}")
    finally:
        open(os.path.join(site, "release2"), "w").close()
        close_both(des, server)
        server.wait(scaled(5))


def late_answer_scenario(bin_dir, display, res):
    """A download link whose answer comes after its user went on to another tab: the browser
    stays and the archive still comes in, and a site tab clicked right after the answer shows
    its page in that browser."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    home = os.path.join(site, "qsqs", "home")
    os.makedirs(home)
    with open(os.path.join(site, "qsqs", "forum-3-1.html"), "w") as f:
        f.write(two_links("home/late_stall3.php?ac=down&amp;id=5", "home/late_stall3.php?ac=down&amp;id=5",
                          "#3080c0"))
    with open(os.path.join(home, "count.php"), "w") as f:
        f.write("<html><body style='margin:0;background:#40a040'></body></html>")
    with open(os.path.join(home, "late_stall3.php"), "w") as f:
        f.write("late.zip\n")
    picture = make_picture(os.path.join(site, "晚.png"), "xc:#d02020", "300x200")
    with zipfile.ZipFile(os.path.join(home, "late.zip"), "w") as z:
        z.write(picture, "晚.png")
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    try:
        stalled_link_beside(des, res, log, "在线教程", PAGE, "网店统计", GREEN, (400, 600), "/qsqs/home/late_stall3.php",
                            "the statistics page shows while the link's answer stalls")

        # The answer comes: the designer fetches the archive, and the tab clicked at once shows
        # its page in the browser that stayed: the site is asked for that page once more.
        def tutorial_requests():
            return open(log).read().count("/qsqs/forum-3-1.html ")
        shown = tutorial_requests()
        open(os.path.join(site, "release3"), "w").close()
        res.check(des.wait(lambda: "/qsqs/home/late.zip" in open(log).read(), 20, step=0.02) is not None,
                  f"the late answer's archive is fetched: {des.stderr_text()}")
        des.click_at(*centre(des.button("在线教程")))
        res.check(des.wait(lambda: tutorial_requests() > shown, 20) is not None,
                  "a site tab clicked right after the late answer shows its page")
        res.check(len(browser_children(des)) == 1, "the browser stayed")
        res.check(des.wait(lambda: "晚.png" in des.tabs(), 30) is not None,
                  f"the late archive's picture opens: {des.tabs()} {download_rows(des)}")
        # It opens behind the page the person went on to, under the site tab still checked.
        res.check(des.wait(lambda: near(colour_at(des, 400, 600), PAGE), 10) is not None
                  and des.wait(lambda: not near(colour_at(des, 400, 600), PAGE), 3) is None,
                  f"the page stays over the picture: {colour_at(des, 400, 600)}")
        res.check(des.checked(des.button("在线教程")) and not des.checked(des.button("做图设计")),
                  "the site tab stays checked while its page shows")
    finally:
        close_both(des, server)
        server.wait(scaled(5))


def row_nodes(des):
    """(label, progress bar, 取消 or None) of each row of the download list, top to bottom."""
    window = download_list(des)
    if window is None:
        return []
    extents = lambda n: n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)  # noqa: E731
    labels = sorted(des.find(window, role="label"), key=lambda n: extents(n).y)
    bars = sorted(des.find(window, role="progress bar"), key=lambda n: extents(n).y)
    cancels = [b for b in des.find(window, role="push button", name="取消") if showing(b)]
    rows = []
    for label, bar in zip(labels, bars):
        b = extents(bar)
        cancel = [c for c in cancels if abs(centre(c)[1] - (b.y + b.height // 2)) < 12]
        rows.append((label, bar, cancel[0] if cancel else None))
    return rows


def rows_laid_out(des):
    """Whether every row's bar lies below its own text and above the next row's."""
    boxes = []
    for label, bar, _ in row_nodes(des):
        t, b = (n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) for n in (label, bar))
        boxes.append((t.y, t.y + t.height, b.y, b.y + b.height))
    return all(top < text_end <= bar_top < bar_end for top, text_end, bar_top, bar_end in boxes) and \
        all(boxes[i][3] <= boxes[i + 1][0] for i in range(len(boxes) - 1))


def archives_scenario(bin_dir, display, res):
    """Archives one after the other from the site's download links: a missing one says why, one
    with a refused entry says what opened and what was refused, a good one opens; the list
    keeps every row, each bar under its own text; a download that trickles is cancelled from
    its row and leaves no partial file."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    home = os.path.join(site, "qsqs", "home")
    os.makedirs(home)
    with open(os.path.join(site, "qsqs", "forum-3-1.html"), "w") as f:
        f.write(two_links("home/a.php?ac=down&amp;id=1", "home/b.php?ac=down&amp;id=2", "#3080c0"))
    with open(os.path.join(home, "count.php"), "w") as f:
        f.write(two_links("c.php?ac=down&amp;id=3", "d.php?ac=down&amp;id=4", "#40a040"))
    for page, archive in (("a.php", "missing.zip"), ("b.php", "part.zip"), ("c.php", "good.zip"),
                          ("d.php", "trickle1.zip")):
        with open(os.path.join(home, page), "w") as f:
            f.write(archive + "\n")
    picture = make_picture(os.path.join(site, "一.png"), "xc:#d02020", "300x200")
    with zipfile.ZipFile(os.path.join(home, "part.zip"), "w") as z:
        z.write(picture, "一.png")
        z.writestr("../escaped.png", b"not ours")
    picture = make_picture(os.path.join(site, "二.png"), "xc:#2020d0", "300x200")
    with zipfile.ZipFile(os.path.join(home, "good.zip"), "w") as z:
        z.write(picture, "二.png")
    with zipfile.ZipFile(os.path.join(home, "trickle1.zip"), "w") as z:
        z.writestr("big.bin", os.urandom(4 << 20))
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    y = 600

    def fetch(tab, colour, x, name, text):
        show_tab(des, res, tab, colour, (x, y), f"{tab}'s page shows")
        des.click_at(x, y)
        res.check(des.wait(lambda: row_says(des, name, text), 30) is not None,
                  f"{name} says {text}: {download_rows(des)} {des.stderr_text()}")
        res.check(des.wait(lambda: not browser_children(des), 20) is not None, "the browser ends after the link")

    try:
        fetch("在线教程", PAGE, 400, "missing.zip", "失败：网站上没有这个文件")
        fetch("在线教程", PAGE, 1200, "part.zip", "已下载，打开 1 个文件；1 个文件因路径或类型不安全未解出：../escaped.png")
        res.check(not row_says(des, "part.zip", "失败"), f"a partly refused archive is no failure: {download_rows(des)}")
        res.check(des.wait(lambda: "一.png" in des.tabs(), 20) is not None, "its good picture opens")
        fetch("网店统计", GREEN, 400, "good.zip", "已下载，打开 1 个文件")
        res.check(des.wait(lambda: "二.png" in des.tabs(), 20) is not None, "the good archive's picture opens")
        rows = download_rows(des)
        res.check([r.split("：")[0] for r in rows] == ["missing.zip", "part.zip", "good.zip"],
                  f"every row since the start is kept, in order: {rows}")
        res.check(rows_laid_out(des), "each row's bar lies under its own text")

        # A download that stays partial is cancelled from its row: its partial file goes.
        folder = os.path.join(des.home, "temp", "qsqs", "home", "trickle1")
        partial = lambda: [n for n in os.listdir(folder) if n.startswith("trickle1.zip")] \
            if os.path.isdir(folder) else []  # noqa: E731
        show_tab(des, res, "网店统计", GREEN, (1200, y), "the page shows")
        des.click_at(1200, y)
        res.check(des.wait(lambda: row_says(des, "trickle1.zip", "正在下载 ") and partial(), 30) is not None,
                  f"the trickling download is under way: {download_rows(des)} {partial()}")
        res.check(rows_laid_out(des), "the new row's bar lies under its own text")
        running = [cancel for label, _, cancel in row_nodes(des) if label.name.startswith("trickle1.zip")]
        res.check(running and running[0] is not None, "the running row has a 取消")
        if running and running[0] is not None:
            des.click_at(*centre(running[0]))
            res.check(des.wait(lambda: row_says(des, "trickle1.zip", "已取消"), 20) is not None,
                      f"取消 stops the download: {download_rows(des)}")
            res.check(des.wait(lambda: not partial(), 10) is not None, f"the partial file is gone: {partial()}")
        res.check(all(c is None for _, _, c in row_nodes(des)), "an ended row has no 取消")
        res.check(not os.path.exists(os.path.join(des.home, "temp", "qsqs", "escaped.png")),
                  "the refused entry wrote nothing outside")
    finally:
        open(os.path.join(site, "release1"), "w").close()
        close_both(des, server)
        server.wait(scaled(5))


def geometry(des, wid):
    """(x, y, width, height) of an X window on the screen."""
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True, env=des.env).stdout
    values = dict(re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", out))
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def browser_window(des):
    """The browser's frame window plugged into the designer (the largest window so named)."""
    ids = search_windows(des.env, "--name", "^TesvanIE$")
    shapes = [(geometry(des, wid), wid) for wid in ids]
    return max(shapes, key=lambda s: s[0][2] * s[0][3])[1] if shapes else None


def embedding_scenario(bin_dir, display, res):
    """The browser inside the designer fills the area below the tab bar at every size of the
    window; after it was shown the resource pane's close button works, and when the browser
    closes itself the design tab is the checked one."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    make_site(site)
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    try:
        des.click(des.button("在线教程"))
        res.check(des.wait(lambda: near(colour_at(des, 800, 600), PAGE), 20) is not None, "the page shows")
        frame = des.frame_xid()
        browser = des.wait(lambda: browser_window(des), 10)
        fx, fy, fw, fh = geometry(des, frame)
        bx, by, bw, bh = geometry(des, browser)
        res.check((bx, bw) == (fx, fw) and by > fy and by + bh < fy + fh, f"the browser fills the area: {bx, by, bw, bh}")
        below_bar, status = by - fy, fy + fh - (by + bh)
        for width, height in ((1100, 700), (1400, 900)):
            resize_window(des.env, frame, width, height)
            sized = des.wait(lambda: geometry(des, frame)[2:] == (width, height), 10)
            res.check(sized is not None, f"the window takes {width}x{height}: {geometry(des, frame)}")
            # A window manager may have put the restored window elsewhere.
            fx, fy = geometry(des, frame)[:2]
            wanted = (fx, fy + below_bar, width, height - below_bar - status)
            res.check(des.wait(lambda: geometry(des, browser) == wanted, 10) is not None,
                      f"at {width}x{height} the browser fills the area below the tab bar: "
                      f"{geometry(des, browser)} != {wanted}")
            res.check(des.wait(lambda: near(colour_at(des, fx + width - 20, fy + height - status - 20), PAGE),
                               10) is not None, f"at {width}x{height} the page reaches the corner")

        # Closed by the design tab, the browser leaves the pane's buttons working.
        des.click(des.button("做图设计"))
        res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the design tab ends the browser")
        pane = lambda: [n for n in des.find(des.frame, name="资源窗口") if showing(n)]  # noqa: E731
        shown = des.wait(pane, 15)
        res.check(shown is not None, "the resource pane shows")
        if shown:
            e = shown[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            des.click_at(e.x + e.width - 8, e.y - 9)
            res.check(des.wait(lambda: not pane(), 5) is not None, "the pane's close button hides it")

        # The browser closes itself after a download link: the design tab is checked again.
        show_tab(des, res, "在线教程", PAGE, (700, 500), "the page shows again")
        des.click_at(700, 500)
        res.check(des.wait(lambda: not browser_children(des), 20) is not None, "the browser ends after the link")
        res.check(des.wait(lambda: des.checked(des.button("做图设计")), 10) is not None,
                  "the design tab is checked after the browser closed itself")
        res.check(not des.checked(des.button("在线教程")), "the site tab is no longer checked")
    finally:
        close_both(des, server)
        server.wait(scaled(5))


def page_of(des):
    return Shot(des).find((64, 160, 64), tolerance=20)


def user_root():
    """A data and config folder whose path holds Chinese and a space, as a shop owner's may,
    for a first start without the wizard."""
    root = tempfile.mkdtemp(prefix="tesvan-网店 ")
    os.makedirs(os.path.join(root, "home"))
    os.makedirs(os.path.join(root, "config", "tesvan"))
    with open(os.path.join(root, "config", "tesvan", "registry.ini"), "w") as f:
        f.write("[HKEY_CURRENT_USER/Software/Tesvan]\nRUNAG=0\n")
    return root


def materials_scenario(bin_dir, display, res):
    """The site's materials page shows in the pane from the start. The resource page's marked
    pictures, one of them named in Chinese, open as documents and are stored in the kind's
    folder of a data folder whose path is Chinese; the page's pictures, one named in Chinese,
    are saved with it and show offline."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "html", "152"))
    os.makedirs(os.path.join(site, "mb", "pics"))
    os.makedirs(os.path.join(site, "pics"))
    make_picture(os.path.join(site, "mb", "pics", "blue.png"), "xc:#2020d0", "300x200")
    make_picture(os.path.join(site, "mb", "pics", "绿色 图.png"), "xc:#20c0c0", "300x200")
    make_picture(os.path.join(site, "pics", "side.png"), "xc:#c020c0", "120x60")
    make_picture(os.path.join(site, "pics", "侧 图.png"), "xc:#e0a020", "120x60")
    os.makedirs(os.path.join(site, "qsqs", "record"))
    with open(os.path.join(site, "qsqs", "record", "index.htm"), "w") as f:
        f.write("<html><body style='margin:0;background:#7030b0'>&nbsp;</body></html>")
    server, port, log = start_server(site)
    with open(os.path.join(site, "qsqs", "html", "152", "152_1.htm"), "w", encoding="utf-8") as f:
        f.write("<html><head><meta charset='utf-8'></head><body style='margin:0;background:#40a040'>"
                "<div id='sel'>pics/blue.png,pics/绿色 图.png</div>"
                f"<a href=\"getpic\"><img src=\"http://127.0.0.1:{port}/pics/side.png\"></a>"
                f"<a href=\"getpic\"><img src=\"http://127.0.0.1:{port}/pics/侧 图.png\"></a>"
                "<a href='getpic' style='display:block;height:100vh'>&nbsp;</a></body></html>")
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}", root=user_root())
    magenta = lambda d: Shot(d).find((192, 32, 192), tolerance=20)  # noqa: E731
    orange = lambda d: Shot(d).find((224, 160, 32), tolerance=20)  # noqa: E731
    try:
        # At start the pane shows the site's materials page without being asked.
        res.check(des.wait(lambda: Shot(des).find((112, 48, 176), tolerance=20), 20) is not None,
                  "the materials page shows in the pane right after start")
        res.check("/qsqs/record/index.htm" in open(log, encoding="utf-8").read(),
                  "the materials page is asked of the site")
        activate_menu(des, "资源(R)", "套版素材")
        spot = des.wait(lambda: page_of(des), 20)
        res.check(spot is not None, "the resource page shows in the materials pane")
        if spot is not None:
            des.click_at(spot[0] + 20, spot[1] + 200)
            res.check(des.wait(lambda: {"blue.png", "绿色 图.png"} <= set(des.tabs()), 20) is not None,
                      f"the marked resources open as documents: {des.tabs()} " + des.stderr_text())
            for name in ("blue.png", "绿色 图.png"):
                res.check(os.path.exists(os.path.join(des.home, "mb", "pics", name)),
                          f"{name} is stored in the kind's folder")
            res.check("/mb/pics/绿色 图.png" in open(log, encoding="utf-8").read(),
                      "the Chinese name is asked of the site as it stands")
            res.check(des.wait(lambda: (lambda shot: shot.find((32, 32, 208), tolerance=20) or
                                        shot.find((32, 192, 192), tolerance=20))(Shot(des)), 10) is not None,
                      "the resources' pictures show")
        mirrored = os.path.join(des.home, "html", "152", "152_1.htm")
        for name in ("side.png", "侧 图.png"):
            res.check(des.wait(lambda: os.path.exists(os.path.join(des.home, "pics", name)), 10) is not None,
                      f"the page's marked picture {name} is saved with the page")
        saved = open(mirrored, encoding="utf-8").read() if os.path.exists(mirrored) else ""
        res.check("../../pics/side.png" in saved and "../../pics/侧 图.png" in saved,
                  "the saved page shows its pictures from the data folder")
    finally:
        try:
            des.process.terminate()
            des.process.wait(scaled(15))
        finally:
            server.terminate()
            server.wait(scaled(5))
    # Without the site the same page shows from the saved copy, pictures included.
    again = Designer(bin_dir, display, root=des.root)
    try:
        activate_menu(again, "资源(R)", "套版素材")
        res.check(again.wait(lambda: page_of(again), 20) is not None, "offline, the saved page shows")
        res.check(again.wait(lambda: magenta(again) and orange(again), 10) is not None,
                  "offline, its pictures show, the Chinese-named one too")
    finally:
        again.close()


# Resource pages as the site writes them: 网络背景 declares GBK, 简易相框 is UTF-8 and 前景 GBK,
# both saying nothing. Each page's script (ASCII itself) paints the page green when its title
# reads as the Chinese words it holds, red when they are garbled.
OFFLINE_PAGES = [("网络背景", 70, "gbk", True), ("简易相框", 55, "utf-8", False), ("前景", 1, "gbk", False)]


def offline_page(title, charset, declared):
    meta = f"<meta http-equiv='Content-Type' content='text/html; charset={charset}'>" if declared else ""
    wanted = "".join(f"\\u{ord(c):04x}" for c in title)
    return (f"<html><head>{meta}<title>{title}</title></head><body style='margin:0;height:100vh'>"
            f"<p>{title}</p><script>document.body.style.background = document.title == '{wanted}' ? "
            "'#40a040' : '#d02020';</script></body></html>").encode(charset)


def offline_copies_scenario(bin_dir, display, res):
    """The three kinds of resource pages visited online show their Chinese words again from
    their saved copies once the site is away."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    for title, number, charset, declared in OFFLINE_PAGES:
        folder = os.path.join(site, "qsqs", "html", str(number))
        os.makedirs(folder)
        with open(os.path.join(folder, f"{number}_1.htm"), "wb") as f:
            f.write(offline_page(title, charset, declared))
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    red = lambda d: Shot(d).find(RED, tolerance=20)  # noqa: E731

    def visit_all(d, when):
        shown = lambda: page_of(d) is not None and not red(d)  # noqa: E731
        for title, _, _, _ in OFFLINE_PAGES:
            # Asked again once: the pane's home page, asked for at its start, may come after.
            for _ in range(2):
                activate_menu(d, "资源(R)", title)
                if d.wait(shown, 15) is not None:
                    break
            res.check(shown(), f"{when}, {title}'s page shows its words: red={red(d)}")
            # The next page is told apart from this one by its colour going first.
            activate_menu(d, "资源(R)", "Tesvan日志")
            d.wait(lambda: page_of(d) is None, 10)

    try:
        visit_all(des, "online")
        for title, number, _, _ in OFFLINE_PAGES:
            copy = os.path.join(des.home, "html", str(number), f"{number}_1.htm")
            res.check(des.wait(lambda: os.path.exists(copy), 10) is not None, f"{title}'s page is saved")
    finally:
        try:
            des.process.terminate()
            des.process.wait(scaled(15))
        finally:
            server.terminate()
            server.wait(scaled(5))
    again = Designer(bin_dir, display, root=des.root)
    try:
        visit_all(again, "offline")
    finally:
        again.close()


# Keys the web panes keep from their page (the browser's own help, reload, find, print,
# new window, favourites, back and forward) and keys the page gets; as xdotool names them and
# as the page's keydown names them.
SWALLOWED = [("F1", "F1"), ("F5", "F5"), ("F12", "F12"), ("Escape", "Escape"), ("ctrl+n", "ctrl+n"),
             ("ctrl+p", "ctrl+p"), ("ctrl+d", "ctrl+d"), ("alt+Left", "alt+ArrowLeft"),
             ("alt+Right", "alt+ArrowRight")]
PASSED = [("n", "n"), ("Left", "ArrowLeft"), ("ctrl+c", "ctrl+c")]


def keys_seen(log):
    """The keys the page reported, in order."""
    with open(log, encoding="utf-8") as f:
        return [line.split()[0][len("/key?k="):].split("&t=")[0] for line in f if line.startswith("/key?k=")]


def web_keys_scenario(bin_dir, display, res):
    """Keys pressed in the materials pane's page: the browser's own keys stay out of the page
    (F5 does not load it again), the others reach it."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "html", "152"))
    with open(os.path.join(site, "qsqs", "html", "152", "152_1.htm"), "w") as f:
        f.write("<html><body style='margin:0;background:#40a040;height:100vh'><script>"
                "document.addEventListener('keydown', function (e) {"
                " if (e.key == 'Control' || e.key == 'Alt' || e.key == 'Shift') return;"
                " var k = (e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + e.key;"
                " new Image().src = '/key?k=' + encodeURIComponent(k) + '&t=' + Date.now(); });"
                "</script>&nbsp;</body></html>")
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    page = "/qsqs/html/152/152_1.htm"
    loads = lambda: sum(1 for line in open(log, encoding="utf-8") if line.startswith(page + " "))  # noqa: E731

    def press(key):
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=des.env)

    try:
        activate_menu(des, "资源(R)", "套版素材")
        spot = des.wait(lambda: page_of(des), 20)
        res.check(spot is not None, "the resource page shows in the materials pane")
        if spot is None:
            return
        loaded = loads()
        des.focus_view()
        des.click_at(spot[0] + 40, spot[1] + 200)
        # The page has the keys once a plain key reaches it.
        for _ in range(3):
            press("x")
            if des.wait(lambda: "x" in keys_seen(log), 5) is not None:
                break
            des.click_at(spot[0] + 40, spot[1] + 200)
        res.check("x" in keys_seen(log), f"a key pressed in the page reaches it: {keys_seen(log)}")
        before = len(keys_seen(log))
        for key, _ in SWALLOWED:
            press(key)
        # A key after them shows they were all handled.
        press("z")
        res.check(des.wait(lambda: "z" in keys_seen(log), 10) is not None, "the key after them reaches the page")
        got = keys_seen(log)[before:]
        res.check(got == ["z"], f"the browser's own keys stay out of the page: {got}")
        res.check(loads() == loaded, f"F5 does not load the page again: {loads()} loads")
        for key, seen in PASSED:
            press(key)
            res.check(des.wait(lambda: seen in keys_seen(log), 10) is not None,
                      f"{key} reaches the page: {keys_seen(log)}")
        res.check(des.process.poll() is None and not [d for d in des.dialogs() if d.name],
                  f"no window came up for the keys: {[d.name for d in des.dialogs()]}")
    finally:
        close_both(des, server)
        server.wait(scaled(5))


def stopped_load_scenario(bin_dir, display, res):
    """A page still loading in the materials pane when the menu asks for another: the new page
    shows and stays, not our unreachable page for the load it stopped."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    os.makedirs(os.path.join(site, "qsqs", "record"))
    os.makedirs(os.path.join(site, "qsqs", "html", "152"))
    os.makedirs(os.path.join(site, "pics"))
    with open(os.path.join(site, "qsqs", "record", "index.htm"), "w") as f:
        f.write("<html><body><script>location.href = '/pics/stall1.htm';</script></body></html>")
    with open(os.path.join(site, "pics", "stall1.htm"), "w") as f:
        f.write("<html><body>late</body></html>")
    with open(os.path.join(site, "qsqs", "html", "152", "152_1.htm"), "w") as f:
        f.write("<html><body style='margin:0;background:#40a040;height:100vh'>&nbsp;</body></html>")
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    try:
        res.check(des.wait(lambda: "/pics/stall1.htm" in open(log).read(), 20) is not None,
                  "the pane's first page goes on to a page the site is slow with")
        activate_menu(des, "资源(R)", "套版素材")
        spot = des.wait(lambda: page_of(des), 20)
        res.check(spot is not None, "the page asked for shows while the slow one was loading")
        pause(2.0)
        res.check(page_of(des) is not None, "it stays: no page of ours for the stopped load comes over it")
    finally:
        open(os.path.join(site, "release1"), "w").close()
        close_both(des, server)
        server.wait(scaled(5))
        shutil.rmtree(site, ignore_errors=True)


def resource_page(site, number, chosen, colour):
    folder = os.path.join(site, "qsqs", "html", str(number))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"{number}_1.htm"), "w") as f:
        f.write(f"<html><body style='margin:0;background:{colour}'><div id='sel'>{chosen}</div>"
                "<a href='getpic' style='display:block;height:100vh'>&nbsp;</a></body></html>")


def click_resource(des, res, site, chosen, asked):
    """Shows the background page marking `chosen` and clicks its resource link until `asked`."""
    resource_page(site, 70, chosen, "#40a040")
    activate_menu(des, "资源(R)", "网络背景")
    spot = des.wait(lambda: page_of(des), 20)
    res.check(spot is not None, "the background page shows in the pane")
    if spot is None:
        return False
    des.click_at(spot[0] + 20, spot[1] + 200)
    if des.wait(asked, 10) is None:
        des.click_at(spot[0] + 20, spot[1] + 200)   # a click lost while the page settled
    return True


def queued_resources(des, res, site):
    folder = os.path.join(des.home, "bg", "pics")
    partial = lambda: [n for n in os.listdir(folder) if n.startswith("trickle1.png")]  # noqa: E731
    log = os.path.join(site, "requests.log")
    if not click_resource(des, res, site, "pics/trickle1.png", lambda: "/bg/pics/trickle1.png" in open(log).read()):
        return
    res.check(des.wait(lambda: row_says(des, "trickle1.png", "正在下载 ") and partial(), 30) is not None,
              f"the trickling resource shows its progress: {download_rows(des)} {partial()}")
    if not click_resource(des, res, site, "pics/yellow.png", lambda: row_says(des, "yellow.png", "")):
        return
    res.check(des.wait(lambda: row_says(des, "yellow.png", "等待下载"), 20) is not None,
              f"the second resource waits its turn, not dropped: {download_rows(des)}")
    res.check(rows_laid_out(des), "each row's bar lies under its own text")
    running = [cancel for label, _, cancel in row_nodes(des) if label.name.startswith("trickle1.png")]
    res.check(running and running[0] is not None, "the trickling row has a 取消")
    if not running or running[0] is None:
        return
    des.click_at(*centre(running[0]))
    res.check(des.wait(lambda: not partial(), 20) is not None, f"取消 removes the partial file: {partial()}")
    res.check(des.wait(lambda: Shot(des).find((200, 200, 32), tolerance=20), 30) is not None,
              f"the second resource arrives in the picture: {download_rows(des)} {des.stderr_text()}")
    res.check(des.tabs() == ["open.png*"], f"in the open picture, not a new one: {des.tabs()}")
    res.check(des.wait(lambda: download_list(des) is None, 10) is not None,
              "the list goes away when nothing needs reading")


def resources_scenario(bin_dir, display, res):
    """A network background goes into the open picture; two resources clicked while the first
    trickles are both listed in the download window, the second waiting its turn, and 取消 of the
    first removes its partial file while the second arrives in the picture; a list of pictures
    of which the page's mirror already saved the first fetches every other one and opens them all."""
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    for folder in ("bg", "mb"):
        os.makedirs(os.path.join(site, folder, "pics"))
    make_picture(os.path.join(site, "bg", "pics", "bg.png"), "xc:#c020c0", "400x300")
    make_picture(os.path.join(site, "bg", "pics", "yellow.png"), "xc:#c8c820", "400x300")
    with open(os.path.join(site, "bg", "pics", "trickle1.png"), "wb") as f:
        f.write(os.urandom(4 << 20))
    make_picture(os.path.join(site, "mb", "pics", "one.png"), "xc:#2020d0", "300x200")
    make_picture(os.path.join(site, "mb", "pics", "two.png"), "xc:#20c0c0", "300x200")
    resource_page(site, 70, "pics/bg.png", "#40a040")
    resource_page(site, 152, "pics/one.png,pics/two.png", "#40a040")
    server, port, log = start_server(site)
    picture = make_picture(os.path.join(site, "open.png"), "xc:#d02020", "400x300")
    des = Designer(bin_dir, display, argument=picture, site_host=f"127.0.0.1:{port}")
    # The first file of the list is here already, as the page mirror leaves it.
    os.makedirs(os.path.join(des.home, "mb", "pics"))
    shutil.copy(os.path.join(site, "mb", "pics", "one.png"), os.path.join(des.home, "mb", "pics", "one.png"))
    try:
        res.check(des.wait(lambda: Shot(des).find(RED, tolerance=20), 20) is not None, "the picture shows")
        activate_menu(des, "资源(R)", "网络背景")
        spot = des.wait(lambda: page_of(des), 20)
        res.check(spot is not None, "the background page shows in the pane")
        if spot is not None:
            fetched = lambda: "/bg/pics/bg.png" in open(log).read()  # noqa: E731
            des.click_at(spot[0] + 20, spot[1] + 200)
            if des.wait(fetched, 10) is None:
                des.click_at(spot[0] + 20, spot[1] + 200)   # a click lost while the page settled
            res.check(des.wait(fetched, 10) is not None, "the background is fetched")
            res.check(des.wait(lambda: Shot(des).find((192, 32, 192), tolerance=20), 30) is not None,
                      "the background shows: " + des.stderr_text())
            res.check(des.tabs() == ["open.png*"], f"in the open picture, now modified, not a new one: {des.tabs()}")
            queued_resources(des, res, site)

        activate_menu(des, "资源(R)", "套版素材")
        res.check(des.wait(lambda: "/qsqs/html/152/152_1.htm" in open(log).read(), 20) is not None,
                  "the list's page is asked for")
        spot = des.wait(lambda: page_of(des), 20)
        if spot is not None:
            des.click_at(spot[0] + 20, spot[1] + 200)
            res.check(des.wait(lambda: {"one.png", "two.png"} <= set(des.tabs()), 20) is not None,
                      f"every picture of the list opens: {des.tabs()} {des.stderr_text()}")
            res.check("/mb/pics/two.png" in open(log).read(), "the missing file was fetched")
    finally:
        open(os.path.join(site, "release1"), "w").close()
        close_both(des, server)
        server.wait(scaled(5))


def ads_scenario(bin_dir, display, res):
    """The saved ads page shows from a data folder whose path is Chinese, its Chinese-named
    picture included; a site without the page leaves the strip away."""
    root = user_root()
    os.makedirs(os.path.join(root, "home", "广告"))
    make_picture(os.path.join(root, "home", "广告", "横幅 一.png"), "xc:#2090e0", "60x20")
    with open(os.path.join(root, "home", "ads.htm"), "w", encoding="utf-8") as f:
        f.write("<html><head><meta charset='utf-8'></head><body style='margin:0;background:#c08030'>"
                "<img src='广告/横幅 一.png' style='margin-left:100px'></body></html>")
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
            banner = des.wait(lambda: Shot(des).find((32, 144, 224), tolerance=16, step=2), 10)
            res.check(banner is not None and box[0] <= banner[0] and banner[2] <= box[2],
                      f"the page's Chinese-named picture shows in the strip: {banner}")
    finally:
        des.close()
    # A site without the page answers 404: the strip stays away, no error box in the tab bar.
    site = tempfile.mkdtemp(prefix="tesvan-site-")
    server, port, log = start_server(site)
    des = Designer(bin_dir, display, site_host=f"127.0.0.1:{port}")
    try:
        tab = des.button("做图设计").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        res.check(des.wait(lambda: "/qsqs/record/ads.htm" in open(log).read(), 20) is not None,
                  "the site is asked for the ads page")

        def light_box():
            shot = Shot(des)
            return any(min(shot.pixel(x, y)) > 235 for x in range(1600 - 220, 1600 - 20, 8)
                       for y in range(tab.y + 4, tab.y + 24, 4))
        res.check(des.wait(light_box, 5) is None, "no error box shows where the strip would be")
    finally:
        close_both(des, server)
        server.wait(scaled(5))


def main():
    bin_dir = sys.argv[1]
    scenarios = {"ads": ads_scenario, "materials": materials_scenario,
                 "wizard": lambda *a: (wizard_scenario(*a), wizard_choices_scenario(*a)),
                 "firststart": first_start_scenario, "webkeys": web_keys_scenario, "downloads": downloads_scenario,
                 "embedding": embedding_scenario, "resources": resources_scenario, "stoppedload": stopped_load_scenario,
                 "archives": archives_scenario, "lateanswer": late_answer_scenario,
                 "offlinecopies": offline_copies_scenario}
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
        x, y = 800, 600

        # A site tab shows its page inside the designer's window, below the tab bar.
        tutorials = des.button("在线教程")
        res.check(des.enabled(tutorials), "the tutorials tab is enabled")
        des.click(tutorials)
        res.check(des.wait(lambda: near(colour_at(des, x, y), PAGE), 20) is not None,
                  "the tutorial page shows inside the designer")
        res.check(des.checked(des.button("在线教程")), "the tutorials tab is checked")
        res.check(len(browser_children(des)) == 1, "one browser runs for the designer")

        # The design tab closes the browser and the designer's own area shows again.
        des.click(des.button("做图设计"))
        res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the design tab ends the browser")
        res.check(des.wait(lambda: not near(colour_at(des, x, y), PAGE), 5) is not None,
                  "the page is gone from the designer")
        res.check(des.checked(des.button("做图设计")), "the design tab is checked")

        # Shown again in the same place; a download link clicked in the page fetches the site's
        # archive, whose picture opens as a document while the browser goes away.
        show_tab(des, res, "在线教程", PAGE, (x, y), "the page shows again in a second browser")
        des.click_at(x, y)
        res.check(des.wait(lambda: "图片 一.png" in des.tabs(), 20) is not None,
                  "the archive's picture opens as a document: " + des.stderr_text())
        res.check(des.wait(lambda: not browser_children(des), 10) is not None, "the browser ends after the link")
        res.check(des.wait(lambda: near(colour_at(des, x, y), RED), 10) is not None,
                  "the opened picture shows where the page was")
        res.check(os.path.exists(os.path.join(des.home, "temp", "qsqs", "home", "pack", "子 目录", "图片 一.png")),
                  "the archive is unpacked into the data folder")
    finally:
        try:
            if des is not None:
                des.close()
        finally:
            display.close()
            server.terminate()
            server.wait(scaled(5))
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
