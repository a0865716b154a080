"""The text tool, its panel and the text watermark in the running designer, reached as a person
reaches them: the tool bar's text tool, a click on the picture, keys typed into the panel, the
panel's face list and buttons, the file menu. What the picture shows is read from screenshots.

After 撤消 and 恢复 the panel shows the text of the layer the picture now holds and typing goes
into that layer, or the panel hides when the layer is gone ("undoing").

usage: textpanel_test.py BIN_DIR typing|watermark|pasting|undoing|emoji   (under dbus-run-session)"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "gui"))
from designer_session import (pause, Designer, Display, Results, activate_menu, centre, grab_screen,  # noqa: E402
                              focus_dialog_and_type, press_button, showing, window_ids)

PANEL = "输入文字"
TEXT = "促销 ¥99 包邮"
BLUE, GREEN = (48, 128, 192), (64, 160, 64)


class Screen:
    """The screen's pixels at 8 bits a channel."""

    def __init__(self, des):
        self.width, self.height, self.rgb = grab_screen(des.env)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def box_of(self, colour):
        """The bounding box (x0, y0, x1, y1) of the pixels of exactly that colour."""
        pattern = bytes(colour)
        rows = [y for y in range(self.height) if pattern * 8 in self.rgb[y * self.width * 3:(y + 1) * self.width * 3]]
        if not rows:
            return None
        xs = []
        for y in (rows[0], rows[-1]):
            line = self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
            xs += [x for x in range(self.width) if line[x * 3:x * 3 + 3] == pattern]
        return (min(xs), rows[0], max(xs), rows[-1])

    def box_where(self, test, box):
        """The bounding box of the pixels inside the box that pass the test."""
        xs, ys = [], []
        for y in range(box[1], box[3] + 1):
            for x in range(box[0], box[2] + 1):
                if test(self.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    def region(self, box):
        x0, y0, x1, y1 = box
        return [self.rgb[(y * self.width + x0) * 3:(y * self.width + x1 + 1) * 3] for y in range(y0, y1 + 1)]


def panel(des):
    found = [w for w in des.windows() if w is not None and w.name == PANEL and showing(w)]
    return found[0] if found else None


def panel_text(des):
    pane = des.find(panel(des), role="scroll pane", name="文字")[0]
    box = des.find(pane, role="text")[0].queryText()
    return box.getText(0, -1)


def face_box(des):
    return des.find(panel(des), role="combo box", name="字体")[0]


def face_of(des):
    combo = face_box(des)
    entries = des.find(combo, role="text")
    return entries[0].queryText().getText(0, -1) if entries else combo.name


def choose_face(des, face):
    """Chooses a face from the panel's list as a person picks it from the drop-down."""
    combo = face_box(des)
    menu = des.find(combo, role="menu")[0]
    names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
    combo.querySelection().selectChild(names.index(face))


def panel_button(des, name):
    return [b for b in des.find(panel(des), name=name) if b.getRoleName() in ("push button", "toggle button")][0]


def focus_panel(des):
    for wid in window_ids(des.env):
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                              env=des.env).stdout
        if PANEL in name:
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=des.env)
            return True
    return False


def type_text(des, text):
    # One call a character: xdotool maps each character to a spare key, and a long run of them
    # can outpace that mapping.
    for ch in text:
        subprocess.run(["xdotool", "type", "--delay", "30", ch], env=des.env)


def type_char(des, before, after, ch):
    """Types one character, the panel's text going from `before` to `after`. A character whose
    spare key went back before a busy program read it is lost (the panel still shows `before`):
    it is typed once more."""
    for _ in range(2):
        type_text(des, ch)
        if des.wait(lambda: panel_text(des) != before, 10) is not None:
            break
    return des.wait(lambda: panel_text(des) == after, 2) is not None


def type_into_panel(des, text, shown="请输入"):
    """Types the text a character at a time into the panel, whose selected text `shown` the
    first key replaces."""
    typed = ""
    for ch in text:
        if not type_char(des, shown, typed + ch, ch):
            return False
        typed += ch
        shown = typed
    return True


def text_tool_at(des, res, x, y):
    """Chooses the text tool on the tool bar and clicks the picture at (x, y)."""
    press_button(des, "文字工具")
    des.click_at(x, y)
    res.check(des.wait(lambda: panel(des), 10) is not None, "the text panel opens on a click in the picture")


