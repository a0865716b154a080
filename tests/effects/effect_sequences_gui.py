"""The adjustment page's effects as a quick person uses them, through the real designer: seeded
random sequences of 柔光镜, 柔肤, 柔焦, 黑白彩色显现, 美肤 and 暗度, each ended by its 确定 or 取消 or
by Ctrl+Z in its preview, of 撤消 and 恢复 by key and by the page's buttons, and of switches
between two pictures' tabs, every step given as soon as the window it needs shows. Before, in a
designer started alike, each sequence's outcome is made slowly, every step waiting until the
designer has settled: per picture the kept effects the sequence leaves, reached from the last
sequence's by 撤消 and by the effects again. After each sequence both pictures are looked at in
each run: the tab's "*", the enabled state of the tool bar's 撤消 and 恢复 against what a model of
the undo ring says the steps leave, and the picture on the screen (its size and, in the quick
run, its pixels against the slow run's). Each effect dialog must show at its place and
stay there while shown (the X server's own reports of the windows' moves are watched).

effect_sequences_gui.py BIN_DIR small|large [FOLDER]   (under dbus-run-session; with the folder
  of the slow run's pictures and pixels, only the quick run)
  small  20 short sequences on two 320 x 240 pictures
  large  4 sequences on two 1200 x 900 pictures, whose final runs last long enough for the next
         click to come while they run"""

import os
import pickle
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "gui"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from designer_session import Shot, centre, run_designer, settled_shot, showing, view_box  # noqa: E402
from effect_documents_gui import TAB_POINTS, adjust_button  # noqa: E402
from answering_test import open_and_wait  # noqa: E402

MODELESS = ("柔肤", "柔焦", "黑白彩色显现", "美肤")
EFFECTS = ("柔光镜", "暗度") + MODELESS
# The dialog each effect shows, and its buttons that keep and that cancel.
DIALOG = {"暗度": ("快速调整", "应 用", "取 消")}
UNDO_LEVELS = 12


def dialog_of(name):
    return DIALOG.get(name, (name, "确定", "取消"))


# ---- What the steps should leave ----

class Ring:
    """A picture's undo ring as the person sees it: the steps below, the steps above (redo),
    and the step that holds the picture as in its file (-1 once none does); and the effects in
    the picture, in their order (those the ring no longer holds included), with those above."""

    def __init__(self):
        self.level, self.top, self.saved = 0, 0, 0
        self.effects, self.count = [], 0

    def push(self, name):
        if self.level >= UNDO_LEVELS:
            self.level = UNDO_LEVELS - 1
            self.saved = max(self.saved - 1, -1)
        if self.saved > self.level:
            self.saved = -1
        self.level += 1
        self.top = self.level
        self.effects = self.effects[:self.count] + [name]
        self.count += 1

    def undo(self):
        if self.level > 0:
            self.level -= 1
            self.count -= 1

    def redo(self):
        if self.top > self.level:
            self.level += 1
            self.count += 1

    def picture(self):
        """The effects the picture holds, in their order."""
        return self.effects[:self.count]

    def expected(self):
        return {"modified": self.level != self.saved, "undo": self.level > 0, "redo": self.top > self.level}


def play_model(model, active, steps):
    """The rings after the steps, and the picture active then."""
    for step in steps:
        if step[0] == "effect" and step[2] == "keep":
            model[active].push(step[1])
        elif step[0] == "undo":
            model[active].undo()
        elif step[0] == "redo":
            model[active].redo()
        elif step[0] == "switch":
            active = 1 - active
    return active


def keeps_a_step(name):
    # 美肤 changes only what is painted with its brushes, and nothing is painted here.
    return name != "美肤"


def random_sequence(rng, length):
    steps = []
    for _ in range(length):
        kind = rng.choice(("effect", "effect", "effect", "effect", "undo", "redo", "switch"))
        if kind == "effect":
            name = rng.choice(EFFECTS)
            end = rng.choice(("keep", "cancel", "ctrl+z") if name in MODELESS else ("keep", "cancel"))
            steps.append(("effect", name, end))
        elif kind in ("undo", "redo"):
            steps.append((kind, rng.choice(("key", "page"))))
        else:
            steps.append(("switch",))
    return steps


def model_step(step):
    """The step as the model counts it: a kept 美肤 that painted nothing is no step."""
    if step[0] == "effect" and step[2] == "keep" and not keeps_a_step(step[1]):
        return ("effect", step[1], "cancel")
    return step


