"""Files written and read as a person writes and reads them with the real program: one picture
saved through every row of the save list and each file read by a peer (ImageMagick, tiffinfo,
OpenJPEG); the layered Save As and the save roads; a framed, scaled and moved inserted picture
that comes back pixel for pixel; names with a comma, a relative command-line path and a copied
transparent picture; typed names whose extension decides the format, a completed name asked
about before it is written over, and a refused name's dialog back in its folder and place; pictures pasted and copied with their alpha;
Windows metafiles opened at their frame's size with their Chinese text drawn.

files_test.py BIN_DIR PART   (run inside a D-Bus session)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import (Shot, activate_menu, centre, close_all, escape_dialog, focus_dialog_and_type,  # noqa: E402
                              press_button, quit_designer, run_designer, scaled)
from dialogs_test import (BLUE, choose_row, click_node, file_chooser, focus_window_of, identify, new_canvas, open_picture,  # noqa: E402
                          settled_shot_with, shown_dialog, type_file_name, undo_enabled, xkey)

TVC_MAGIC = b"TVC\r\n\x1a\n\x00"


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def peer_reads(path, row):
    """What a peer program makes of the file written through that row: None when it reads it
    as that format, else what went wrong."""
    ext = os.path.splitext(path)[1][1:]
    if ext in ("tvc", "tvk", "tvt"):
        with open(path, "rb") as f:
            return None if f.read(8) == TVC_MAGIC else "not a layered file"
    if ext == "tif":
        info = run("tiffinfo", path)
        if info.returncode != 0 or "Image Width: 200" not in info.stdout:
            return "tiffinfo: " + info.stdout + info.stderr
    if ext in ("jp2", "j2k", "j2c", "jpc"):
        out = path + ".png"
        done = run("opj_decompress", "-i", path, "-o", out)
        if done.returncode != 0:
            return "opj_decompress: " + done.stdout[-300:] + done.stderr[-300:]
        return None if identify(out, "%wx%h") == "200x150" else "decoded size " + identify(out, "%wx%h")
    if ext == "pgx":
        # OpenJPEG reads PGX, one grey component by definition, as its input.
        with open(path, "rb") as f:
            head = f.read(32).split(b"\n")[0].split()
        done = run("opj_compress", "-i", path, "-o", path + ".j2k")
        if done.returncode != 0 or head[:2] != [b"PG", b"ML"] or head[-2:] != [b"200", b"150"]:
            return f"PGX {head}: " + done.stdout[-300:] + done.stderr[-300:]
        return None
    expected = {"bmp": "BMP", "gif": "GIF", "jpg": "JPEG", "png": "PNG", "mng": "MNG", "ico": "ICO", "tif": "TIFF",
                "tga": "TGA", "pcx": "PCX", "wbmp": "WBMP", "ras": "SUN", "pnm": "PPM"}.get(ext)
    seen = identify(path + "[0]", "%m %wx%h")
    if ext == "ico":
        # An icon holds at most 256 pixels a side.
        return None if seen.startswith("ICO ") else "identify: " + seen
    if seen.replace("BMP3 ", "BMP ") not in (f"{expected} 200x150", "PNM 200x150"):
        return "identify: " + seen
    if ext == "wbmp" and identify(path, "%[type]") != "Bilevel":
        return "not black and white: " + identify(path, "%[type]")
    return None


def save_rows(des, res, folder):
    """The save list's rows in order, each chosen in the dialog with a typed name; the file
    written must be that format as a peer reads it."""
    leftover = os.path.join(folder, ".tesvan-save-00c0ffee.tmp")
    with open(leftover, "w") as f:
        f.write("a save that was killed")
    old = time.time() - 3600
    os.utime(leftover, (old, old))
    names = None
    index = 0
    while names is None or index < len(names):
        des.key("ctrl+s")
        chooser = file_chooser(des)
        res.check(chooser is not None, f"Ctrl+S asks for a file (row {index})")
        if chooser is None:
            return
        rows = [(c, i) for c in des.find(chooser, role="combo box") for i in des.find(c, role="menu item")
                if "files" in i.name]
        if names is None:
            names = [r.name for _, r in rows]
            # The row of all pictures comes first; WMF/EMF is not writable.
            res.check(len(names) == 18, f"the save list has a row for each writable format: {names}")
        choose_row(des, res, *rows[index])
        target = os.path.join(folder, f"row{index:02d}")
        before = set(os.listdir(folder))
        type_file_name(des, target)
        written = des.wait(lambda: [f for f in set(os.listdir(folder)) - before
                                    if f.startswith(f"row{index:02d}.")], 15)
        res.check(written is not None, f"{names[index]}: a file is written")
        if names[index].startswith("JPG"):
            if shown_dialog(des, "保存设置") is not None:
                focus_window_of(des, "保存设置")
                xkey(des, "Escape")
        if written:
            path = os.path.join(folder, written[0])
            des.wait(lambda: peer_reads(path, names[index]) is None, 5)
            problem = peer_reads(path, names[index])
            res.check(problem is None, f"{names[index]}: {written[0]} is read as written: {problem}")
        messages = [d.name for d in des.dialogs()]
        res.check(not messages, f"{names[index]}: no message: {messages}")
        for _ in messages:
            escape_dialog(des)
        index += 1
    res.check(not os.path.exists(leftover), "the killed save's temporary file is gone")


def rows_and_names(des, res, folder):
    """A picture whose name holds a comma opens through 打开...; its transparency goes to the
    clipboard's PNG; it is saved through every row of the save list."""
    picture = os.path.join(folder, "新款,红色.png")
    subprocess.run(["convert", "-size", "200x150", "xc:none", "-fill", "#d02020", "-draw", "rectangle 0,0 199,74",
                    "-fill", "#2020d0", "-draw", "rectangle 0,75 120,149", "PNG32:" + picture], check=True)
    open_picture(des, picture, res)
    res.check(des.tabs() == ["新款,红色.png"], f"one tab, the picture's: {des.tabs()}")
    res.check(not des.dialogs(), f"no warning: {[d.name for d in des.dialogs()]}")

    des.key("ctrl+c")
    copied = os.path.join(folder, "copied.png")

    def alpha():
        data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True,
                              env=des.env, timeout=scaled(5)).stdout
        if not data:
            return None
        with open(copied, "wb") as f:
            f.write(data)
        return identify(copied, "%A")

    kind = des.wait(alpha, 10)
    res.check(kind in ("True", "Blend"), f"the clipboard's PNG carries the alpha: {kind}")
    res.check(identify(copied, "%[fx:p{160,120}.a] %[fx:p{5,5}.a]") == "0 1",
              f"transparent and opaque where the picture is: {identify(copied, '%[fx:p{160,120}.a] %[fx:p{5,5}.a]')}")

    save_rows(des, res, folder)


