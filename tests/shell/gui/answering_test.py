"""The designer answers while slow work runs: a screen reader's question (the main window's
extents over AT-SPI, which the window's own thread answers) is put again and again while the
work goes on, and the answers must come while the work is still seen running and before its
end is seen. Order, not a clock, decides.

answering_test.py BIN_DIR PART   (run inside a D-Bus session)
  open    opening a large two-frame RGBA MNG and a 60-frame 600x450 GIF; an MNG that asks for
          a hundred thousand repeats of a 1000x1000 picture opens at all

answering_test.py BIN_DIR measure FILE...   prints, for each file opened in turn, the longest
          wait for an answer while it opened (for before/after figures; no checks)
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
from designer_session import deadline, run_designer  # noqa: E402
from dialogs_test import file_chooser  # noqa: E402
from designer_session import activate_menu, focus_dialog_and_type  # noqa: E402


def ping(des):
    """One question the designer's user-interface thread must answer."""
    des.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def answered_while(des, running, ended, timeout=300):
    """Pings until `ended()` holds; counts the pings after whose answer `running()` still held.
    Returns (that count, whether the end was seen)."""
    answered = 0
    end = deadline(timeout)
    while time.time() < end:
        ping(des)
        if ended():
            return answered, True
        if running():
            answered += 1
        time.sleep(0.05)
    return answered, False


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
        n, ended = answered_while(des, lambda: decoder_running(des) or not tabs_of(des, "big."),
                                  lambda: tabs_of(des, "big.") and not decoder_running(des))
        res.check(ended, f"the large MNG opens: {des.tabs()}")
        res.check(n >= 3, f"the designer answered while the large MNG was read ({n} answers)")

        start_open(des, gif, res)
        n, ended = answered_while(des, lambda: len(tabs_of(des, "sixty")) < 60,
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
            began, longest = time.time(), 0.0
            while time.time() - began < 400:
                t = time.time()
                try:
                    ping(des)   # a question left unanswered gives up after AT-SPI's own wait
                    longest = max(longest, time.time() - t)
                    done = len(tabs_of(des, name)) > before and not decoder_running(des)
                except Exception:
                    longest = max(longest, time.time() - t)
                    done = False
                if done:
                    break
                time.sleep(0.05)
            print(f"{os.path.basename(path)}: opened in {time.time() - began:.1f} s, "
                  f"longest wait for an answer {longest:.2f} s", flush=True)
    return steps


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    if part == "measure":
        return run_designer(bin_dir, measure_part(sys.argv[3:]))
    folder = tempfile.mkdtemp(prefix="tesvan-answering-")
    try:
        return run_designer(bin_dir, {"open": open_part}[part](folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
