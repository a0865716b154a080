"""The designer answers while slow work runs: a screen reader's question (the main window's
extents over AT-SPI, which the window's own thread answers) is put again and again while the
work goes on, and the answers must come while the work is still seen running and before its
end is seen. Order, not a clock, decides.

answering_test.py BIN_DIR PART   (run inside a D-Bus session)
  open    opening a large two-frame RGBA MNG and a 60-frame 600x450 GIF; an MNG that asks for
          a hundred thousand repeats of a 1000x1000 picture opens at all

  strip   beside four 4000x3000 photos, the 60-frame GIF opens with the GIF maker's strip (its
          frames come one by one, not in one stretch), whose thumbnails show each picture's colours
  save    文件 › 保存 of a 4000x3000 photo as PNG: answers while the save's progress window shows,
          and the file ImageMagick reads back is the photo
  gifsave 保存GIF of 8 frames of 1600x1200: answers while the frames are flattened (the progress
          window below 90 %) and while the file is not yet written, and the animation ImageMagick
          reads has 8 frames
  print   打印 of a 4000x3000 photo to a PDF file: answers while the page is made inside the
          toolkit's print run, the page's pictures lie within the page, and the page poppler's
          pdftoppm draws shows the photo's corner

answering_test.py BIN_DIR measure FILE...   prints, for each file opened in turn, the longest
          wait for an answer while it opened (for before/after figures; no checks)
answering_test.py BIN_DIR bench PHOTOS SIZE FOLDER ACTION BESIDE   prints the longest wait for an
          answer of one action (0 GIF with strip, 1 print, 2 save, 3 保存GIF, 4 批量生成缩略图
          with 开始 pressed twice, 5 插入图片 最上层 into the 60 frames of the GIF, 6 导入相片 of 60
          photos filling a template) beside nothing (BESIDE 0) or PHOTOS open photos of SIZE (1),
          its pictures made in FOLDER (the benchmark's)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Shot, centre, deadline, holds, run_designer, scaled  # noqa: E402
from dialogs_test import file_chooser, type_file_name  # noqa: E402
from designer_session import activate_menu, focus_dialog_and_type, window_ids  # noqa: E402


def ping(des):
    """One question the designer's user-interface thread must answer. Asked from one thread only:
    the threads of a process share its one bus connection, and a question put while another
    thread waits for its own answer can wait AT-SPI's whole time-out (0.8 s) for its turn on the
    connection, although the designer answered at once. A measurer beside other questions runs
    in a process of its own."""
    des.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


# The longest a question may wait for its answer while slow work runs, in the plain build's time:
# a moment, where the work lasts many. The answering benchmark's figures are read against it, and
# the tests hold the designer to it, stretched as every wait is (slowdown and load).
ANSWER_WITHIN = 2.0


def timed_answers(des, phases, ended, timeout=300):
    """Pings until `ended()` holds; for each phase (a predicate), counts the pings after whose
    answer the phase still held (a ping that AT-SPI gave up on counts for nothing: the sanitized
    build's steps are longer), and measures the longest stretch without an answer, as the
    benchmark does: from the end of one look to the next answer, the answer that sees the end
    included. Returns (the counts, whether the end was seen, the longest stretch)."""
    counts = [0] * len(phases)
    end = deadline(timeout)
    last = time.time()
    longest = 0.0
    while time.time() < end:
        try:
            ping(des)
        except Exception:
            continue
        longest = max(longest, time.time() - last)
        if holds(ended):
            return counts, True, longest
        for i, phase in enumerate(phases):
            if holds(phase):
                counts[i] += 1
        last = time.time()
        time.sleep(0.05)
    return counts, False, longest


def answered_in_phases(des, phases, ended, timeout=300):
    """timed_answers without the stretch: (the counts, whether the end was seen)."""
    counts, seen, _ = timed_answers(des, phases, ended, timeout)
    return counts, seen


def check_answered_within(res, longest, what):
    """Fails when the longest stretch without an answer passed the bound (stretched)."""
    limit = scaled(ANSWER_WITHIN)
    print(f"longest wait for an answer: {longest:.2f} s (limit {limit:.2f} s)", flush=True)
    res.check(longest < limit, f"the designer answers {what} without a stall: an answer waited {longest:.1f} s "
                               f"(limit {limit:.1f} s)")


def answering_until(des, ended, limit=600):
    """Asks the designer again and again until ended() holds: the longest wait for an answer
    that came before the end was seen, and whether the end came. A question that AT-SPI gave up
    on is no answer. (The answer that sees the end waited also for what follows the long step.)"""
    last = time.time()
    longest = 0.0
    end = deadline(limit)
    while time.time() < end:
        try:
            ping(des)
        except Exception:
            continue
        if holds(ended):
            return longest, True
        longest = max(longest, time.time() - last)
        last = time.time()
        time.sleep(0.05)
    return longest, False


def same_pixels(a, b):
    """Whether ImageMagick finds the two picture files equal, pixel for pixel."""
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return out.stderr.strip() == "0"


def largest_difference(a, b):
    """The largest difference of a sample ImageMagick finds between the pictures of two files, a
    fraction of the full scale (1 when it cannot compare them)."""
    out = subprocess.run(["compare", "-metric", "PAE", a, b, "null:"], capture_output=True, text=True).stderr
    try:
        return float(out.split("(")[1].split(")")[0])
    except (IndexError, ValueError):
        return 1.0


def decoder_running(des):
    """Whether the designer has a decoder process at work."""
    pid = str(des.process.pid)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if fields[1] == pid and name.startswith("tesvan-decode"):
            return True
    return False


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def looping_mng(path, source):
    """The picture of `source` (a still MNG) inside a LOOP of 100000 rounds."""
    data = open(source, "rb").read()
    at = data.index(b"IHDR") - 4
    loop = chunk(b"LOOP", b"\x00" + struct.pack(">I", 100000))
    data = data[:at] + loop + data[at:-12] + chunk(b"ENDL", b"\x00") + data[-12:]
    open(path, "wb").write(data)


def start_open(des, path, res):
    activate_menu(des, "文件(F)", "打开...")
    res.check(file_chooser(des) is not None, "打开... shows the open dialog")
    focus_dialog_and_type(des, path)


def tabs_of(des, name):
    return [t for t in des.tabs() if t.startswith(name)]


def open_part(folder):
    big = os.path.join(folder, "big.mng")
    subprocess.run(["convert", "-size", "4000x4000", "gradient:red-blue", "-alpha", "set",
                    "(", "+clone", "-negate", ")", "-delay", "10", "-quality", "10", big], check=True)
    gif = os.path.join(folder, "sixty.gif")
    subprocess.run(["convert", "-size", "600x450", "plasma:", "-colors", "255", "-duplicate", "59", "-delay", "5", gif],
                   check=True)
    still = os.path.join(folder, "still.mng")
    subprocess.run(["convert", "-size", "1000x1000", "gradient:red-blue", "-alpha", "set", "-channel", "A",
                    "-evaluate", "set", "60%", "+channel", still], check=True)
    loop = os.path.join(folder, "loop.mng")
    looping_mng(loop, still)

    def steps(des, res):
        start_open(des, big, res)
        (n,), ended = answered_in_phases(des, [lambda: decoder_running(des) or not tabs_of(des, "big.")],
                                         lambda: tabs_of(des, "big.") and not decoder_running(des))
        res.check(ended, f"the large MNG opens: {des.tabs()}")
        res.check(n >= 3, f"the designer answered while the large MNG was read ({n} answers)")

        start_open(des, gif, res)
        (n,), ended = answered_in_phases(des, [lambda: len(tabs_of(des, "sixty")) < 60],
                                         lambda: len(tabs_of(des, "sixty")) >= 60)
        res.check(ended, f"the GIF opens as 60 pictures: {len(tabs_of(des, 'sixty'))}")
        res.check(n >= 2, f"the designer answered while the GIF's frames were read ({n} answers)")

        start_open(des, loop, res)
        opened = des.wait(lambda: tabs_of(des, "loop.") and not decoder_running(des), 60)
        res.check(opened is not None, f"the looping MNG opens: {des.tabs()}")

    return steps


def measure_part(files):
    def steps(des, res):
        for path in files:
            name = os.path.basename(path).rsplit(".", 1)[0]
            before = len(tabs_of(des, name))
            start_open(des, path, res)
            longest, look, took = longest_wait(
                des, lambda: len(tabs_of(des, name)) > before and not decoder_running(des), 400)
            print(f"{os.path.basename(path)}: opened in {took:.1f} s, "
                  f"longest wait for an answer {longest:.2f} s (longest look at the windows {look:.2f} s)",
                  flush=True)
    return steps


def make_photo(folder, name, size="4000x3000", colours="#c03020-#e09040"):
    """A camera-sized JPEG (kept when the folder has it already): a gradient between the colours
    with a camera's grain, which makes its files as slow to write as a photo's."""
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        subprocess.run(["convert", "-size", size, f"gradient:{colours}", "-attenuate", "0.4", "+noise", "Gaussian",
                        "-quality", "90", path], check=True)
    return path


def sixty_gif(folder):
    gif = os.path.join(folder, "sixty.gif")
    if not os.path.exists(gif):
        subprocess.run(["convert", "-size", "600x450", "plasma:", "-colors", "255", "-duplicate", "59", "-delay", "5",
                        gif], check=True)
    return gif


def open_and_wait(des, res, path):
    """Opens the file through 打开... and waits until its picture has been read (the please-wait
    window of the reading has gone)."""
    name = os.path.basename(path)
    start_open(des, path, res)
    opened = des.wait(lambda: name in des.tabs() and not des.dialogs(), scaled(120), 0.3)
    res.check(opened is not None, f"{name} opens: {des.tabs()}")


def all_windows_find(des, role, name):
    from batch_test import all_windows_find as find   # batch_test imports this module
    return find(des, role, name)


def strip_window(des):
    for w in des.windows():
        try:
            if w is not None and des.find(w, role="push button", name="保存GIF"):
                return w
        except Exception:
            pass
    return None


def progress_window(des):
    """The shown progress window (进度), else None."""
    try:
        return next((w for w in des.dialogs() if w.name == "进度"), None)
    except Exception:
        return None


def shown_percent(des):
    """The percentage the shown progress window reads, else None."""
    window = progress_window(des)
    if window is None:
        return None
    for label in des.find(window, role="label"):
        if label.name.endswith("%") and label.name[:-1].isdigit():
            return int(label.name[:-1])
    return None


def shown_below(des, percent):
    """Whether the progress window shows and reads less than the percentage (read once: the
    window may go between two looks)."""
    shown = shown_percent(des)
    return shown is not None and shown < percent


def reddish(pixel):
    r, g, b = pixel
    return r > 150 and g < 170 and b < 120 and r > g > b


def strip_part(folder):
    photos = [make_photo(folder, f"photo{i}.jpg") for i in range(4)]
    gif = sixty_gif(folder)

    def steps(des, res):
        for path in photos:
            open_and_wait(des, res, path)
        start_open(des, gif, res)
        # Answers between the frames' tabs, not only before the first and after the last.
        (n, between), ended, longest = timed_answers(
            des, [lambda: len(tabs_of(des, "sixty")) < 60 or strip_window(des) is None,
                  lambda: 0 < len(tabs_of(des, "sixty")) < 60],
            lambda: len(tabs_of(des, "sixty")) >= 60 and strip_window(des) is not None)
        res.check(ended, f"the GIF opens as 60 pictures with the GIF maker: {len(tabs_of(des, 'sixty'))}")
        res.check(n >= 2, f"the designer answered while the GIF opened beside the photos ({n} answers)")
        res.check(between >= 2, f"the designer answered while the frames' pictures came ({between} answers)")
        check_answered_within(res, longest, "while the GIF opened with its strip")
        # The photos' frames come first; their thumbnails show the photos' red-orange.
        frame = des.wait(lambda: next(iter(des.find(strip_window(des), name="photo0.jpg", showing=True)), None)
                         if strip_window(des) else None, 20)
        res.check(frame is not None, "the strip has a frame for the first photo")
        if frame is None:
            return
        e = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shown = des.wait(lambda: reddish(Shot(des).pixel(e.x + e.width // 2, e.y + e.height // 2)), 20, 0.5)
        res.check(shown is not None, "the first photo's thumbnail shows the photo: "
                  f"{Shot(des).pixel(e.x + e.width // 2, e.y + e.height // 2)}")
        ping(des)

    return steps


def type_save_name(des, res, path):
    """Ctrl+S and the file's name typed into the save dialog."""
    des.key("ctrl+s")
    res.check(file_chooser(des) is not None, "Ctrl+S asks for the file")
    type_file_name(des, path, settle=False)


def save_part(folder):
    photo = make_photo(folder, "photo.jpg")
    saved = os.path.join(folder, "saved.png")

    def steps(des, res):
        open_and_wait(des, res, photo)
        des.focus_view()
        type_save_name(des, res, saved)
        (n,), ended, longest = timed_answers(des, [lambda: progress_window(des) is not None],
                                             lambda: progress_window(des) is None and tabs_of(des, "saved"))
        res.check(ended, f"the save ends with the document named after its file: {des.tabs()}")
        res.check(n >= 2, f"the designer answered while the picture was written ({n} answers)")
        check_answered_within(res, longest, "while the picture was written")
        got = subprocess.run(["identify", "-format", "%w %h %m", saved], capture_output=True, text=True).stdout
        res.check(got == "4000 3000 PNG", f"the PNG is the photo: {got}")
        # Pixel by pixel against the photo as ImageMagick reads it: two JPEG decoders may round a
        # sample apart; a picture turned, shifted or of other colours is far off.
        worst = largest_difference(photo, saved)
        res.check(worst < 0.02, f"the PNG is the photo, pixel for pixel: the largest difference is {worst:.3f} of 1")
        res.check(des.enabled(des.menu_item("文件(F)", "保存")), "保存 is enabled again once the save ended")

    return steps


def gifsave_part(folder):
    # Frames smaller than the benchmark's keep the sanitized build's run short: the order is
    # what counts here.
    photos = [make_photo(folder, f"frame{i}.jpg", "1600x1200", colours=f"#{c}-#f0f0f0")
              for i, c in enumerate(("c03020", "20c030", "3020c0", "c0c020", "20c0c0", "c020c0", "804020", "208040"))]
    animation = os.path.join(folder, "eight.gif")

    def steps(des, res):
        for path in photos:
            open_and_wait(des, res, path)
        res.check(activate_menu(des, "文件(F)", "制作GIF动画"), "制作GIF动画 is enabled")
        button = des.wait(lambda: all_windows_find(des, "push button", "保存GIF"), 10)
        res.check(button is not None, "the GIF maker shows 保存GIF")
        if button is None:
            return
        des.click_at(*centre(button))
        res.check(file_chooser(des) is not None, "保存GIF asks for the file")
        type_file_name(des, animation, settle=False)
        # The frames are flattened up to 90 %, then encoded and written.
        (flattening, making), ended, longest = timed_answers(
            des, [lambda: shown_below(des, 90),
                  lambda: progress_window(des) is not None and not os.path.exists(animation)],
            lambda: os.path.exists(animation) and progress_window(des) is None)
        res.check(ended, "the animation is written")
        res.check(flattening >= 1, f"the designer answered while the frames were flattened ({flattening} answers)")
        res.check(making >= 2, f"the designer answered while the animation was made ({making} answers)")
        check_answered_within(res, longest, "while the animation was made")
        frames = subprocess.run(["identify", "-format", "%w %h\n", animation], capture_output=True,
                                text=True).stdout.split("\n")
        res.check([f for f in frames if f] == ["1600 1200"] * 8, f"the animation has the 8 frames: {frames}")

    return steps


def print_to_file(des, res):
    """Ctrl+P, the file printer chosen and 打印 pressed: the page goes to 输出.pdf in the
    designer's folder."""
    des.focus_view()
    des.key("ctrl+p")
    dialog = des.wait(lambda: next((w for w in des.dialogs() if w.name == "打印"), None), 30)
    res.check(dialog is not None, "Ctrl+P opens the print dialog")
    if dialog is None:
        return False
    cell = des.wait(lambda: next(iter(des.find(dialog, role="table cell", name="打印到文件")), None), 10)
    res.check(cell is not None, "the print dialog offers 打印到文件")
    if cell is None:
        return False
    des.click_at(*centre(cell))
    button = des.wait(lambda: next((b for b in des.find(dialog, role="push button", showing=True)
                                    if b.name.startswith("打印") and des.enabled(b)), None), 10)
    res.check(button is not None, "the print dialog's 打印 is enabled")
    if button is None:
        return False
    des.click_at(*centre(button))
    return True


def pdf_complete(path):
    try:
        with open(path, "rb") as f:
            f.seek(-1024, os.SEEK_END)
            return b"%%EOF" in f.read()
    except OSError:
        return False


def pdf_images(path):
    """The pictures of a PDF: (width, height, x-ppi) each."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    return [(int(f[3]), int(f[4]), int(f[12])) for f in (line.split() for line in out) if len(f) > 12]


def print_part(folder):
    photo = make_photo(folder, "photo.jpg", "6000x4000")
    pdf = os.path.join(folder, "输出.pdf")

    def steps(des, res):
        open_and_wait(des, res, photo)
        if not print_to_file(des, res):
            return
        # Inside the toolkit's print run the page is made on a worker behind the progress
        # window, then handed to the toolkit ready to write: the designer answers through both.
        (making,), ended, longest = timed_answers(des, [lambda: progress_window(des) is not None],
                                                  lambda: pdf_complete(pdf) and progress_window(des) is None,
                                                  scaled(120))
        res.check(ended, "the page is printed to the file")
        res.check(making >= 2, f"the designer answered while the page was made ({making} answers)")
        check_answered_within(res, longest, "while the page was made and written")
        # The photo, 41 inches wide at 96 dots per inch, is cut to the page: no picture of the
        # PDF is wider than the page.
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        page = next((line.split()[2] for line in info.splitlines() if line.startswith("Page size:")), "0")
        images = pdf_images(pdf)
        res.check(bool(images) and all(w / ppi <= float(page) / 72 + 0.01 for w, _, ppi in images if ppi > 0),
                  f"the page's pictures lie within its {page} points: {images}")
        shot = os.path.join(folder, "page")
        subprocess.run(["pdftoppm", "-r", "36", "-png", "-singlefile", pdf, shot], check=True)
        mean = subprocess.run(["convert", shot + ".png", "-crop", "20x20+100+100", "-format",
                               "%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)]", "info:"],
                              capture_output=True, text=True).stdout.split()
        res.check(len(mean) == 3 and reddish(tuple(int(v) for v in mean)), f"the page shows the photo: {mean}")

    return steps


def longest_wait(des, ended, limit=600):
    """Pings until ended() holds: the longest stretch between two answers (a question that AT-SPI
    gave up on is no answer, so a stall longer than its wait still counts whole), the longest look
    of ended() and the time it all took. ended() asks questions of its own (with sixty tabs and the
    strip open, seconds of them), each answered: a stretch runs from the end of that look, not
    from the ping before it; a stall within a look shows as the longest look."""
    began = last = time.time()
    longest = longest_look = 0.0
    while time.time() - began < limit:
        try:
            ping(des)
        except Exception:
            continue
        now = time.time()
        longest = max(longest, now - last)
        done = holds(ended)
        last = time.time()
        longest_look = max(longest_look, last - now)
        if done:
            break
        time.sleep(0.05)
    return longest, longest_look, time.time() - began


def bench_actions(folder):
    """Each action: (name, what it needs open, made when asked for, how it starts and when it has
    ended)."""
    def photo():
        return [make_photo(folder, "photo.jpg")]

    def frames():
        return [make_photo(folder, f"frame{i}.jpg", colours=f"#{c}-#f0f0f0")
                for i, c in enumerate(("c03020", "20c030", "3020c0", "c0c020", "20c0c0", "c020c0", "804020", "208040"))]

    def open_gif(des, res):
        start_open(des, sixty_gif(folder), res)
        return lambda: len(tabs_of(des, "sixty")) >= 60 and strip_window(des) is not None

    def save_png(des, res):
        saved = os.path.join(folder, f"saved{time.time_ns()}.png")
        des.wait(lambda: tabs_of(des, "photo"), 10)
        type_save_name(des, res, saved)
        return lambda: progress_window(des) is None and tabs_of(des, "saved")

    def save_gif(des, res):
        animation = os.path.join(folder, f"eight{time.time_ns()}.gif")
        activate_menu(des, "文件(F)", "制作GIF动画")
        button = des.wait(lambda: all_windows_find(des, "push button", "保存GIF"), 10)
        des.click_at(*centre(button))
        file_chooser(des)
        type_file_name(des, animation, settle=False)
        return lambda: os.path.exists(animation) and progress_window(des) is None

    def print_page(des, res):
        pdf = os.path.join(folder, "输出.pdf")
        if os.path.exists(pdf):
            os.remove(pdf)
        des.wait(lambda: tabs_of(des, "photo"), 10)
        print_to_file(des, res)
        return lambda: pdf_complete(pdf) and progress_window(des) is None

    def batch_twice(des, res):
        return start_batch_twice(des, res, folder)

    def insert_on_top(des, res):
        return start_insert_on_top(des, res, folder)

    def fill_from_import(des, res):
        return start_fill_from_import(des, res, folder)

    return [("open the 60-frame GIF with its strip", list, open_gif),
            ("打印 a 4000x3000 photo to a PDF file", photo, print_page),
            ("文件 › 保存 a 4000x3000 photo as PNG", photo, save_png),
            ("保存GIF of 8 frames of 4000x3000", frames, save_gif),
            (f"批量生成缩略图 of {BATCH_PICTURES} pictures of 3000x2000, 开始 again 0.8 s later", list, batch_twice),
            ("插入图片 最上层 of a 640x480 photo into the 60 frames of a GIF", list, insert_on_top),
            (f"导入相片 of {IMPORTED_PHOTOS} photos of 4000x3000 filling a template", list, fill_from_import)]


BATCH_PICTURES = 150


def batch_pictures(folder):
    """A folder of 3000x2000 PNGs, all links to one picture: a walk of many seconds that reads
    the disk little (kept when the folder has it already)."""
    images = os.path.join(folder, "batch in")
    if not os.path.isdir(images):
        os.makedirs(images)
        seed = os.path.join(folder, "batch seed.png")
        subprocess.run(["convert", "-size", "300x200", "plasma:", "-resize", "3000x2000!", seed], check=True)
        for i in range(BATCH_PICTURES):
            os.link(seed, os.path.join(images, f"p{i:03d}.png"))
    return images


def start_batch_twice(des, res, folder):
    """批量生成缩略图 with 生成缩略图 ticked, then 开始; the returned end test presses 开始 again,
    into a second output folder, at its first look 0.8 s on, so the answers are asked from the
    first press. Ended when the second walk has written every thumbnail and says 转换完成!."""
    from batch_test import window_named   # batch_test imports this module
    images = batch_pictures(folder)
    outs = []
    for i in (1, 2):
        out = os.path.join(folder, f"batch out {i}")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        outs.append(out)
    activate_menu(des, "文件(F)", "批量生成缩略图")
    dialog = window_named(des, "TVC格式转换工具(批量)")
    res.check(dialog is not None, "批量生成缩略图 shows the conversion window")
    entries = des.find(dialog, role="text")
    entries[0].queryEditableText().setTextContents(images + "/")
    entries[1].queryEditableText().setTextContents(outs[0] + "/")
    thumbs = des.find(dialog, role="check box", name="生成缩略图")[0]
    des.click_at(*centre(thumbs))
    des.wait(lambda: des.checked(thumbs), 3)
    start = centre(des.find(dialog, role="push button", name="开始")[0])
    des.click_at(*start)
    first = time.time()
    again = []

    def ended():
        if not again:
            if time.time() - first >= 0.8:
                entries[1].queryEditableText().setTextContents(outs[1] + "/")
                des.click_at(*start)
                again.append(True)
            return False
        return len(os.listdir(outs[1])) >= BATCH_PICTURES and des.find(dialog, role="label", name="转换完成!")

    return ended


def start_insert_on_top(des, res, folder):
    """The 60-frame GIF opened with the GIF maker's strip, then 插入图片 of a photo with 插入到当前所有帧
    and 最上层 chosen; ended when every frame's document is marked changed."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gifmaker"))
    from gifmaker_gui import chooser_shown, maker_button
    stamp = make_photo(folder, "stamp.jpg", "640x480", colours="#2040c0-#f0f0f0")
    start_open(des, sixty_gif(folder), res)
    frames = lambda: tabs_of(des, "sixty")  # noqa: E731
    res.check(des.wait(lambda: len(frames()) >= 60 and strip_window(des) is not None, scaled(300), 0.5)
              is not None, f"the GIF opens with its strip: {len(frames())} frames")
    des.click_at(*centre(maker_button(des, "插入图片")))
    res.check(des.wait(lambda: chooser_shown(des), 10) is not None, "插入图片 asks for pictures")
    focus_dialog_and_type(des, stamp)
    choice = des.wait(lambda: [d for d in des.dialogs() if d.name == "添加帧/插入图片"], 10)
    res.check(choice is not None, "插入图片 asks how to add the picture")
    des.click_at(*centre(des.find(choice[0], role="radio button", name="最上层")[0]))
    des.wait(lambda: des.checked(des.find(choice[0], role="radio button", name="最上层")[0]), 3)
    des.click_at(*centre(des.find(choice[0], role="push button", name="确定")[0]))
    return lambda: len([t for t in frames() if t.endswith("*")]) >= 60


IMPORTED_PHOTOS = 60


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def start_fill_from_import(des, res, folder):
    """A picture made a template by 自动创建模板, then 浏览图片's 导入相片 of a folder of camera photos,
    all chosen (Ctrl+A) once the window has listed them and 导入 pressed; ended when the window
    has gone and the template's placeholder is filled."""
    from templates_test import click, count_text, page, page_button, show_page
    photos = os.path.join(folder, "import photos")
    os.makedirs(photos, exist_ok=True)
    for i in range(IMPORTED_PHOTOS):
        make_photo(photos, f"p{i:02d}.jpg", colours=f"#{i * 4:02x}8040-#40{i * 4:02x}80")
    open_and_wait(des, res, make_photo(folder, "template.jpg", "800x600"))
    activate_menu(des, "图层(L)", "制作套版")
    res.check(des.wait(lambda: page(des, "制套版"), 5) is not None, "制作套版 shows the template page")
    click(des, page_button(des, "制套版", "自动创建模板"))
    res.check(show_page(des, "浏览图片"), "the photo page's tab")
    res.check(des.wait(lambda: count_text(des) == "需要 1 张图片, 0/1 ", 5) is not None,
              f"one photo is needed: {count_text(des)!r}")
    click(des, page_button(des, "浏览图片", "导入相片"))
    named = lambda: [w for w in des.dialogs() if w.name == "浏览并导入图片"]  # noqa: E731
    window = des.wait(named, 10)
    res.check(window is not None, "导入相片 opens the import window")
    main = des.frame_xid()
    subprocess.run(["xdotool", "windowfocus", "--sync", [w for w in window_ids(des.env) if w != main][-1]],
                   env=des.env)
    entry = des.find(des.find(window[0], name="图片目录")[0], role="text")[0]
    click(des, entry)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
    subprocess.run(["xdotool", "type", "--delay", "15", photos], env=des.env)
    subprocess.run(["xdotool", "key", "Return"], env=des.env)
    # The thumbnails are made on a worker: listed when the designer has gone quiet.
    pid = des.process.pid
    quiet = []

    def listed():
        before = cpu_ticks(pid)
        time.sleep(0.5)
        quiet.append(cpu_ticks(pid) == before)
        return len(quiet) >= 2 and quiet[-1] and quiet[-2]
    des.wait(listed, 120, 0)
    click(des, des.find(window[0], name="图片列表")[0])
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=des.env)
    click(des, des.find(window[0], role="push button", name="导入")[0])
    return lambda: not named() and count_text(des) == "需要 0 张图片, 1/1 "


