"""The template panels driven through the real designer: three pictures become templates with
制套版's 自动创建模板; 浏览图片's 导入相片 opens the import window, where a folder of three photos
is shown as thumbnails, chosen and imported, which fills the three placeholders (the count text
follows); each photo dragged from the list onto another template replaces its photo, and a
template saved and opened again keeps it; a photo copied only in part is named as incomplete
when imported; the cartoon panel opens from its menu item and turns a
clicked outline into a face; 制作相框's window saves a frame file, read back apart from the
program, whose frame 添加相框模板 then draws on another picture."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layered_file  # noqa: E402
from designer_session import (pause, Shot, activate_menu, centre,  # noqa: E402
                              focus_dialog_and_type, put_text, run_designer, settled_shot, showing,
                              view_box, window_ids)

RED, GREEN, BLUE, YELLOW = (220, 20, 20), (20, 180, 40), (20, 20, 220), (230, 220, 30)
MAGENTA = (200, 30, 200)


def make(path, colour, size="200x150"):
    subprocess.run(["convert", "-size", size, "xc:rgb(%d,%d,%d)" % colour, "-quality", "100", path], check=True)
    return path


def open_picture(des, res, path):
    activate_menu(des, "文件(F)", "打开...")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, path)
    name = os.path.basename(path)
    res.check(des.wait(lambda: name in des.tabs(), 15) is not None, f"{name} opens in a tab")
    settled_shot(des, view_box(des))


def page(des, name):
    """The resource pane's page (its panel) of that name, shown."""
    found = [n for n in des.find(des.frame, name=name) if showing(n) and n.getRoleName() != "page tab"]
    return found[0] if found else None


def page_button(des, page_name, button):
    p = page(des, page_name)
    found = des.find(p, role="push button", name=button) if p else []
    return found[0] if found else None


def click(des, node):
    des.click_at(*centre(node))


def count_text(des):
    p = page(des, "浏览图片")
    texts = des.find(p, pred=lambda n: n.name == "需要图片") if p else []
    return texts[0].queryText().getText(0, -1) if texts else None


def show_tab(des, name, role="page tab"):
    """Clicks the picture's tab, named as the picture (a "*" after it once it is modified)."""
    tabs = [t for t in des.find(des.frame, role=role, pred=lambda n: n.name in (name, name + "*")) if showing(t)]
    if tabs:
        click(des, tabs[0])
        des.wait(lambda: tabs[0].getState().contains(pyatspi.STATE_SELECTED) or des.checked(tabs[0]), 10)
        settled_shot(des, view_box(des))
    return bool(tabs)


def show_page(des, name):
    """Clicks along the resource pane's tab strip (drawn by the pane, at its bottom) until the
    page of that name shows."""
    if page(des, name):
        return True
    panes = [n for n in des.find(des.frame, name="资源窗口") if showing(n)]
    if not panes:
        return False
    e = panes[0].queryComponent().getExtents(0)
    for x in range(e.x + e.width - 20, e.x + 10, -15):   # the last tab first
        des.click_at(x, e.y + e.height - 12)
        shown = des.wait(lambda: page(des, name), 0.5, 0.1)
        if shown:
            # The page is used once it has been laid out and painted.
            e = shown.queryComponent().getExtents(0)
            settled_shot(des, (max(0, e.x), max(0, e.y), e.x + e.width, e.y + e.height))
            return True
    return False


def picture_boxes(des, colours=(RED, GREEN, BLUE, MAGENTA)):
    """The box of each of red, green and blue right of the resource pane (the photo list's
    thumbnails lie in the pane) and below the bars (whose icons have colours of their own)."""
    panes = [n for n in des.find(des.frame, name="资源窗口") if showing(n)]
    shot = Shot(des)
    left, top, bottom = 0, 0, shot.height
    if panes:
        e = panes[0].queryComponent().getExtents(0)
        left, top, bottom = e.x + e.width, e.y, e.y + e.height
    return boxes_in(shot, colours, range(left, shot.width, 6), range(top, bottom, 6))