# The faults quick hands met: the next effect clicked while 柔光镜's final run still draws, and
# Ctrl+Z in each modeless effect's preview.
HAND_PICKED = [
    [("effect", "柔光镜", "keep"), ("effect", "美肤", "cancel"), ("effect", "柔光镜", "keep"),
     ("effect", "美肤", "keep"), ("undo", "key")],
    [("effect", "柔肤", "ctrl+z"), ("effect", "美肤", "ctrl+z"), ("effect", "柔焦", "ctrl+z"),
     ("effect", "黑白彩色显现", "ctrl+z"), ("switch",), ("effect", "柔光镜", "keep"), ("effect", "柔肤", "ctrl+z")],
]


# Short random sequences, many of them: each one's outcome is looked at, and the steps meet
# one another in more orders.
RANDOM_SMALL = 18


def sequences(part):
    rng = random.Random(20261217)
    if part == "small":
        return HAND_PICKED + [random_sequence(rng, rng.randint(2, 5)) for _ in range(RANDOM_SMALL)]
    return [HAND_PICKED[0], [("switch",)] + HAND_PICKED[0][:2]] + \
        [random_sequence(rng, rng.randint(3, 5)) for _ in range(2)]


def slow_steps(own, planned, active):
    """The steps that take the slow run's pictures (own rings) to the effects the planned rings
    hold: on each picture that differs, 撤消 down to the effects both share, then the missing
    effects kept, one by one."""
    steps = []
    for index in (active, 1 - active):
        have, want = own[index].picture(), planned[index].picture()
        shared = 0
        while shared < min(len(have), len(want)) and have[shared] == want[shared]:
            shared += 1
        if shared == len(have) == len(want):
            continue
        if index != active:
            steps.append(("switch",))
            active = index
        steps += [("undo", "key")] * (len(have) - shared) + [("effect", name, "keep") for name in want[shared:]]
    return steps


# ---- The designer's windows ----

class WindowJumps:
    """The moves of the display's top-level windows while they are mapped, as the X server
    reports them to the root window: a dialog that shows and then jumps elsewhere is seen
    however short the jump (a click given meanwhile lands on what lay under it)."""

    def __init__(self, env):
        self.jumps, self._geometry, self._mapped = [], {}, set()
        self._lock = threading.Lock()
        self._xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def stop(self):
        self._xev.terminate()
        self._xev.wait()

    def _read(self):
        lines = []
        for line in self._xev.stdout:
            if line.strip():
                lines.append(line)
            elif lines:
                self._event(" ".join(lines))
                lines = []

    def _event(self, text):
        kind, windows = text.split(" ", 1)[0], re.findall(r"\bwindow (0x[0-9a-f]+)", text)
        if len(windows) < 2:
            return
        window, box = windows[1], re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", text)
        with self._lock:
            if box:
                new = tuple(int(v) for v in box.groups())
                old = self._geometry.get(window)
                if window in self._mapped and old and old[:2] != new[:2]:
                    self.jumps.append((old, new))
                self._geometry[window] = new
            if kind == "MapNotify":
                self._mapped.add(window)
            elif kind in ("UnmapNotify", "DestroyNotify"):
                self._mapped.discard(window)

    def seen(self):
        with self._lock:
            return len(self.jumps)

    def of_size(self, width, height, since):
        """The jumps, after the first since, of the windows of the size: (x, y, width, height)
        before and after."""
        with self._lock:
            return [j for j in self.jumps[since:] if j[1][2:] == (width, height)]


def busy(des):
    """A window saying the designer works shows: an image job's please-wait window (its hint
    names the ESC key) or a progress window."""
    return any(w.name == "进度" or des.find(w, role="label", pred=lambda n: "ESC" in n.name)
               for w in des.dialogs())


def effect_dialog(des):
    return next((w for w in des.dialogs() if w.name in {dialog_of(e)[0] for e in EFFECTS}), None)


def settle(des):
    """Waits until no effect dialog or work window shows and the view stays as it is."""
    des.wait(lambda: not busy(des) and effect_dialog(des) is None, 120, 0.3)
    settled_shot(des, view_box(des), 30)


def picture_tabs(des):
    return sorted((t for t in des.find(des.frame, role="page tab", showing=False, skip=("menu bar",))
                   if t.name.rstrip("*") in ("one.png", "two.png")), key=lambda t: t.name)


