"""A frame of an opened GIF turned, resized or mirrored through the real designer comes
out as the same picture would alone: 编辑 › 复制 gives the frame at its new size with its disc
still round (ImageMagick's own turn or mirror of the frame, pixel for pixel, where there is one),
撤消 gives the frame back, and 文件 › 保存 over the GIF writes the changed frame at its size
beside the others, as ImageMagick reads the file back.

frame_shape_test.py BIN_DIR turned|reshaped   (under dbus-run-session)
  turned    旋转90度(顺时针) on the second frame of a 160x120 GIF, 撤消, 恢复 and 保存
  reshaped  旋转... 30 degrees, the mirrors and a quarter turn back on an 800x600 frame, each
            undone; then 调整大小 to 400x300 kept and saved
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import activate_menu, run_designer  # noqa: E402
from dialogs_test import shown_dialog  # noqa: E402
from frame_discs import DISCS, disc_animation, round_disc, size_of  # noqa: E402
from keep_work_test import (close_all, closed, copied, open_animation, save_over, select_tab, sizes,  # noqa: E402
                            turned_whole)

def frame_file(gif, index, folder, name, *ops):
    """The frame of the file as ImageMagick reads it (its own rectangle), with ops applied."""
    out = os.path.join(folder, name)
    subprocess.run(["convert", f"{gif}[{index}]", "+repage", *ops, out], check=True)
    return out


def differing(a, b, fuzz="6%"):
    """How many pixels ImageMagick finds different (None when the sizes differ)."""
    if not a or not b or size_of(a) != size_of(b):
        return None
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(out.stderr.split()[0]))
    except (ValueError, IndexError):
        return None


def check_copy(des, res, folder, what, size, disc, like=None, near=0):
    """编辑 › 复制 of the shown frame: its size (within a pixel), its disc round, and, given a
    picture, no more than `near` pixels differing from it."""
    path = copied(des, os.path.join(folder, what.replace(" ", "_") + ".png"))
    got = size_of(path) if path else None
    res.check(got is not None and abs(got[0] - size[0]) <= 1 and abs(got[1] - size[1]) <= 1,
              f"{what}: 复制 gives {size[0]}x{size[1]}: {got}")
    if not path:
        return None
    ok, box = round_disc(path, disc)
    res.check(ok, f"{what}: the disc stays round: {box}")
    if like:
        diff = differing(path, like)
        res.check(diff is not None and diff <= near, f"{what}: the frame is ImageMagick's ({diff} pixels differ)")
    return path


def undo_gives_back(des, res, folder, what, original, disc):
    activate_menu(des, "编辑(E)", "撤消")
    check_copy(des, res, folder, what + " undone", size_of(original), disc, original)


def frames_of(gif):
    """Each frame's own size and the logical screen, as ImageMagick reads the file."""
    out = subprocess.run(["identify", "-format", "%w %h %W %H\n", gif], capture_output=True, text=True).stdout
    return [tuple(int(v) for v in line.split()) for line in out.splitlines() if line.strip()]


def check_saved(res, gif, folder, first, second, disc, like):
    """The file holds both frames whole: the first as it was, the second at its new size, round,
    the picture `like`; the screen holds both."""
    frames = frames_of(gif)
    res.check(len(frames) == 2, f"the GIF keeps its two frames: {frames}")
    if len(frames) != 2:
        return
    res.check(frames[1][:2] == size_of(like), f"the second frame is written at {size_of(like)}: {frames[1]}")
    res.check(frames[0][2] >= max(frames[0][0], frames[1][0]) and frames[0][3] >= max(frames[0][1], frames[1][1]),
              f"the screen holds both frames: {frames}")
    saved = frame_file(gif, 1, folder, "saved_second.png")
    ok, box = round_disc(saved, disc)
    res.check(ok, f"the saved second frame's disc is round: {box}")
    diff = differing(saved, like)
    res.check(diff is not None and diff <= size_of(like)[0] * size_of(like)[1] // 100,
              f"the saved second frame is the changed frame ({diff} pixels differ)")
    diff = differing(frame_file(gif, 0, folder, "saved_first.png"), first)
    res.check(diff == 0, f"the first frame is as it was ({diff} pixels differ)")