def bench_part(bin_dir, folder, photos, size, action, beside):
    """One action (by its number) beside nothing else or beside the day's photos: the longest
    wait for an answer. The pictures are made once in the folder and kept there."""
    day = [make_photo(folder, f"day{i:02d}.jpg", size, colours=f"#{i * 10 % 256:02x}6040-#40{i * 10 % 256:02x}60")
           for i in range(photos)] if beside else []
    what, needed, start = bench_actions(folder)[action]
    needs = needed()

    def steps(des, res):
        for path in day + needs:
            open_and_wait(des, res, path)
        began = time.time()
        ended = start(des, res)
        longest, look, _ = longest_wait(des, ended)
        print(f"{what}, beside {len(day)} photos of {size}: longest wait for an answer {longest:.2f} s "
              f"(bound {ANSWER_WITHIN:.1f} s; the action took {time.time() - began:.1f} s, the longest look at "
              f"the windows {look:.2f} s)", flush=True)

    return run_designer(bin_dir, steps)


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    if part == "measure":
        return run_designer(bin_dir, measure_part(sys.argv[3:]))
    if part == "bench":
        folder = sys.argv[5]
        os.chdir(folder)
        return bench_part(bin_dir, folder, int(sys.argv[3]), sys.argv[4], int(sys.argv[6]), sys.argv[7] == "1")
    folder = tempfile.mkdtemp(prefix="tesvan-answering-")
    try:
        parts = {"open": open_part, "strip": strip_part, "save": save_part, "gifsave": gifsave_part,
                 "print": print_part}
        # The file printer writes into the designer's working folder.
        os.chdir(folder)
        return run_designer(bin_dir, parts[part](folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
