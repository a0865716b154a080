"""复制 of a camera-sized photo through the real designer: Ctrl+C on a 6000 x 4000 picture, and
while the clipboard's bytes are made the designer keeps answering a screen reader's questions
(the main window's extents, which its own thread answers). Then the clipboard's PNG, read by
xclip, is the photo pixel for pixel (ImageMagick compares), as is the BMP beside it; and Ctrl+V
makes a new picture which, copied in turn, is the photo again.

large_copy_test.py BIN_DIR   (under dbus-run-session)"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import run_designer, scaled  # noqa: E402
from answering_test import ANSWER_WITHIN, answering_until, open_and_wait, same_pixels  # noqa: E402



def photo_path(bin_dir):
    """The 6000 x 4000 photo, made once beside the build's tests and reused by later runs."""
    path = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "tests", "large_copy_photo.png")
    if not os.path.exists(path):
        made = path + ".part.png"
        subprocess.run(["convert", "-size", "6000x4000", "gradient:#f0c0a0-#905838", "-attenuate", "0.4",
                        "+noise", "Uniform", "PNG24:" + made], check=True)
        os.replace(made, path)
    return path


def clipboard_targets(des):
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True,
                          text=True, env=des.env, timeout=scaled(10)).stdout.split()


def progress_shown(des):
    try:
        return any(w.name == "进度" for w in des.dialogs())
    except Exception:
        return True


def read_clipboard(des, kind, path):
    data = subprocess.run(["xclip", "-selection", "clipboard", "-t", kind, "-o"], capture_output=True,
                          env=des.env, timeout=scaled(120)).stdout
    with open(path, "wb") as f:
        f.write(data)
    return path


def copy_answering(des, res, what):
    """Ctrl+C on the shown picture from an empty clipboard: the designer answers throughout,
    and the copy ends with the picture offered and no progress window."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=des.env, timeout=scaled(5))
    res.check(des.wait(lambda: "image/png" not in clipboard_targets(des), 10) is not None,
              "the clipboard starts without a picture")
    des.key("ctrl+c")
    longest, ended = answering_until(des, lambda: "image/png" in clipboard_targets(des) and not progress_shown(des))
    res.check(ended, f"Ctrl+C puts {what} on the clipboard")
    limit = scaled(ANSWER_WITHIN)
    print(f"longest wait for an answer: {longest:.2f} s (limit {limit:.2f} s)", flush=True)
    res.check(longest < limit, f"the designer answers while the copy of {what} is made: an answer waited "
                               f"{longest:.1f} s (limit {limit:.1f} s)")


def steps_for(photo, folder):
    def steps(des, res):
        open_and_wait(des, res, photo)
        copy_answering(des, res, "the photo")
        png = read_clipboard(des, "image/png", os.path.join(folder, "copied.png"))
        res.check(same_pixels(png, photo), "the clipboard's PNG is the photo, pixel for pixel")
        bmp = read_clipboard(des, "image/bmp", os.path.join(folder, "copied.bmp"))
        res.check(same_pixels(bmp, photo), "the clipboard's BMP is the photo, pixel for pixel")

        # The pasted picture, copied in turn, is the photo again.
        des.key("ctrl+v")
        pasted = des.wait(lambda: any(t.startswith("来自粘贴_") for t in des.tabs()), scaled(300), 0.5)
        res.check(pasted is not None, f"Ctrl+V opens the pasted picture: {des.tabs()}")
        copy_answering(des, res, "the pasted picture")
        again = read_clipboard(des, "image/png", os.path.join(folder, "pasted.png"))
        res.check(same_pixels(again, photo), "the pasted picture is the photo, pixel for pixel")

    return steps


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-largecopy-")
    return run_designer(bin_dir, steps_for(photo_path(bin_dir), folder))


if __name__ == "__main__":
    sys.exit(main())