def buttons_from_top(des, name):
    """The showing buttons of the name, from the top: the tool bar's 撤消 and 恢复 come before
    the adjustment page's buttons of the same names."""
    return sorted((b for b in des.buttons() if b.name == name and showing(b)),
                  key=lambda b: b.queryComponent().getExtents(0).y)


def tool_bar_button(des, name):
    found = buttons_from_top(des, name)
    return found[0] if found else None


def page_button(des, name):
    found = buttons_from_top(des, name)
    return found[-1] if len(found) > 1 else None


def press(des, keys, slow):
    """The keys to the main window. Quickly: at once when the window is the active one already
    (as after a click into it), else after it has taken the focus."""
    if slow or not des.frame.getState().contains(pyatspi.STATE_ACTIVE):
        des.key(keys)
    else:
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=des.env)


def click(des, node, slow):
    """A click at the node's centre; quickly, the next step comes at once."""
    x, y = centre(node)
    if slow:
        des.click_at(x, y)
    else:
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=des.env)


def do_step(des, res, step, slow, jumps):
    what = " ".join(step)
    if step[0] == "effect":
        name, end = step[1], step[2]
        title, keep, cancel = dialog_of(name)
        button = des.wait(lambda: adjust_button(des, name), 10)
        res.check(button is not None, f"{what}: the page shows {name}")
        jumped_before = jumps.seen()
        click(des, button, slow)
        dialog = des.wait(lambda: next((w for w in des.dialogs() if w.name == title), None), 15)
        res.check(dialog is not None, f"{what}: a click on {name} opens its dialog")
        size = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if slow:
            settled_shot(des, view_box(des), 30)
        if end == "ctrl+z":
            press(des, "ctrl+z", slow)
            res.check(des.wait(lambda: not showing(dialog), 15) is not None,
                      f"{what}: Ctrl+Z in the preview takes {name} back and closes its dialog")
        else:
            found = des.wait(lambda: des.find(dialog, role="push button", name=keep if end == "keep" else cancel), 5)
            res.check(bool(found), f"{what}: the dialog has its buttons")
            click(des, found[0], slow)
            # The dialog lies over the page's buttons: a quick person clicks the next one once
            # the dialog has gone from the screen, not into a dialog still shown there.
            res.check(des.wait(lambda: not showing(dialog), 30) is not None, f"{what}: the dialog closes")
        # An effect dialog shows at its place over the resource pane and stays there.
        moved = jumps.of_size(size.width, size.height, jumped_before)
        res.check(not moved, f"{what}: the dialog stays where it showed: {moved}")
    elif step[0] in ("undo", "redo"):
        if step[1] == "key":
            press(des, "ctrl+z" if step[0] == "undo" else "ctrl+y", slow)
        else:
            button = des.wait(lambda: page_button(des, "撤消" if step[0] == "undo" else "恢复"), 10)
            res.check(button is not None, f"{what}: the page shows the button")
            click(des, button, slow)
    elif step[0] == "switch":
        tabs = picture_tabs(des)
        other = next((t for t in tabs if not t.getState().contains(pyatspi.STATE_SELECTED)), None)
        res.check(other is not None, f"{what}: the other picture's tab: {[t.name for t in tabs]}")
        click(des, other, slow)
    if slow:
        settle(des)


def active_index(des):
    tabs = picture_tabs(des)
    for t in tabs:
        if t.getState().contains(pyatspi.STATE_SELECTED):
            return 0 if t.name.startswith("one") else 1
    return None


def show_picture(des, res, index):
    if active_index(des) == index:
        return
    tab = next(t for t in picture_tabs(des) if t.name.startswith(("one", "two")[index]))
    des.click_at(*centre(tab))
    res.check(des.wait(lambda: active_index(des) == index, 10) is not None, "a click on a tab shows its picture")
    settled_shot(des, view_box(des), 30)


def picture_box(shot, box):
    """The picture's place in the view: the box of the pixels other than the view's ground."""
    x0, y0, x1, y1 = box
    ground = shot.pixel(x0 + 2, y1 - 3)
    xs, ys = [], []
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            if shot.pixel(x, y) != ground:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def view_pixels(shot, box):
    x0, y0, x1, y1 = box
    return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1))


def look(des, res, index, box):
    """What the person sees of the picture: its tab's "*", the tool bar's 撤消 and 恢复, and the view."""
    show_picture(des, res, index)
    shot = settled_shot(des, box, 30)
    tab = next(t for t in picture_tabs(des) if t.name.startswith(("one", "two")[index]))
    undo, redo = tool_bar_button(des, "撤消"), tool_bar_button(des, "恢复")
    return {"modified": tab.name.endswith("*"), "undo": des.enabled(undo), "redo": des.enabled(redo),
            "pixels": view_pixels(shot, box), "box": picture_box(shot, box)}