def wait_change(des, before, box, timeout=5):
    """The next screenshot that differs from `before` inside the box."""
    old = before.region(box)
    return des.wait(lambda: (lambda s: s if s.region(box) != old else None)(Screen(des)), timeout, 0.1)


def typing(bin_dir, display, work, res):
    picture = os.path.join(work, "blue.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", picture], check=True)
    saved = os.path.join(work, "促销.tvc")   # typed without the extension, which the format adds
    des = Designer(bin_dir, display, picture)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "the picture is shown")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None,
                  "a new text layer shows its text in the panel")

        # Each key typed into the panel shows in the picture at once.
        res.check(focus_panel(des), "the panel takes the keys")
        shot = Screen(des)
        typed = ""
        for ch in TEXT:
            res.check(type_char(des, typed or "请输入", typed + ch, ch),
                      f"the panel holds {typed + ch}: {panel_text(des)}")
            typed += ch
            if ch != " ":
                after = wait_change(des, shot, box)
                res.check(after is not None, "the picture follows the key " + ch)
                shot = after or Screen(des)

        # Song to Kai: other glyph shapes in the picture.
        res.check(des.wait(lambda: face_of(des) == "宋体", 10) is not None, "a new text layer starts in 宋体")
        choose_face(des, "楷体")
        after = wait_change(des, shot, box)
        res.check(after is not None and face_of(des) == "楷体", "楷体 redraws the text with other glyphs")
        shot = after or Screen(des)
        des.click_at(*centre(des.wait(lambda: panel_button(des, "加粗"), 10)))
        after = wait_change(des, shot, box)
        res.check(after is not None, "bold redraws the text")
        shown = after or Screen(des)

        activate_menu(des, "文件(F)", "另存为")
        res.check(des.wait(lambda: len(des.dialogs()) > 1, 10) is not None, "save as asks for a file")
        focus_dialog_and_type(des, saved[:-4])
        res.check(des.wait(lambda: os.path.exists(saved), 15) is not None, "the design is saved")
        pause(0.5)
    finally:
        des.close()

    # Opened again, the design comes back with its text, face and style in the panel and on
    # screen, pixel for pixel.
    des = Designer(bin_dir, display, saved)
    try:
        res.check(des.wait(lambda: panel(des), 10) is not None, "opening a design with text opens the panel")
        res.check(des.wait(lambda: panel_text(des) == TEXT, 10) is not None, "the text is kept")
        res.check(des.wait(lambda: face_of(des) == "楷体", 10) is not None, "the face is kept")
        res.check(des.wait(lambda: des.checked(panel_button(des, "加粗")), 10) is not None, "bold is kept")
        again = des.wait(lambda: (lambda s: s if s.region(box) == shown.region(box) else None)(Screen(des)), 10)
        res.check(again is not None, "the design looks as it did when it was saved")
    finally:
        des.close()


def step(des, item):
    activate_menu(des, "编辑(E)", item)


def undoing(bin_dir, display, work, res):
    picture = os.path.join(work, "blue.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", picture], check=True)
    saved = os.path.join(work, "undone.tvc")
    des = Designer(bin_dir, display, picture)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "the picture is shown")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "the panel shows 请输入")
        res.check(focus_panel(des), "the panel takes the keys")
        res.check(type_into_panel(des, "ABC"), f"ABC typed: {panel_text(des)}")
        step(des, "撤消")
        res.check(des.wait(lambda: panel(des) and panel_text(des) == "请输入", 10) is not None,
                  f"撤消: the panel shows the layer's text again: {panel(des) and panel_text(des)}")
        shot = Screen(des)
        res.check(focus_panel(des), "the panel takes the keys again")
        res.check(type_into_panel(des, "XY"), f"XY typed after 撤消: {panel(des) and panel_text(des)}")
        res.check(wait_change(des, shot, box) is not None, "what is typed after 撤消 shows in the picture")
        step(des, "撤消")
        res.check(des.wait(lambda: panel(des) and panel_text(des) == "请输入", 10) is not None, "撤消 takes XY back")
        step(des, "撤消")
        res.check(des.wait(lambda: panel(des) is None, 10) is not None, "撤消 of the new layer hides the panel")
        step(des, "恢复")
        step(des, "恢复")
        pause(1.0)
        shown = len(des.dialogs())
        activate_menu(des, "文件(F)", "另存为")
        res.check(des.wait(lambda: len(des.dialogs()) > shown, 10) is not None, "save as asks for a file")
        focus_dialog_and_type(des, saved[:-4])
        res.check(des.wait(lambda: os.path.exists(saved), 15) is not None, "the design is saved")
        pause(0.5)
    finally:
        des.close()
    des = Designer(bin_dir, display, saved)
    try:
        res.check(des.wait(lambda: panel(des) and panel_text(des) == "XY", 10) is not None,
                  f"the saved design holds XY: {panel(des) and panel_text(des)}")
    finally:
        des.close()