def boxes_in(shot, colours, xs, ys):
    """The box of each colour (within 40 in each channel) among the shot's pixels at xs and ys."""
    boxes = {}
    rgb, width = shot.rgb, shot.width
    for y in ys:
        row = y * width * 3
        for x in xs:
            i = row + x * 3
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            for colour in colours:
                if abs(r - colour[0]) <= 40 and abs(g - colour[1]) <= 40 and abs(b - colour[2]) <= 40:
                    box = boxes.get(colour)
                    boxes[colour] = [x, y, x, y] if box is None else [min(box[0], x), min(box[1], y),
                                                                      max(box[2], x), max(box[3], y)]
    return boxes


def picture_box(des, colour):
    return picture_boxes(des).get(colour)


def shows(des, colour):
    """Whether the picture shows the colour (and none of the others) all over."""
    def check():
        boxes = picture_boxes(des)
        box = boxes.get(colour)
        return box is not None and box[2] - box[0] > 150 and box[3] - box[1] > 100 and len(boxes) == 1
    return check


def no_batch_window(des):
    return des.wait(lambda: len(window_ids(des.env)) == 1, 10) is not None


def shown_colour(des):
    """The one photo colour the active picture shows all over, if any."""
    boxes = picture_boxes(des)
    big = [c for c, b in boxes.items() if b[2] - b[0] > 150 and b[3] - b[1] > 100]
    return big[0] if len(big) == 1 and len(boxes) == 1 else None


def colour_boxes(des, node, colours):
    """The box of each colour inside the node's extents on the screen."""
    e = node.queryComponent().getExtents(0)
    return boxes_in(Shot(des), colours, range(e.x, e.x + e.width, 3), range(e.y, e.y + e.height, 3))


def mid(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def drag(des, source, target):
    """Presses at the source, moves in steps to the target and lets go there."""
    (sx, sy), (tx, ty) = source, target
    subprocess.run(["xdotool", "mousemove", str(sx), str(sy), "mousedown", "1"], env=des.env)
    for i in range(1, 13):
        x, y = sx + (tx - sx) * i // 12, sy + (ty - sy) * i // 12
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=des.env)
        time.sleep(0.06)
    subprocess.run(["xdotool", "mouseup", "1"], env=des.env)


def import_photos(des, res, photos, colours):
    """导入相片 opens the import window; the photo folder typed into its folder box shows its
    pictures as thumbnails; all of them are chosen with the mouse and imported."""
    click(des, page_button(des, "浏览图片", "导入相片"))
    window = des.wait(lambda: [w for w in des.dialogs() if w.name == "浏览并导入图片"], 10)
    res.check(window is not None, "导入相片 opens the import window")
    if not window:
        return False
    window = window[0]
    boxes = des.find(window, name="图片目录")
    lists = des.find(window, name="图片列表")
    res.check(bool(boxes) and bool(lists), "the window has its folder box and picture list")
    if not boxes or not lists:
        return False
    main = des.frame_xid()
    others = [w for w in window_ids(des.env) if w != main]
    subprocess.run(["xdotool", "windowfocus", "--sync", others[-1]], env=des.env)
    entry = (des.find(boxes[0], role="text") or boxes)[0]
    click(des, entry)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
    subprocess.run(["xdotool", "type", "--delay", "15", photos], env=des.env)
    subprocess.run(["xdotool", "key", "Return"], env=des.env)
    thumbs = des.wait(lambda: (lambda b: b if len(b) == len(colours) else None)(colour_boxes(des, lists[0], colours)),
                      15, 0.3)
    res.check(thumbs is not None, "the folder's pictures show as thumbnails")
    if not thumbs:
        return False
    # One click, then Ctrl+click on the others.
    order = list(thumbs.values())
    des.click_at(*mid(order[0]))
    for box in order[1:]:
        x, y = mid(box)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"],
                       env=des.env)
    click(des, des.find(window, role="push button", name="导入")[0])
    res.check(des.wait(lambda: not [w for w in des.dialogs() if w.name == "浏览并导入图片"], 10) is not None,
              "导入 closes the window")
    return True