def turned(des, res, folder):
    gif = disc_animation(os.path.join(folder, "turn.gif"), 160, 120)
    first, second = (frame_file(gif, i, folder, f"frame{i}.png") for i in (0, 1))
    disc = DISCS[1][1]
    right = frame_file(gif, 1, folder, "right.png", "-rotate", "90")
    open_animation(des, res, gif, 2)
    res.check(select_tab(des, "turn_2"), f"the second frame's tab: {des.tabs()}")
    activate_menu(des, "图像(I)", "旋转90度(顺时针)")
    res.check(des.wait(lambda: "turn_2*" in des.tabs(), 20) is not None, f"the turn marks the frame: {des.tabs()}")
    check_copy(des, res, folder, "turned right", (120, 160), disc, right)
    undo_gives_back(des, res, folder, "turned right", second, disc)
    activate_menu(des, "编辑(E)", "恢复")
    check_copy(des, res, folder, "turned again", (120, 160), disc, right)
    save_over(des, res, gif)
    check_saved(res, gif, folder, first, second, disc, right)
    res.check(close_all(des, "否"), "关闭所有 closes the frames")


def dialog_step(des, res, item, title, act):
    activate_menu(des, "图像(I)", item)
    dialog = shown_dialog(des, title)
    res.check(dialog is not None, f"{item} shows {title}")
    if dialog is None:
        return
    act(des, dialog)
    des.click(des.find(dialog, role="push button", name="确定")[0])
    res.check(closed(des, title), f"{title}: 确定 closes it")


def reshaped(des, res, folder):
    gif = disc_animation(os.path.join(folder, "big.gif"), 800, 600)
    first, second = (frame_file(gif, i, folder, f"big{i}.png") for i in (0, 1))
    disc = DISCS[1][1]
    open_animation(des, res, gif, 2)
    res.check(select_tab(des, "big_2"), f"the second frame's tab: {des.tabs()}")

    # 30 degrees on 800x600 without keeping the size: the turned picture's whole box.
    dialog_step(des, res, "旋转...", "旋转图像", turned_whole("30"))
    res.check(des.wait(lambda: "big_2*" in des.tabs(), 30) is not None, f"旋转 marks the frame: {des.tabs()}")
    check_copy(des, res, folder, "turned 30", (993, 920), disc)
    undo_gives_back(des, res, folder, "turned 30", second, disc)

    for item, ops in (("水平翻转", ["-flop"]), ("垂直翻转", ["-flip"]), ("旋转90度(逆时针)", ["-rotate", "-90"])):
        like = frame_file(gif, 1, folder, f"like_{ops[0][1:]}.png", *ops)
        activate_menu(des, "图像(I)", item)
        check_copy(des, res, folder, item, size_of(like), disc, like)
        undo_gives_back(des, res, folder, item, second, disc)

    # 调整大小 to 400x300, kept and saved: the file holds the 800x600 frame and the 400x300 one.
    dialog_step(des, res, "调整大小...", "调整大小", sizes("400", "300"))
    half = frame_file(gif, 1, folder, "half.png", "-resize", "400x300!")
    made = check_copy(des, res, folder, "resized", (400, 300), disc, half, near=400 * 300 // 50)
    save_over(des, res, gif)
    if made:
        check_saved(res, gif, folder, first, second, disc, made)
    res.check(close_all(des, "否"), "关闭所有 closes the frames")


PARTS = {"turned": turned, "reshaped": reshaped}


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesvan-frameshape-")
    return run_designer(bin_dir, lambda des, res: PARTS[part](des, res, folder))


if __name__ == "__main__":
    sys.exit(main())