def watermark(bin_dir, display, work, res):
    first = os.path.join(work, "blue.png")
    second = os.path.join(work, "green.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", first], check=True)
    subprocess.run(["convert", "-size", "500x400", "xc:rgb(64,160,64)", second], check=True)
    des = Designer(bin_dir, display, first)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "the picture is shown")
        text_tool_at(des, res, box[0] + 70, box[1] + 90)
        focus_panel(des)
        res.check(type_into_panel(des, TEXT), "the text is typed: " + panel_text(des))
        # Steps right and down with the arrow keys: the panel's place fields, and so the file,
        # follow the layer.
        # The place fields: 距离顶边 then 距离左边, after the text.
        place = lambda: [t.queryText().getText(0, -1) for t in des.find(panel(des), role="text")][1:3]  # noqa: E731
        before = place()
        des.key("Right", "Right", "Right", "Down", "Down")
        res.check(des.wait(lambda: all(int(b) > int(a) for a, b in zip(before, place())), 5) is not None,
                  f"the place fields follow the arrow keys: {before} then {place()}")
        top, left = (int(v) for v in place())
        ini = os.path.join(des.home, "文字水印.ini")
        des.click_at(*centre(des.wait(lambda: panel_button(des, "保存为水印"), 10)))
        res.check(des.wait(lambda: os.path.exists(ini), 10) is not None, "保存为水印 writes the watermark file")
        message = des.wait(lambda: next((w for w in des.dialogs() if des.find(w, name="保存成功!")), None), 5)
        res.check(message is not None, "保存为水印 says it saved")
        if message is not None:
            des.click(des.find(message, role="push button")[0])
        with open(ini, encoding="utf-8") as f:
            stored = f.read()
        res.check("TEXT=" + TEXT + "\n" in stored, "the file holds the text")
        place = dict(line.split("=", 1) for line in stored.splitlines() if line.startswith(("X=", "Y=")))
        x, y = int(place.get("X", -99)), int(place.get("Y", -99))
        # The picture's first blue pixel lies inside its one-pixel frame line.
        res.check((x, y) == (left, top) and x > 70 and y > 90,
                  f"the file holds the layer's place ({left}, {top}) after the keys, not ({x}, {y})")

        activate_menu(des, "文件(F)", "打开...")
        res.check(des.wait(lambda: len(des.dialogs()) > 0, 10) is not None, "open shows its dialog")
        focus_dialog_and_type(des, second)
        green = des.wait(lambda: Screen(des).box_of(GREEN), 15)
        res.check(green is not None, "the second picture opens")
        if green is None:
            return
        press_button(des, "文字工具")
        res.check(des.wait(lambda: panel(des), 10) is not None, "the text tool shows the panel")
        bare = Screen(des)
        des.click_at(*centre(des.wait(lambda: panel_button(des, "添加水印"), 10)))
        res.check(des.wait(lambda: panel_text(des) == TEXT, 10) is not None, "添加水印 loads the text into the panel")
        after = wait_change(des, bare, green)
        ink = after.box_where(lambda p: p[0] > 200 and p[1] < 90 and p[2] < 90, green) if after else None
        res.check(ink is not None, "the watermark's red text shows on the second picture")
        if ink:
            # The glyphs' ink starts a few pixels right of and below the layer's corner.
            dx, dy = ink[0] - green[0], ink[1] - green[1]
            res.check(0 <= dx - x <= 8 and 0 <= dy - y <= 10, f"the watermark lands at ({x}, {y}), not ({dx}, {dy})")
    finally:
        des.close()