def save_as(des, path, command="另存为"):
    """文件 › 另存为 (or 保存, for a picture file) with the name put into the chooser."""
    activate_menu(des, "文件(F)", command)
    des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    main = des.frame_xid()
    others = [w for w in window_ids(des.env) if w != main]
    subprocess.run(["xdotool", "windowfocus", "--sync", others[-1]], env=des.env)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
    put_text(des, path)
    pause(0.3)
    subprocess.run(["xdotool", "key", "Return"], env=des.env)


def fill_templates(des, res, folder):
    photos = os.path.join(folder, "photos")
    os.makedirs(photos)
    colours = (GREEN, BLUE, MAGENTA)
    for name, colour in zip(("green.png", "blue.jpg", "magenta.png"), colours):
        make(os.path.join(photos, name), colour)
    names = ("one.jpg", "two.jpg", "three.jpg")

    # Each picture gets a placeholder over all of it.
    for i, name in enumerate(names):
        open_picture(des, res, make(os.path.join(folder, name), RED))
        res.check(des.wait(shows(des, RED), 10) is not None, f"{name} shows")
        if i == 0:
            activate_menu(des, "图层(L)", "制作套版")
            res.check(des.wait(lambda: page(des, "制套版"), 5) is not None, "制作套版 shows the template page")
        auto = page_button(des, "制套版", "自动创建模板")
        res.check(auto is not None, "the template page has 自动创建模板")
        click(des, auto)
        # An empty placeholder shows as a grey slot: the red picture is covered.
        res.check(des.wait(lambda: picture_box(des, RED) is None, 5) is not None,
                  f"the placeholder covers {name}")

    res.check(show_page(des, "浏览图片"), "the photo page's tab")
    res.check(des.wait(lambda: count_text(des) == "需要 3 张图片, 0/3 ", 5) is not None,
              f"three photos are needed: {count_text(des)!r}")

    # The import fills every empty placeholder, one photo each.
    if not import_photos(des, res, photos, colours):
        return
    res.check(des.wait(lambda: count_text(des) == "需要 0 张图片, 3/3 ", 20) is not None,
              f"after the import the count reads 0, 3/3: {count_text(des)!r}")
    no_batch_window(des)
    filled = {}
    for name in names:
        res.check(show_tab(des, name), f"{name} has its tab: {des.tabs()}")
        filled[name] = des.wait(lambda: shown_colour(des), 10)
    res.check(sorted(map(str, filled.values())) == sorted(map(str, colours)),
              f"each template shows one of the photos: {filled}")

    # Each photo dragged onto another template's placeholder fills it in place of its own.
    lists = [n for n in des.find(page(des, "浏览图片"), name="相片列表")]
    res.check(bool(lists), "the photo list is there")
    if not lists:
        return
    thumbs = colour_boxes(des, lists[0], colours)
    res.check(len(thumbs) == 3, f"the photo list shows the three photos: {sorted(map(str, thumbs))}")
    if len(thumbs) != 3 or None in filled.values():
        return
    for i, name in enumerate(names):
        wanted = filled[names[(i + 1) % 3]]
        res.check(show_tab(des, name), f"{name} has its tab: {des.tabs()}")
        drag(des, mid(thumbs[wanted]), mid(picture_box(des, filled[name])))
        res.check(des.wait(shows(des, wanted), 10) is not None, f"the photo dragged onto {name} fills it")

    # Saved as a layered file and opened again, the last one keeps its photo in its placeholder.
    kept = os.path.join(folder, "kept.tvc")
    save_as(des, kept)
    res.check(des.wait(lambda: os.path.exists(kept) and os.path.getsize(kept) > 0, 10) is not None,
              "the filled template is saved as .tvc")
    # A copy, as the saved file is the open document's own now (opening it again would only
    # show that document).
    again = os.path.join(folder, "again.tvc")
    shutil.copyfile(kept, again)
    open_picture(des, res, again)
    res.check(des.wait(shows(des, filled[names[0]]), 10) is not None, "the reopened template shows its photo")
    res.check(des.wait(lambda: count_text(des) == "需要 0 张图片, 4/4 ", 10) is not None,
              f"the reopened placeholder counts as filled: {count_text(des)!r}")