def roads(des, res, folder, given):
    """Started on a picture: 另存为 to a design takes the document to the design, and the next 保存
    leaves the given picture alone; a picture's name is refused by 另存为; 保存 from the menu,
    the tool bar and Ctrl+S all ask for the file."""
    with open(given, "rb") as f:
        original = f.read()
    des.wait(lambda: des.tabs(), 15)
    des.wait(lambda: des.enabled(des.menu_item("图像(I)", "水平翻转")), 15)
    activate_menu(des, "图像(I)", "水平翻转")
    des.wait(lambda: undo_enabled(des), 20)

    activate_menu(des, "文件(F)", "另存为")
    res.check(file_chooser(des) is not None, "另存为 asks for the design's file")
    type_file_name(des, os.path.join(folder, "product_cut.png"))
    alerts = des.wait(lambda: [d for d in des.dialogs() if d.getRoleName() == "alert"], 10)
    said = alerts[0] if alerts else None
    texts = [n.name for n in des.find(said, role="label")] if said is not None else []
    res.check(any("保存" in t for t in texts), f"a picture's name is refused in Chinese: {texts}")
    if said is not None:
        escape_dialog(des)
    res.check(file_chooser(des) is not None, "and the dialog comes back")
    design = os.path.join(folder, "y.tvc")
    type_file_name(des, design)
    res.check(des.wait(lambda: os.path.exists(design), 10) is not None, "the design is written")
    res.check(not os.path.exists(os.path.join(folder, "product_cut.png")), "nothing is written under a picture's name")
    res.check(des.wait(lambda: des.tabs() == ["y.tvc"], 5) is not None, f"the tab names the design: {des.tabs()}")

    for road in ("menu", "tool bar", "Ctrl+S"):
        if road == "menu":
            activate_menu(des, "文件(F)", "保存")
        elif road == "tool bar":
            press_button(des, "保存")
        else:
            des.key("ctrl+s")
        chooser = file_chooser(des)
        res.check(chooser is not None and chooser.name == "保存图像文件", f"{road}: 保存 asks for the picture's file")
        if chooser is not None:
            names = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")]
            res.check(any(n.startswith("Tesvan_comy.") for n in names), f"{road}: the design's name is proposed: {names}")
            escape_dialog(des)
        with open(given, "rb") as f:
            res.check(f.read() == original, f"{road}: the picture the program was started on is untouched")
    with open(design, "rb") as f:
        res.check(f.read(8) == TVC_MAGIC, "the design holds a layered file")