def paste_text(des, text):
    """Pastes the text over the whole of the focused box through the clipboard, as a person
    pastes from another program; the process serving it (xclip) is returned for the caller
    to end."""
    server = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=des.env)
    server.stdin.write(text.encode("utf-8"))
    server.stdin.close()
    pause(0.5)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+v"], env=des.env)
    return server


def too_long_message(des):
    return next((w for w in des.dialogs() if des.find(w, name="超出文字长度范围,最大小1024个字节")), None)


def pasting(bin_dir, display, work, res):
    """Pasted text longer than the layer's 1024 bytes (GBK: two a Chinese character) is cut to
    them with the panel's message, and the panel goes on working; number boxes take pasted
    digits beyond any number and lines of text."""
    picture = os.path.join(work, "blue.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", picture], check=True)
    des = Designer(bin_dir, display, picture)
    try:
        box = Screen(des).box_of(BLUE)
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "a new text layer is in the panel")
        for pasted, kept in (("a" * 1100, "a" * 1024), ("促" * 600, "促" * 512)):
            focus_panel(des)
            server = paste_text(des, pasted)
            message = des.wait(lambda: too_long_message(des), 10)
            res.check(message is not None, f"a paste of {len(pasted)} characters says the text is too long")
            if message is not None:
                des.click_at(*centre(des.find(message, role="push button")[0]))
            res.check(des.wait(lambda: panel_text(des) == kept, 10) is not None,
                      f"the paste is cut to 1024 bytes: {len(panel_text(des))} characters")
            server.terminate()
            res.check(des.process.poll() is None, "the designer is alive after the paste")

        # The panel goes on: typing replaces the cut text and the picture follows.
        shot = Screen(des)
        focus_panel(des)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
        res.check(type_char(des, "促" * 512, "x", "x"), "typing after the cut replaces the text: " + panel_text(des)[:20])
        res.check(wait_change(des, shot, box) is not None, "the picture follows the typing after the cut")

        # A number box takes a run of digits too long for any number, and text with line breaks.
        size = des.find(panel(des), role="text", name="大小:")
        res.check(bool(size), "the size box is there")
        if size:
            for pasted in ("9" * 40, "12\n34\n"):
                des.click_at(*centre(size[0]))
                server = paste_text(des, pasted)
                pause(1.0)
                server.terminate()
                res.check(des.process.poll() is None, f"the designer is alive after pasting {pasted!r} into 大小")
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
            subprocess.run(["xdotool", "type", "--delay", "30", "24"], env=des.env)
            res.check(des.wait(lambda: size[0].queryText().getText(0, -1) == "24", 5) is not None,
                      "the size box goes on taking typed numbers")
        focus_panel(des)
        res.check(des.wait(lambda: panel_text(des) == "x", 5) is not None, "the panel keeps the typed text")
    finally:
        des.close()


def set_number(des, label, value):
    """Types a value over the panel's number box of that label."""
    box = des.find(panel(des), role="text", name=label)
    if not box:
        return False
    des.click_at(*centre(box[0]))
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
    subprocess.run(["xdotool", "type", "--delay", "30", str(value)], env=des.env)
    return des.wait(lambda: box[0].queryText().getText(0, -1) == str(value), 5) is not None


def save_png(des, res, target):
    """Ctrl+S with the chooser's PNG row and the name typed without its extension: the layers
    flattened into a PNG."""
    des.key("ctrl+s")
    chooser = des.wait(lambda: [w for w in des.dialogs() if w.getRoleName() == "file chooser"], 10)
    res.check(chooser is not None, "Ctrl+S asks for a file")
    if not chooser:
        return False
    rows = [i for c in des.find(chooser[0], role="combo box") for i in des.find(c, role="menu item")
            if i.name.startswith("PNG")]
    res.check(bool(rows), "the chooser offers PNG")
    if rows:
        rows[0].queryAction().doAction(0)
        pause(0.5)
    focus_dialog_and_type(des, target[:-4])
    return des.wait(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 15) is not None


