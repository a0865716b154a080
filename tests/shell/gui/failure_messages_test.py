"""Files of several formats cut short, opened in the running designer the file manager's way (a
second start hands each to the first): each message names the file and says why in Chinese, with
no English word but the path and a format name, and the designer stays up."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import escape_dialog, run_designer  # noqa: E402

# (name, ImageMagick's output spec, how much of the file is kept: a byte count or a fraction)
CUTS = [("half.tif", "TIFF:", 0.5), ("head.bmp", "BMP3:", 40), ("head.gif", "GIF:", 40),
        ("half.mng", "MNG:", 0.5), ("head.pcx", "PCX:", 40), ("half.jp2", "JP2:", 0.5),
        ("half.png", "PNG:", 0.5)]
FORMATS = r"\b(JPEG|PNG|TIFF|GIF|BMP|MNG|PCX|JP2|EXIF|libtiff|libmng|OpenJPEG)\b"


def cut_file(folder, name, spec, keep):
    whole = os.path.join(folder, "whole-" + name)
    subprocess.run(["convert", "-size", "160x120", "plasma:fractal", "-seed", "7", spec + whole], check=True)
    with open(whole, "rb") as f:
        data = f.read()
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data[:keep if isinstance(keep, int) else int(len(data) * keep)])
    return path


def message_texts(des, path):
    """The texts of a shown window (not the file chooser) that names the file, or None."""
    for w in des.dialogs():
        if w.getRoleName() == "file chooser":
            continue
        texts = [n.name for n in des.find(w, pred=lambda n: bool(n.name))]
        if any(path in t for t in texts):
            return texts
    return None


def english_left(text, path):
    rest = re.sub(FORMATS, "", text.replace(path, ""))
    return re.findall(r"[A-Za-z]{2,}", rest)


def main():
    bin_dir = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tesvan-failures-")
    files = [cut_file(folder, name, spec, keep) for name, spec, keep in CUTS]

    def steps(des, res):
        for path in files:
            subprocess.run([os.path.join(bin_dir, "Tesvan"), path], env=des.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
            texts = des.wait(lambda: message_texts(des, path), 60)
            res.check(texts is not None, f"a message names {os.path.basename(path)}: {[w.name for w in des.dialogs()]}")
            if texts is None:
                return   # the steps after it wait on this message's close
            said = " ".join(t for t in texts if path in t)
            res.check(not english_left(said, path), f"{os.path.basename(path)} is said in Chinese: {said}")
            res.check(escape_dialog(des), "the message closes")
        res.check(des.process.poll() is None, "the designer is still running")

    try:
        return run_designer(bin_dir, steps)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