def design_round_trip(des, res, folder):
    """An inserted picture, scaled with the wheel, moved with the keys, framed and shadowed,
    saved as a design: opened again, its flattened picture equals the one saved."""
    if not new_canvas(des, res):
        return
    photo = os.path.join(folder, "photo.jpg")
    subprocess.run(["convert", "-size", "300x200", "gradient:#1414dc-#14dc14", "-quality", "100", photo], check=True)
    activate_menu(des, "图层(L)", "插入图像")
    res.check(file_chooser(des) is not None, "插入图像 asks for a picture")
    focus_dialog_and_type(des, photo)
    shot = settled_shot_with(des, res, BLUE, "the inserted picture shows")
    if shot is None:
        return
    x0, y0, x1, y1 = shot.find(BLUE, step=1)
    subprocess.run(["xdotool", "mousemove", str((x0 + x1) // 2), str((y0 + y1) // 2), "click", "5", "click", "5"],
                   env=des.env)
    des.focus_view()
    for _ in range(4):
        des.key("Right")
        des.key("Down")
    activate_menu(des, "图像(I)", "添加阴影")
    dialog = shown_dialog(des, "阴影")
    res.check(dialog is not None, "添加阴影 shows the shadow dialog")
    if dialog is not None:
        click_node(des, [b for b in des.find(dialog, role="push button") if b.name == "确定"][0])
        des.wait(lambda: shown_dialog(des, "阴影", 0.1) is None, 10)

    def moved_and_scaled():
        box = Shot(des).find(BLUE, step=1)
        return box is not None and box[:2] != [x0, y0] and box[2] - box[0] != x1 - x0

    des.wait(moved_and_scaled, 10)
    moved = Shot(des).find(BLUE, step=1)
    res.check(moved is not None and moved[:2] != [x0, y0] and moved[2] - moved[0] != x1 - x0,
              f"the picture is scaled and moved: {[x0, y0, x1, y1]} then {moved}")

    def save_as(row_word, name):
        des.key("ctrl+s")
        chooser = file_chooser(des)
        if chooser is None:
            res.check(False, f"Ctrl+S asks for the {row_word} file")
            return None
        rows = [(c, i) for c in des.find(chooser, role="combo box") for i in des.find(c, role="menu item")
                if i.name.startswith(row_word)]
        choose_row(des, res, *rows[0])
        target = os.path.join(folder, name)
        type_file_name(des, target[:target.rindex(".")])
        res.check(des.wait(lambda: os.path.exists(target), 15) is not None, f"{name} is written")
        return target

    design = save_as("TVC", "framed.tvc")
    before = save_as("PNG", "before.png")
    close_all(des)
    open_picture(des, design, res)
    after = save_as("PNG", "after.png")
    if before and after and os.path.exists(after):
        diff = run("compare", "-metric", "AE", before, after, "null:")
        res.check(diff.stderr.strip() == "0", f"the reopened design flattens to the same pixels: {diff.stderr}")
        res.check(identify(before, "%k") != "1", "the saved picture is not blank")


def rgba(path):
    """The pixels as ImageMagick reads them, 8-bit RGBA."""
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True).stdout


def alpha_plane(path):
    return subprocess.run(["convert", path, "-alpha", "extract", "-depth", "8", "gray:-"], capture_output=True).stdout


def png_file(path, width, height, colour_type, pixel, chunks=b""):
    """A PNG of 8-bit samples written here, pixel(x, y) giving each pixel's bytes; `chunks` go
    before the pixels."""
    import struct
    import zlib

    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
                + chunks + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def png_chunk(kind, data):
    import struct
    import zlib
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def save_typed(des, res, name):
    """Ctrl+S with the name typed in place of the proposed one; the names the dialog proposed."""
    des.key("ctrl+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, f"Ctrl+S asks for the file ({os.path.basename(name)})")
    if chooser is None:
        return []
    proposed = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")]
    type_file_name(des, name)
    return proposed


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def comes_back_in_place(des, res, place):
    """The save dialog shows again at the place and size it was left."""
    chooser = file_chooser(des)
    if chooser is None or place is None:
        return False
    now = des.wait(lambda: (lambda e: e if e == place else None)(extents(file_chooser(des))), 5)
    res.check(now is not None, f"at {place}: {extents(chooser)}")
    return now is not None


def answer(des, alert, word):
    buttons = [b for b in des.find(alert, role="push button") if b.name.startswith(word)]
    if buttons:
        des.click_at(*centre(buttons[0]))
    return bool(buttons)


def typed_names(des, res, folder):
    """Ctrl+S on a transparent PNG proposes the JPG row, yet the extension typed decides the
    format; a name without one gets the row's, and an existing file under that completed name
    is asked about before it is written over."""
    picture = os.path.join(folder, "b0.png")
    subprocess.run(["convert", "-size", "200x150", "xc:none", "-fill", "rgba(208,32,32,1)", "-draw",
                    "rectangle 0,0 199,74", "-fill", "rgba(32,32,208,0.5)", "-draw", "rectangle 0,75 120,149",
                    "PNG32:" + picture], check=True)
    kept = {}
    for name in ("shop.jpg", "new.jpg", "product.jpg"):
        path = os.path.join(folder, name)
        subprocess.run(["convert", "-size", "40x30", "xc:#20c020", path], check=True)
        with open(path, "rb") as f:
            kept[path] = f.read()

    def untouched(path):
        with open(path, "rb") as f:
            return f.read() == kept[path]

    open_picture(des, picture, res)
    shop = os.path.join(folder, "shop.jpg")
    des.key("ctrl+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, "Ctrl+S asks for the file")
    proposed = [t.queryText().getText(0, -1) for t in des.find(chooser, role="text")] if chooser else []
    place = extents(chooser) if chooser else None
    type_file_name(des, os.path.join(folder, "shop"))
    res.check(any(n.endswith(".jpg") for n in proposed), f"the JPG row is proposed: {proposed}")
    alert = des.wait(lambda: [d for d in des.dialogs() if d.getRoleName() == "alert"], 10)
    texts = [n.name for n in des.find(alert[0], role="label")] if alert else []
    res.check(any("shop.jpg" in t and "替换" in t for t in texts), f"the completed name is asked about: {texts}")
    res.check(bool(alert) and answer(des, alert[0], "否"), "the question is answered 否")
    res.check(comes_back_in_place(des, res, place), "and the dialog comes back where it was")
    escape_dialog(des)
    res.check(des.wait(lambda: file_chooser(des, 0.1) is None, 5) is not None, "Esc leaves the dialog")
    res.check(untouched(shop), "shop.jpg is left byte for byte")

    # 否, then a bare name: it lands in the picture's folder, not where the program started.
    save_typed(des, res, os.path.join(folder, "shop"))
    alert = des.wait(lambda: [d for d in des.dialogs() if d.getRoleName() == "alert"], 10)
    res.check(bool(alert) and answer(des, alert[0], "否"), "the question is answered 否 again")
    res.check(comes_back_in_place(des, res, place), "the dialog comes back again")
    type_file_name(des, "fresh.png")
    fresh = os.path.join(folder, "fresh.png")
    res.check(des.wait(lambda: os.path.exists(fresh) and identify(fresh + "[0]", "%m") == "PNG", 15) is not None,
              f"the next name typed is written in the picture's folder: {sorted(os.listdir(folder))}")
    res.check(not os.path.exists(os.path.join(os.getcwd(), "fresh.png")), "and not where the program started")
    res.check(untouched(shop), "shop.jpg is still left byte for byte")

    # 另存为 refuses a picture's name; the dialog comes back in that folder, at its place.
    des.key("ctrl+shift+s")
    chooser = file_chooser(des)
    res.check(chooser is not None, "Ctrl+Shift+S asks for the design's file")
    place = extents(chooser) if chooser else None
    type_file_name(des, os.path.join(folder, "refused.png"))
    said = des.wait(lambda: [d for d in des.dialogs() if d.getRoleName() == "alert"], 10)
    res.check(bool(said), "a picture's name is refused")
    if said:
        des.click_at(*centre(des.find(said[0], role="push button")[0]))
    res.check(comes_back_in_place(des, res, place), "the layered dialog comes back where it was")
    type_file_name(des, "design2")
    design = os.path.join(folder, "design2.tvc")
    res.check(des.wait(lambda: os.path.exists(design), 15) is not None,
              f"the next name is written as a design in that folder: {sorted(os.listdir(folder))}")
    res.check(not os.path.exists(os.path.join(folder, "refused.png")), "the refused name is not written")

    for name, kind in (("new.png", "PNG"), ("product.gif", "GIF"), ("b.png", "PNG")):
        path = os.path.join(folder, name)
        save_typed(des, res, path)
        res.check(des.wait(lambda: os.path.exists(path) and identify(path + "[0]", "%m") == kind, 15) is not None,
                  f"{name} is written as {kind}: {sorted(os.listdir(folder))}")
    res.check(untouched(os.path.join(folder, "new.jpg")) and untouched(os.path.join(folder, "product.jpg")),
              "new.jpg and product.jpg are left as they were")
    res.check(rgba(os.path.join(folder, "b.png")) == rgba(picture), "b.png keeps the picture's alpha exactly")

    # Answered 是, the completed name is written in the row's format.
    save_typed(des, res, os.path.join(folder, "shop"))
    alert = des.wait(lambda: [d for d in des.dialogs() if d.getRoleName() == "alert"], 10)
    res.check(bool(alert) and answer(des, alert[0], "是"), "the question is answered 是")
    res.check(des.wait(lambda: not untouched(shop), 15) is not None, "shop.jpg is written over")
    if shown_dialog(des, "保存设置") is not None:
        focus_window_of(des, "保存设置")
        xkey(des, "Escape")
    res.check(identify(shop) == "JPEG 200x150", f"as the picture's JPEG: {identify(shop)}")


def clipboard_alpha(des, res, folder):
    """A PNG another program puts on the clipboard is pasted with its alpha exactly; 复制 of a
    palette picture with per-entry transparency hands out the alpha the picture has."""
    # Every alpha from clear to opaque, over colours that change across the picture.
    source = os.path.join(folder, "given.png")
    png_file(source, 160, 120, 6, lambda x, y: bytes([x + 40, 200 - y, (x * y) % 256, (x + 96 * y) % 256]))
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", source], env=des.env)
    owner.wait(timeout=scaled(10))
    res.check(des.wait(lambda: des.enabled(des.menu_item("编辑(E)", "粘贴")), 10) is not None, "paste is enabled")
    activate_menu(des, "编辑(E)", "粘贴")
    res.check(des.wait(lambda: any(t.startswith("来自粘贴_") for t in des.tabs()), 10) is not None,
              f"paste opens 来自粘贴_n: {des.tabs()}")
    pasted = os.path.join(folder, "pasted.png")
    save_typed(des, res, pasted)
    res.check(des.wait(lambda: os.path.exists(pasted), 15) is not None, "the pasted picture is saved")
    res.check(rgba(pasted) == rgba(source), "the pasted picture keeps every pixel and its alpha exactly")

    # A palette of blue, green, yellow and red whose tRNS makes them clear, 96, 200 and opaque.
    palette = os.path.join(folder, "palette.png")
    png_file(palette, 200, 150, 3, lambda x, y: bytes([(x // 25 + y // 25) % 4]),
             png_chunk(b"PLTE", bytes([20, 20, 220, 20, 200, 20, 240, 200, 20, 220, 20, 20]))
             + png_chunk(b"tRNS", bytes([0, 96, 200])))
    open_picture(des, palette, res)
    des.key("ctrl+c")
    copied = os.path.join(folder, "copied.png")

    def clipboard_png():
        data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True,
                              env=des.env, timeout=scaled(5)).stdout
        if not data or data == open(source, "rb").read():
            return None
        with open(copied, "wb") as f:
            f.write(data)
        return True

    res.check(des.wait(clipboard_png, 10) is not None, "复制 puts the palette picture on the clipboard")
    clear = alpha_plane(palette).count(0)
    res.check(clear > 0, f"the palette picture has clear pixels: {clear}")
    res.check(alpha_plane(copied) == alpha_plane(palette),
              f"the copy carries the picture's alpha: {alpha_plane(copied).count(0)} of {clear} clear")


def metafiles(des, res, folder):
    """Placeable metafiles opened through 打开... are pictures of their frame's size: saved as PNG,
    ImageMagick reads the 240 x 100 frame with the red rectangle in its place, and the GB2312
    line drawn in ink."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "wmf"))
    import make_wmf  # noqa: E402
    made = dict(make_wmf.files())
    for name, expect in (("frame", "240x100 red white"), ("gb2312", "240x100 inked")):
        picture = os.path.join(folder, name + ".wmf")
        with open(picture, "wb") as f:
            f.write(made[name])
        open_picture(des, picture, res)
        saved = os.path.join(folder, name + ".png")
        save_typed(des, res, saved)
        res.check(des.wait(lambda: os.path.exists(saved) and identify(saved, "%wx%h") != "", 15) is not None,
                  f"{name}: the picture is saved as PNG")
        if name == "frame":
            # The rectangle (50,30)-(100,60) of the frame, and paper around it.
            seen = identify(saved, "%wx%h %[pixel:p{75,45}] %[pixel:p{20,80}]")
            seen = seen.replace("srgb(255,0,0)", "red").replace("srgb(255,255,255)", "white")
        else:
            dark = identify(saved, "%[fx:minima.intensity < 0.3 ? 1 : 0]")
            seen = identify(saved, "%wx%h") + (" inked" if dark == "1" else " blank")
        res.check(seen == expect, f"{name}.wmf opens as the picture of its frame: {seen}, wanted {expect}")


def relative_path(des, res, folder, picture):
    """Started with a relative path, the program keeps the file's whole path: the recent-file
    list it leaves behind names the file whole."""
    des.wait(lambda: des.tabs(), 15)
    quit_designer(des, res)
    kept = []
    for root, _, files in os.walk(os.path.join(des.root, "config")):
        for name in files:
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                kept += [line.strip() for line in f if "a.png" in line]
    res.check(bool(kept) and all(picture in line for line in kept), f"the recent files name {picture}: {kept}")


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    bin_dir = os.path.abspath(bin_dir)
    folder = tempfile.mkdtemp(prefix="tesvan-files-")
    argument = None
    try:
        if part == "roads":
            argument = os.path.join(folder, "x.png")
            subprocess.run(["convert", "-size", "200x150", "xc:#d02020", argument], check=True)
        elif part == "relative":
            os.makedirs(os.path.join(folder, "pics"))
            subprocess.run(["convert", "-size", "200x150", "xc:#d02020", os.path.join(folder, "pics", "a.png")],
                           check=True)
            os.chdir(folder)
            argument = "pics/a.png"

        def steps(des, res):
            if part == "rows":
                rows_and_names(des, res, folder)
            elif part == "roads":
                roads(des, res, folder, argument)
            elif part == "design":
                design_round_trip(des, res, folder)
            elif part == "relative":
                relative_path(des, res, folder, os.path.join(folder, "pics", "a.png"))
            elif part == "typed":
                typed_names(des, res, folder)
            elif part == "clipboard":
                clipboard_alpha(des, res, folder)
            elif part == "metafile":
                metafiles(des, res, folder)

        return run_designer(bin_dir, steps, argument)
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
