"""How long the windows go without answering while "转换为GIF帧" turns an animation inserted into a
large photo into frames, asked again and again from another process (a screen reader's question
the window's own thread answers); how long the conversion takes, and the designer's peak memory.
No checks: figures. With BENCH_CPUS set (as "0,1"), the designer runs on those processors alone.

answering_frames.py BIN_DIR FOLDER
    FOLDER holds photo.jpg and insert/ with anim.gif and other.png (answering_frames.sh makes them).
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell", "gui"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gifmaker"))
from answering_pictures import Pinger, cpu_seconds, pin  # noqa: E402
from designer_session import Shot, activate_menu, centre, pause, run_designer, view_box  # noqa: E402
from gifplayer_gui import choose_two  # noqa: E402

PHOTO_COLOUR = (200, 180, 60)


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))
    except (OSError, StopIteration):
        return 0


def quiet(pid, began, limit=600):
    """Waits until the designer uses under a twentieth of a processor for a second."""
    used = cpu_seconds(pid)
    while time.time() - began < limit:
        time.sleep(1)
        now = cpu_seconds(pid)
        if now - used < 0.05:
            return
        used = now


def frames_of(path):
    out = subprocess.run(["identify", "-format", "x", path], capture_output=True, text=True).stdout
    return len(out)


def note(*what):
    if os.environ.get("BENCH_VERBOSE"):
        print(f"{time.strftime('%X')}", *what, file=sys.stderr, flush=True)


def conversion(bin_dir, folder):
    photo = os.path.join(folder, "photo.jpg")
    frames = frames_of(os.path.join(folder, "insert", "anim.gif"))

    def steps(des, res):
        pid = des.process.pid
        pin(pid)
        des.wait(lambda: "photo.jpg" in des.tabs(), 60)
        box = view_box(des)
        at = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        res.check(des.wait(lambda: abs(Shot(des).pixel(*at)[0] - PHOTO_COLOUR[0]) < 40, 60) is not None,
                  "the photo shows")
        note("photo shows")
        activate_menu(des, "图层(L)", "插入图像")
        res.check(choose_two(des, res, os.path.join(folder, "insert")), "the animation is chosen")
        manual = des.wait(lambda: [b for d in des.dialogs() for b in des.find(d, role="push button")
                                   if b.name.startswith("手动")], 20)
        res.check(manual is not None, "the designer asks how to place the pictures")
        des.click_at(*centre(manual[0]))
        pause(0.5)
        note("placing at", at)
        des.click_at(*at)
        # A photo shown smaller than 1:1 is first brought to 1:1, and the click is asked again.
        ok = des.wait(lambda: [b for d in des.dialogs() for b in des.find(d, role="push button")
                               if b.name.startswith(("确定", "OK"))], 20)
        if ok:
            des.click_at(*centre(ok[0]))
            des.wait(lambda: not des.dialogs(), 10)
            pause(1)
            des.click_at(*at)
        # Every frame's blue is 128, the photo's far from it.
        plays = des.wait(lambda: abs(Shot(des).pixel(at[0] + 10, at[1] + 10)[2] - 128) < 8, 120, step=0.5)
        if plays is None and os.environ.get("BENCH_VERBOSE"):
            des.screenshot("/tmp/answering_frames.png")
        res.check(plays is not None, "the animation plays")
        note("plays")
        quiet(pid, time.time())
        before = status_kb(pid, "VmHWM")
        pinger = Pinger(des)
        time.sleep(1)
        began = time.time()
        res.check(activate_menu(des, "图层(L)", "转换为GIF帧"), "转换为GIF帧 is chosen")
        wanted = {f"photo.jpg_{n}" for n in range(2, frames + 1)}
        des.wait(lambda: wanted <= {t.rstrip("*") for t in des.tabs()}, 600, step=0.5)
        quiet(pid, began)
        took = time.time() - began
        print(f"{frames} frames into a photo of {photo_size(photo)}: longest wait for an answer "
              f"{pinger.longest():.2f} s (all made in {took:.1f} s; peak memory {before // 1024} MB before, "
              f"{status_kb(pid, 'VmHWM') // 1024} MB after)", flush=True)

    return run_designer(bin_dir, steps, photo)


def photo_size(path):
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout


if __name__ == "__main__":
    sys.exit(conversion(sys.argv[1], sys.argv[2]))