def message_saying(des, *words):
    """The message box whose texts hold all the words, with its texts."""
    for dialog in des.dialogs():
        texts = " ".join(n.name for n in des.find(dialog, pred=lambda n: bool(n.name)))
        if all(w in texts for w in words) and des.find(dialog, role="push button"):
            return dialog, texts
    return None


def fill_incomplete(des, res, folder):
    """A 12 MP photo copied only in part (its first 40 % of bytes), imported into a template:
    the placeholder takes what could be read and a message names the photo as incomplete."""
    photos = os.path.join(folder, "photos")
    os.makedirs(photos)
    whole = make(os.path.join(folder, "whole.jpg"), GREEN, size="4000x3000")
    cut = os.path.join(photos, "half.jpg")
    with open(whole, "rb") as source, open(cut, "wb") as target:
        data = source.read()
        target.write(data[:len(data) * 2 // 5])
    open_picture(des, res, make(os.path.join(folder, "one.jpg"), RED))
    activate_menu(des, "图层(L)", "制作套版")
    res.check(des.wait(lambda: page(des, "制套版"), 5) is not None, "制作套版 shows the template page")
    click(des, page_button(des, "制套版", "自动创建模板"))
    res.check(des.wait(lambda: picture_box(des, RED) is None, 5) is not None, "the placeholder covers one.jpg")
    res.check(show_page(des, "浏览图片"), "the photo page's tab")
    if not import_photos(des, res, photos, (GREEN,)):
        return
    said = des.wait(lambda: message_saying(des, "不完整", "half.jpg"), 60)
    res.check(said is not None, f"the import names the incomplete photo: {[d.name for d in des.dialogs()]}")
    if said is None:
        return
    click(des, des.find(said[0], role="push button")[0])
    res.check(des.wait(lambda: message_saying(des, "不完整") is None, 10) is not None, "the message closes")
    res.check(des.wait(lambda: count_text(des) == "需要 0 张图片, 1/1 ", 10) is not None,
              f"the placeholder holds what was read: {count_text(des)!r}")


def open_portrait(des, res, folder, name="portrait.png"):
    """The cartoon panel from its menu item, and a portrait opened with its 打开人像; gives the
    panel and the portrait's box on the screen, or None."""
    portrait = make(os.path.join(folder, name), YELLOW, "300x240")
    res.check(activate_menu(des, "文件(F)", "卡通制作工具箱"), "卡通制作工具箱 is enabled")
    title = "卡通制作工具箱 测试中"
    panel = des.wait(lambda: [w for w in des.dialogs() if w.name == title], 10)
    res.check(panel is not None, "the menu item shows the cartoon panel")
    if not panel:
        return None
    panel = panel[0]
    click(des, des.find(panel, name="打开人像")[0])   # still on top: nothing has opened yet
    des.wait(lambda: len(window_ids(des.env)) > 2, 10)
    focus_dialog_and_type(des, portrait)
    res.check(des.wait(lambda: name in des.tabs(), 15) is not None, "打开人像 opens the portrait")
    box = des.wait(lambda: picture_boxes(des, (YELLOW,)).get(YELLOW), 10)
    res.check(box is not None, "the portrait shows")
    return (panel, box) if box else None


def cartoon(des, res, folder):
    opened = open_portrait(des, res, folder)
    if not opened:
        return
    panel, box = opened
    button = lambda name: des.find(panel, name=name)[0]  # noqa: E731
    # The panel's buttons are pressed through the accessibility interface: without a window
    # manager the main window may lie over the panel once a document opens.
    press = lambda name: des.click(button(name))  # noqa: E731

    # The lasso draws the face outline: four clicks, then a click on the first point closes it.
    press("多边形套索")
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    points = [(cx - 60, cy - 50), (cx + 60, cy - 50), (cx + 60, cy + 50), (cx - 60, cy + 50), (cx - 60, cy - 50)]
    for x, y in points:
        des.click_at(x, y)

    # While an outline is there, 整体合并 waits for 合并脸部.
    res.check(des.wait(lambda: not des.enabled(button("整体合并")), 5) is not None,
              "整体合并 is disabled while the outline is not merged")

    # 合并脸部 turns the outline into a face layer, drawn in the fill colour.
    def face_shows():
        """The face, in the fill colour, lies where the outline was drawn, at its size."""
        shot = Shot(des)
        light = lambda x, y: all(c > t for c, t in zip(shot.pixel(x, y), (200, 170, 150)))  # noqa: E731
        inside = [(x, y) for y in range(cy - 20, cy + 21, 5) for x in range(cx - 25, cx + 26, 5)]
        return sum(light(x, y) for x, y in inside) * 4 > len(inside) * 3

    # Its working files go into the data folder's temporary folder, never into the folder the
    # designer was started from, where they could replace the user's own files.
    start = os.getcwd()
    kept = {n: os.stat(os.path.join(start, n)).st_mtime_ns for n in ("face.png", "face2.png")
            if os.path.exists(os.path.join(start, n))}

    def face_box():
        shot = Shot(des)
        light = [(x, y) for y in range(box[1] + 2, box[3] - 2, 2) for x in range(box[0] + 2, box[2] - 2, 2)
                 if min(shot.pixel(x, y)) > 150]
        if not light:
            return None
        xs, ys = [p[0] for p in light], [p[1] for p in light]
        return min(xs), min(ys), max(xs), max(ys)

    press("合并脸部")

    # With the outline taken there is nothing left for 合并脸部.
    res.check(des.wait(lambda: not des.enabled(button("合并脸部")), 10) is not None, "合并脸部 takes the outline")
    res.check(des.wait(lambda: os.path.exists(os.path.join(des.home, "temp", "face2.png")), 10) is not None,
              "合并脸部 works in the data folder's temporary folder")
    now = {n: os.stat(os.path.join(start, n)).st_mtime_ns for n in ("face.png", "face2.png")
           if os.path.exists(os.path.join(start, n))}
    res.check(now == kept, "合并脸部 writes nothing into the folder the designer was started from")
    res.check(des.wait(face_shows, 10) is not None, "合并脸部 adds the face")
    # The face fills the outline where it was clicked, at its size (the curve through the
    # corners bulges a little beyond them).
    def landed(face):
        return face is not None and abs((face[0] + face[2]) // 2 - cx) <= 6 and abs((face[1] + face[3]) // 2 - cy) <= 6 \
            and 116 <= face[2] - face[0] <= 150 and 96 <= face[3] - face[1] <= 130

    des.wait(lambda: landed(face_box()), 10)
    face = face_box()
    res.check(landed(face),
              f"the face lands where it was drawn, at its size: {face} around ({cx}, {cy})")
    pause(2)   # the face layer is placed by a job
    press("整体合并")
    pause(1)
    res.check(des.wait(face_shows, 5) is not None, "the merged picture keeps the face")


def differing(a, b, fuzz="2.5%"):
    """How many pixels of two pictures ImageMagick finds apart by more than the fuzz (a soft edge
    kept in a layer, once for the face and once for the merge, rounds by a few steps); None when
    they cannot be compared."""
    if not a or not b:
        return None
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(out.stderr.split()[0]))
    except (ValueError, IndexError):
        return None


def insert_picture(des, path):
    """图层 › 插入图像 of one picture, laid out in the design."""
    before = Shot(des).rgb
    activate_menu(des, "图层(L)", "插入图像")
    des.wait(lambda: des.dialogs(), 10)
    focus_dialog_and_type(des, path)
    return des.wait(lambda: Shot(des).rgb != before, 15) is not None


def cartoon_design(des, res, folder):
    """A portrait made into a design as a shop owner makes one: a photo with a round window
    inserted, a picture turned into the design frame, a face drawn with the lasso, a text;
    合并脸部 and at once 整体合并 leave the design as it looked (the copies of 编辑 › 复制 compared
    by ImageMagick), and 撤消 brings the layers back as they looked."""
    from keep_work_test import copied   # the design as 编辑 › 复制 gives it, read by xclip
    opened = open_portrait(des, res, folder, "shop.png")
    if not opened:
        return
    panel, box = opened
    press = lambda name: des.click(des.find(panel, name=name)[0])  # noqa: E731
    # A photo with a round window, through which the face shows with its soft edge.
    photo = os.path.join(folder, "photo.png")
    subprocess.run(["convert", "-size", "120x90", "gradient:rgb(200,40,40)-rgb(40,40,200)", "(", "-size", "120x90",
                    "xc:white", "-fill", "black", "-draw", "circle 60,45 60,10", ")", "-alpha", "off", "-compose",
                    "CopyOpacity", "-composite", "PNG32:" + photo], check=True)
    frame = os.path.join(folder, "frame.png")
    subprocess.run(["convert", "-size", "300x240", "xc:rgb(30,120,60)", "-alpha", "set", "(", "-size", "240x180",
                    "xc:none", ")", "-geometry", "+30+30", "-compose", "Copy", "-composite", frame], check=True)
    res.check(insert_picture(des, photo), "图层 › 插入图像 lays out the photo")
    res.check(insert_picture(des, frame), "图层 › 插入图像 lays out the frame picture")
    before = Shot(des).rgb
    res.check(activate_menu(des, "图层(L)", "图层转换相框"), "图层转换相框 is enabled")
    res.check(des.wait(lambda: Shot(des).rgb != before, 10) is not None, "the picture becomes the design frame")
    res.check(des.wait(lambda: des.enabled(des.menu_item("图层(L)", "相框转换为图层")), 5) is not None,
              "the design has its design frame")
    # The outline is filled as the face layer will be; the lasso's tool is set once its button
    # shows checked.
    for name in ("填充脸色", "多边形套索"):
        press(name)
        res.check(des.wait(lambda: des.checked(des.find(panel, name=name)[0]), 10) is not None, f"{name} is checked")
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    for x, y in [(cx - 50, cy - 60), (cx + 50, cy - 55), (cx + 40, cy + 50), (cx - 45, cy + 45), (cx - 50, cy - 60)]:
        des.click_at(x, y)
    before = Shot(des).rgb
    activate_menu(des, "工具(T)", "添加文字")
    des.click_at(box[0] + 40, box[3] - 40)
    res.check(des.wait(lambda: Shot(des).rgb != before, 10) is not None, "添加文字 adds a text")
    activate_menu(des, "工具(T)", "选择工具")

    looked = copied(des, os.path.join(folder, "looked.png"))
    res.check(looked is not None, "编辑 › 复制 gives the design")

    # 合并脸部, then 整体合并 as soon as it can be pressed.
    # The button is looked up afresh on each look: a kept node may answer with a stale state.
    merge_all = lambda: des.find(panel, name="整体合并")[0]  # noqa: E731
    merge_face = lambda: des.find(panel, name="合并脸部")[0]  # noqa: E731
    # The panel takes the outline and the design's state on its idle time: 整体合并 waits for the
    # outline to be merged, and both wait while the design is busy (the copy still being written).
    res.check(des.wait(lambda: not des.enabled(merge_all()) and des.enabled(merge_face()), 10) is not None,
              "整体合并 waits for the outline, 合并脸部 can be pressed")
    press("合并脸部")
    res.check(des.wait(lambda: des.enabled(merge_all()), 10) is not None, "合并脸部 takes the outline")
    des.click(merge_all())
    # One merged layer is left: no design frame of its own any more.
    frame_item = lambda: des.menu_item("图层(L)", "相框转换为图层")  # noqa: E731
    res.check(des.wait(lambda: not des.enabled(frame_item()), 10) is not None, "整体合并 leaves one merged layer")
    merged = copied(des, os.path.join(folder, "merged.png"))
    n = differing(looked, merged)
    res.check(n == 0, f"合并脸部 and 整体合并 keep the design's look, frames, text and edges: {n} pixels differ")
    res.check(des.wait(lambda: any(t.endswith("*") for t in des.tabs()), 5) is not None,
              f"the merge marks the tab: {des.tabs()}")

    activate_menu(des, "编辑(E)", "撤消")
    res.check(des.wait(lambda: des.enabled(frame_item()), 10) is not None, "撤消 gives back the layers")
    undone = copied(des, os.path.join(folder, "undone.png"))
    n = differing(looked, undone)
    res.check(n == 0, f"撤消 gives back the layers as they looked: {n} pixels differ")


def piece_rects(width, height):
    """The eight pieces a frame is cut into, clockwise from the top-left corner, as
    (left, top, right, bottom): corners and edge middles of the smaller side's eighth."""
    s = min(width // 8, height // 8)
    mx, my = (width - s) // 2, (height - s) // 2
    return [(0, 0, s, s), (mx, 0, mx + s, s), (width - s, 0, width, s), (width - s, my, width, my + s),
            (width - s, height - s, width, height), (mx, height - s, mx + s, height),
            (0, height - s, s, height), (0, my, s, my + s)]


def frame_making(des, res, folder):
    """制作相框 cuts a picture into eight pieces that 保存为相框 writes as a frame file, read
    back here apart from the program; 添加相框模板 then frames another picture with it, which
    is saved and compared with the frame built by ImageMagick."""
    picture = os.path.join(folder, "frame.png")
    size = (240, 180)
    # A picture whose every pixel tells where it lies, so a piece cut from the wrong place shows.
    subprocess.run(["convert", "-size", "%dx%d" % size, "xc:black", "-channel", "R", "-fx", "i/(w-1)",
                    "-channel", "G", "-fx", "j/(h-1)", "-channel", "B", "-fx", "0.25", "+channel", "-depth", "8",
                    picture],
                   check=True)
    open_picture(des, res, picture)
    res.check(activate_menu(des, "图层(L)", "制作相框"), "制作相框 is enabled")
    window = des.wait(lambda: [w for w in des.dialogs() if w.name == "制作相框"], 10)
    res.check(window is not None, "制作相框 shows its window")
    if not window:
        return
    save = des.find(window[0], role="push button", name="保存为相框")
    res.check(bool(save), "the window has 保存为相框")
    if not save:
        return
    click(des, save[0])
    res.check(des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10) is not None,
              "保存为相框 asks for the file")
    target = os.path.join(folder, "made.tvk")
    focus_dialog_and_type(des, target)
    res.check(des.wait(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10) is not None,
              "the frame file is written")
    res.check(des.wait(lambda: not [w for w in des.dialogs() if w.name == "制作相框"], 5) is not None,
              "the window closes after saving")

    # The file: a picture without pixels of its own, the geometry kept, one layer per piece;
    # read once it is written whole.
    des.wait(lambda: layered_file.read(target), 10)
    try:
        frame = layered_file.read(target)
    except (OSError, ValueError) as e:
        res.check(False, f"the frame file reads back: {e}")
        return
    rects = piece_rects(*size)
    res.check((frame.width, frame.height) == size and frame.rgb is None,
              f"the frame is a {size} picture without pixels: {frame.width}x{frame.height} {frame.flags}")
    geometry = frame.frame
    kept = [geometry["top_left"], geometry["top"], geometry["top_right"], geometry["right"],
            geometry["bottom_right"], geometry["bottom"], geometry["bottom_left"], geometry["left"]]
    res.check(kept == rects, f"the frame geometry is kept: {kept}")
    res.check(len(frame.layers) == 8, f"eight pieces: {len(frame.layers)}")
    pieces_png = []
    for k, (layer, (l, t, r, b)) in enumerate(zip(frame.layers, rects)):
        want = layered_file.rgb_bytes(picture, "-crop", f"{r - l}x{b - t}+{l}+{t}", "+repage")
        res.check((layer.left, layer.top, layer.width, layer.height) == (l, t, r - l, b - t) and layer.rgb == want,
                  f"piece {k} holds the picture's pixels of {(l, t, r, b)}: "
                  f"{(layer.left, layer.top, layer.width, layer.height)}")
        if layer.rgb is not None:
            pieces_png.append(layer.save_png(os.path.join(folder, f"piece{k}.png")))

    # 添加相框模板 puts the frame inside another picture: corners at its corners, the edge
    # pieces stretched between them.
    plain_size = (200, 150)
    plain = make(os.path.join(folder, "plain.png"), (128, 128, 128), "%dx%d" % plain_size)
    open_picture(des, res, plain)
    res.check(activate_menu(des, "图层(L)", "添加相框模板"), "添加相框模板 is enabled")
    res.check(des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10) is not None,
              "添加相框模板 asks for the frame file")
    focus_dialog_and_type(des, target)
    res.check(des.wait(lambda: any(t.endswith("*") for t in des.tabs()), 15) is not None,
              f"the frame goes on the picture: {des.tabs()}")
    # Saved as a JPEG at the quality the options offer (the best).
    framed = os.path.join(folder, "framed.jpg")
    save_as(des, framed, "保存")
    options = des.wait(lambda: [w for w in des.dialogs() if w.name == "保存设置"], 10)
    if options:
        click(des, des.find(options[0], role="push button", name="确定")[0])
    res.check(des.wait(lambda: os.path.exists(framed) and os.path.getsize(framed) > 0, 15) is not None,
              "the framed picture is saved")
    if len(pieces_png) != 8 or not os.path.exists(framed):
        return
    # Read once it is written whole.
    des.wait(lambda: subprocess.run(["identify", framed], capture_output=True).returncode == 0, 10)
    side = rects[0][2]
    want = layered_file.rgb_bytes(layered_file.framed_expectation(plain, plain_size, pieces_png, side,
                                                                  os.path.join(folder, "want.png")))
    got = layered_file.rgb_bytes(framed)
    if len(got) != len(want):
        res.check(False, f"the framed picture keeps its size: {len(got)} bytes")
        return
    diff = layered_file.compare_framed(got, want, plain_size, side)
    unframed = layered_file.compare_framed(got, layered_file.rgb_bytes(plain), plain_size, side)
    res.check(all(diff[region][0] <= 6 for region in diff) and unframed["edges"][0] > 40,
              f"the saved picture carries the frame (mean and worst differences): {diff}, "
              f"against the picture without it: {unframed}")


def path_tools(des, res, folder):
    """The five path tools of 制套版 lie whole inside the pane at its default width, and a click
    on each chooses it alone."""
    open_picture(des, res, make(os.path.join(folder, "paths.png"), GREEN))
    res.check(show_page(des, "制套版"), "the resource pane shows 制套版")
    p = page(des, "制套版")
    if not p:
        return
    pane = p.queryComponent().getExtents(0)
    names = ["选择路径", "矩形路径", "圆角矩形路径", "圆形路径", "多边形路径"]
    tools = {n: des.find(p, role="toggle button", name=n) for n in names}
    for name in names:
        found = tools[name]
        e = found[0].queryComponent().getExtents(0) if found else None
        res.check(e is not None and e.width > 8 and e.height > 8 and pane.x <= e.x and
                  e.x + e.width <= pane.x + pane.width and pane.y <= e.y,
                  f"{name} lies inside the pane: {e and (e.x, e.y, e.width, e.height)} in "
                  f"{(pane.x, pane.y, pane.width, pane.height)}")
    for name in reversed(names):
        if not tools[name]:
            continue
        click(des, tools[name][0])
        chosen = des.wait(lambda: [n for n in names if tools[n] and des.checked(tools[n][0])] == [name], 5)
        res.check(chosen is not None, f"a click chooses {name} alone")


PARTS = {"fill": fill_templates, "fill_incomplete": fill_incomplete, "cartoon": cartoon, "cartoon_design": cartoon_design, "frame": frame_making, "paths": path_tools}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-templates-")
    return run_designer(bin_dir, lambda des, res: PARTS[part](des, res, folder))


if __name__ == "__main__":
    sys.exit(main())