def agrees(des, res, index, box, want, reference, opened_box):
    """Looks at the picture until it shows what the model and the slow run say (the tool bar
    takes its state at the designer's next idle time); the last look when it never does."""
    seen = {}

    def matches():
        seen.update(look(des, res, index, box))
        return (all(seen[k] == want[k] for k in ("modified", "undo", "redo")) and seen["box"] == opened_box and
                (reference is None or seen["pixels"] == reference))

    des.wait(matches, 10, 0.5)
    return seen


def run(bin_dir, folder, part, slow, reference):
    """Plays every sequence (slowly, the steps to its outcome), checking after each; returns
    the pixels seen after each (the slow run's are the quick run's reference)."""
    pictures = [os.path.join(folder, n) for n in ("one.png", "two.png")]
    seen_pixels = []

    def steps(des, res):
        jumps = WindowJumps(des.env)
        try:
            played(des, res, jumps)
        finally:
            jumps.stop()

    def played(des, res, jumps):
        for p in pictures:
            open_and_wait(des, res, p)
        box = view_box(des)
        for x, y in TAB_POINTS:
            des.click_at(x, y)
            if des.wait(lambda: adjust_button(des, "柔光镜"), 2):
                break
        res.check(des.wait(lambda: adjust_button(des, "柔光镜"), 10) is not None, "the page 调整 shows")
        opened = {i: look(des, res, i, box)["box"] for i in (1, 0)}
        model, planned, active = [Ring(), Ring()], [Ring(), Ring()], active_index(des)
        res.check(active is not None, "one of the pictures is shown")
        planned_active = active
        for n, sequence in enumerate(sequences(part)):
            if slow:
                planned_active = play_model(planned, planned_active, [model_step(s) for s in sequence])
                sequence = slow_steps(model, planned, active)
            print(f"sequence {n} ({'slow' if slow else 'quick'}): {sequence}", flush=True)
            for step in sequence:
                do_step(des, res, step, slow, jumps)
            settle(des)
            active = play_model(model, active, [model_step(s) for s in sequence])
            after = []
            # The picture left active is looked at last, so that the next sequence starts on it.
            for index in (1 - active, active):
                want = model[index].expected()
                ref = reference[n][index] if reference else None
                got = agrees(des, res, index, box, want, ref, opened[index])
                label = f"sequence {n}, picture {index + 1}"
                for key in ("modified", "undo", "redo"):
                    res.check(got[key] == want[key], f"{label}: {key} is {got[key]}, the steps leave {want[key]}")
                res.check(got["box"] == opened[index],
                          f"{label}: the picture shows at the size it opened with: {got['box']} against {opened[index]}")
                if ref is not None:
                    res.check(got["pixels"] == ref, f"{label}: the quick run leaves the pixels the slow run leaves")
                after.append((index, got["pixels"]))
            seen_pixels.append(dict(after))

    status = run_designer(bin_dir, steps)
    return status, seen_pixels


def make_pictures(folder, size):
    for name, colours in (("one.png", "#f0c0a0-#905838"), ("two.png", "#60a0e0-#f0e070")):
        subprocess.run(["convert", "-size", size, f"gradient:{colours}", "-attenuate", "0.4", "+noise", "Uniform",
                        "PNG24:" + os.path.join(folder, name)], check=True)


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 3:
        return quick_run(bin_dir, part, sys.argv[3])
    folder = tempfile.mkdtemp(prefix="tesvan-effect-sequences-")
    try:
        make_pictures(folder, "320x240" if part == "small" else "1200x900")
        status, reference = run(bin_dir, folder, part, True, None)
        if status:
            print("the slow run failed: the quick one is not tried", flush=True)
            return status
        with open(os.path.join(folder, "reference.pickle"), "wb") as f:
            pickle.dump(reference, f)
        # The accessibility registry of a process sees the first display's bus only: the
        # quick run's designer is watched from a process of its own.
        return subprocess.run([sys.executable, os.path.abspath(__file__), bin_dir, part, folder]).returncode
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def quick_run(bin_dir, part, folder):
    with open(os.path.join(folder, "reference.pickle"), "rb") as f:
        reference = pickle.load(f)
    status, _ = run(bin_dir, folder, part, False, reference)
    return status


if __name__ == "__main__":
    sys.exit(main())