def saved_pixels(path):
    """Width, height and 8-bit RGB bytes of a picture as ImageMagick reads it."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    return int(size[0]), int(size[1]), rgb


def bounding_box(points):
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def emoji(bin_dir, display, work, res):
    """An emoji among Chinese characters at 48 points, with a shadow offset of 8 down and right,
    pasted into the panel and saved flattened: the saved picture shows the emoji in its own
    colours where the text is, and the shadow, in the shadow's colour, follows the glyphs,
    the emoji's among them."""
    picture = os.path.join(work, "blue.png")
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(48,128,192)", picture], check=True)
    saved = os.path.join(work, "新品.png")
    text, offset = "新品🎉上市", 8
    des = Designer(bin_dir, display, picture)
    try:
        box = Screen(des).box_of(BLUE)
        res.check(box is not None, "the picture is shown")
        text_tool_at(des, res, box[0] + 60, box[1] + 80)
        res.check(des.wait(lambda: panel_text(des) == "请输入", 10) is not None, "a new text layer is in the panel")
        focus_panel(des)
        server = paste_text(des, text)
        res.check(des.wait(lambda: panel_text(des) == text, 10) is not None,
                  f"the panel holds the pasted text: {panel_text(des)!r}")
        server.terminate()
        res.check(set_number(des, "大小:", 48), "the size box takes 48")
        res.check(set_number(des, "阴影偏移:", offset), f"the shadow offset box takes {offset}")
        res.check(save_png(des, res, saved), "the picture is saved as PNG")
    finally:
        des.close()
    if not os.path.exists(saved):
        return
    width, height, rgb = saved_pixels(saved)
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]  # noqa: E731
    everywhere = [(x, y) for y in range(height) for x in range(width)]
    # The red text and the emoji are the light pixels; the emoji's yellows and pinks are the
    # only ones with much green; the shadow, black over blue, is the dark ones.
    text_box = bounding_box([(x, y) for x, y in everywhere if pixel(x, y)[0] > 150])
    colours = [(x, y) for x, y in everywhere if pixel(x, y)[0] > 150 and pixel(x, y)[1] > 120]
    shadow_box = bounding_box([(x, y) for x, y in everywhere if pixel(x, y)[0] < 40 and pixel(x, y)[2] < 150])
    res.check(text_box is not None and shadow_box is not None, f"the text {text_box} and its shadow {shadow_box} show")
    if text_box is None or shadow_box is None:
        return
    emoji_box = bounding_box(colours)
    tw, th = text_box[2] - text_box[0], text_box[3] - text_box[1]
    res.check(len(colours) > 200 and emoji_box[0] > text_box[0] + tw * 0.3 and emoji_box[2] < text_box[2] - tw * 0.3,
              f"the emoji shows in its colours amid the text {text_box}: {len(colours)} pixels in {emoji_box}")
    res.check(50 <= th <= 80 and 250 <= tw <= 360, f"five characters of 48 points, no box drawn for one: {text_box}")
    # The shadow is the text's shape, a little blurred, moved by the offset in the quarter-size
    # picture it is drawn in, so four times the offset on the picture.
    shift = 4 * offset
    moved = tuple(v + shift for v in text_box)
    res.check(all(abs(a - b) <= 5 for a, b in zip(shadow_box, moved)),
              f"the shadow {shadow_box} lies as the text {text_box} moved by {shift}")
    if emoji_box:
        # Right of the emoji and lower, where only its own shadow falls, the shadow is dark.
        band = [(x, y) for y in range(emoji_box[1] + shift, emoji_box[3] + shift)
                for x in range(emoji_box[2] + 1, emoji_box[2] + shift)
                if pixel(x, y)[0] < 40 and pixel(x, y)[2] < 150]
        res.check(len(band) > shift * 8, f"the emoji casts a shadow in the shadow's colour: {len(band)} pixels")


def main():
    bin_dir, case = sys.argv[1], sys.argv[2]
    res = Results()
    display = Display()
    work = tempfile.mkdtemp(prefix="tesvan-text-")
    try:
        {"typing": typing, "watermark": watermark, "pasting": pasting, "undoing": undoing,
         "emoji": emoji}[case](bin_dir, display, work, res)
    except Exception as e:  # a window that never came is a failure, not a crash of the test
        res.check(False, f"{case}: {type(e).__name__}: {e}")
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
