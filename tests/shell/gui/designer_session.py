"""The picture designer started as a person starts it, on a display of the test's own, and
read and driven as a screen reader does (AT-SPI): its menus, tool bars and dialogs by role and
name, keys through xdotool, pixels read from the X server.

Run under dbus-run-session, with Debian's python3 (where pyatspi lives)."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi
from gi.repository import Gio, GLib

TITLE = "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”"
# How many times slower the programs under test run than the plain build the waits are set for
# (the sanitized build sets it). Every wait on a program goes through the helpers below.
SLOWDOWN = max(1.0, float(os.environ.get("TESVAN_TEST_SLOWDOWN", "1")))


def busyness():
    """The last minute's load per processor (1 when it cannot be read), at most 8: a machine
    busier than its processors can serve runs the program that much slower."""
    try:
        with open("/proc/loadavg") as f:
            load = float(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 1.0
    # The processors this process may run on (a run pinned to some of them gets only those).
    processors = len(os.sched_getaffinity(0)) or os.cpu_count() or 1
    return min(8.0, max(1.0, load / processors))


def scaled(seconds):
    """A time of the plain build, stretched by the slowdown and the machine's load."""
    return seconds * SLOWDOWN * busyness()


# The programs under test that run now (their processes): a key or a click given them ends
# once each has answered.
_RUNNING = []
_A11Y_BUS = []


def _a11y_bus():
    """A connection of our own to the accessibility bus: the questions of answered() go past the
    accessibility library, which takes a program that did not answer in time for gone."""
    if not _A11Y_BUS:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), 0, 5000, None).unpack()[0]
        _A11Y_BUS.append(Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None))
    return _A11Y_BUS[0]


def _bus_call(name, method, arguments=None, timeout_ms=5000):
    return _a11y_bus().call_sync(name, "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments, None, 0,
                                 timeout_ms, None).unpack()


def _bus_name_of(pid):
    """The accessibility bus connection of the process (None when it has none)."""
    for name in _bus_call("org.freedesktop.DBus", "ListNames")[0]:
        if name.startswith(":"):
            try:
                if _bus_call("org.freedesktop.DBus", "GetConnectionUnixProcessID",
                             GLib.Variant("(s)", (name,)))[0] == pid:
                    return name
            except GLib.Error:
                pass
    return None


def answered(rounds=2):
    """Returns once every running program under test has answered `rounds` pings in a row over
    the accessibility bus. Its main loop answers between events and handles at least one
    waiting X event per turn, so what it had been sent before (a key, a click: each a few
    events) has been handled by then, however slow the machine. A program whose accessibility
    is held (a dialog that an accessible action opened runs inside that action) is given up on
    after a while."""
    for program in list(_RUNNING):
        for _ in range(rounds):
            if program["process"].poll() is not None:
                break
            try:
                if program["name"] is None:
                    program["name"] = _bus_name_of(program["pid"])
                if program["name"] is None:
                    break
                _a11y_bus().call_sync(program["name"], "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer",
                                      "Ping", None, None, 0, int(scaled(2) * 1000), None)
            except GLib.Error:
                break


def pause(seconds):
    """Lets the program under test settle for what takes it `seconds` in the plain build, and
    then until it has handled what it was given. The time alone is not stretched by the
    machine's load: a loaded machine is waited for through the program's answers, and a pause
    that grew with the load multiplied the suite's time on a busy machine."""
    time.sleep(seconds * SLOWDOWN)
    answered()


def settle_input():
    """Waits until the programs under test have handled the input just given (a key or a click,
    with the focus and pointer moves around it): a moment, then as many turns of their main
    loops as those events take."""
    time.sleep(0.05)
    answered(rounds=8)


def deadline(seconds):
    """The moment a wait of `seconds` (of the plain build) ends."""
    return time.time() + scaled(seconds)


def holds(predicate):
    """What the predicate gives; one that raises (it touched a window the program has just
    taken away) gives None: not yet."""
    try:
        return predicate()
    except Exception:
        return None


def wait_for(predicate, timeout=10, step=0.1):
    """Polls the predicate until it gives something true (returned) or the scaled timeout
    passes (None). A predicate that raises counts as not yet."""
    end = deadline(timeout)
    while True:
        value = holds(predicate)
        if value:
            return value
        if time.time() >= end:
            return None
        time.sleep(step)


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def sanitizer_report(text):
    """The sanitized program's report of memory errors, undefined behaviour or leaks in its
    error output, or None."""
    for mark in SANITIZER_MARKS:
        if mark in text:
            return text[max(0, text.index(mark) - 200):][:6000]
    return None


# The window manager the suite's second runs start beside the bare server (openbox for the
# DesignerGui.*-wm tests); none when unset.
WINDOW_MANAGER = os.environ.get("TESVAN_TEST_WINDOW_MANAGER", "")


def window_manager_up(env):
    """Whether a window manager runs on the display: it names its check window on the root."""
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                         env=env).stdout
    return "window id" in out


class Display:
    """An Xvfb of the test's own, with the AT-SPI bus of the session, and the window manager
    asked for (by default the suite's, WINDOW_MANAGER), up before any program starts."""

    def __init__(self, width=1600, height=1000, window_manager=None):
        read, write = os.pipe()
        # -noreset: the server must not reset when its last client leaves (the bus launcher
        # leaves after setting its root property), or a program starting then finds no display.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.name
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window_manager = None
        name = WINDOW_MANAGER if window_manager is None else window_manager
        if name:
            env = dict(os.environ, DISPLAY=self.name)
            self.window_manager = subprocess.Popen([name], env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL)
            if wait_for(lambda: window_manager_up(env), 15) is None:
                self.close()
                raise RuntimeError(f"the window manager {name} did not start")
        # The programs find the accessibility bus through the root window's property.
        wait_for(self.bus_up, 10)

    def bus_up(self):
        out = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=self.name)).stdout
        return out.startswith("AT_SPI_BUS(STRING) =")

    def close(self):
        for p in (self.window_manager, self.bus, self.xvfb):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


class FoundProcess:
    """A designer that another program started (the desktop's launcher, or a start that
    handed over to it), followed by its process id as Popen follows its own children."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return 0
        return 0 if state in ("Z", "X") else None

    def terminate(self):
        try:
            os.kill(self.pid, 15)
        except OSError:
            pass

    def kill(self):
        try:
            os.kill(self.pid, 9)
        except OSError:
            pass

    def wait(self, timeout=None):
        end = None if timeout is None else time.time() + timeout
        while self.poll() is None:
            if end is not None and time.time() > end:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.1)
        return 0


def designer_processes(bin_dir, display_name):
    """The live designer processes of the build on the display, by process id."""
    program = os.path.realpath(os.path.join(bin_dir, "Tesvan"))
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != program:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("DISPLAY=" + display_name).encode() in env and FoundProcess(int(entry)).poll() is None:
            found.append(int(entry))
    return sorted(found)


class Designer:
    """The program Tesvan of the build, with a data and config folder of its own."""

    def __init__(self, bin_dir, display, argument=None, site_host="127.0.0.1:9", wizard=False, root=None,
                 starts=None):
        """`starts`, when given, are command lines (each a list, {program} standing for the
        designer) run together in place of one start; the designer that then shows is followed,
        and `self.starts` keeps their processes."""
        # A root given is a second start of the same user.
        self.root = root or tempfile.mkdtemp(prefix="tesvan-gui-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(os.path.join(self.root, "user"), exist_ok=True)
        os.makedirs(os.path.join(self.root, "config"), exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": display.name, "GDK_BACKEND": "x11", "GTK_MODULES": "gail:atk-bridge",
                         "HOME": os.path.join(self.root, "user"), "TESVAN_HOME": self.home,
                         "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
                         "XDG_DATA_HOME": os.path.join(self.root, "user", ".local", "share"),
                         "XDG_RUNTIME_DIR": self.root, "NO_PROXY": "*", "LANG": "C.UTF-8"})
        self.env.pop("NO_AT_BRIDGE", None)
        # The site probe must fail at once: no site answers here.
        with open(os.path.join(self.root, "config", "site.ini"), "w"):
            pass
        os.makedirs(os.path.join(self.root, "config", "tesvan"), exist_ok=True)
        with open(os.path.join(self.root, "config", "tesvan", "site.ini"), "w") as f:
            f.write(f"WebHost={site_host}\nImageHost={site_host}\n")
        # No start wizard unless asked for.
        os.makedirs(os.path.join(self.root, "config", "tesvan"), exist_ok=True)
        if not wizard and root is None:
            with open(os.path.join(self.root, "config", "tesvan", "registry.ini"), "w") as f:
                f.write("[HKEY_CURRENT_USER/Software/Tesvan]\nRUNAG=0\n")
        # A list is the whole command line after the program (the template editor's hand-over).
        words = argument if isinstance(argument, list) else [argument] if argument else []
        args = [os.path.join(bin_dir, "Tesvan")] + words
        self.stderr = open(os.path.join(self.root, "stderr.txt"), "w")
        self.starts = []
        if starts:
            program = os.path.join(bin_dir, "Tesvan")
            self.starts = [subprocess.Popen([w.replace("{program}", program) for w in words], env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=self.stderr) for words in starts]
            if not wait_for(lambda: designer_processes(bin_dir, display.name), 30):
                raise RuntimeError("no designer started: " + self.stderr_text())
            # Until the window shows, whichever designer lives; then the window's own.
            self.process = FoundProcess(designer_processes(bin_dir, display.name)[0])
            self.process.poll = lambda: None if designer_processes(bin_dir, display.name) else 0
        else:
            self.process = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.app = None
        self.frame = None
        self.wait_for_frame()
        if starts:
            self.process = FoundProcess(self.app.get_process_id())

    def wait_for_frame(self, timeout=30):
        end = deadline(timeout)
        while time.time() < end:
            if self.process.poll() is not None:
                raise RuntimeError("the designer ended: " + self.stderr_text())
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None:
                    continue
                for j in range(app.childCount):
                    w = app.getChildAtIndex(j)
                    if w is not None and w.name == TITLE and w.getState().contains(pyatspi.STATE_SHOWING):
                        self.app, self.frame = app, w
                        _RUNNING.append({"frame": w, "process": self.process, "pid": app.get_process_id(),
                                         "name": None})
                        pause(1.0)
                        return
            time.sleep(0.3)
        raise RuntimeError("the designer's window did not appear: " + self.stderr_text())

    def stderr_text(self):
        self.stderr.flush()
        with open(os.path.join(self.root, "stderr.txt")) as f:
            return f.read()

    def close(self, timeout=15):
        _RUNNING[:] = [r for r in _RUNNING if r["frame"] is not self.frame]
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(scaled(timeout))
            except subprocess.TimeoutExpired:
                self.process.kill()
        text = self.stderr_text()
        self.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)
        # A sanitized designer reports memory errors, undefined behaviour and leaks on its
        # error output and goes on or ends: either way the test fails with the report.
        report = sanitizer_report(text)
        if report:
            raise RuntimeError("the designer's sanitizer report:\n" + report)

    # ---- The window tree ----

    def windows(self):
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def find(self, root, role=None, name=None, pred=None, showing=False, skip=()):
        """The nodes under root (root included) of the role and name that pass pred; the
        subtrees of the roles in skip are not walked."""
        out = []

        def walk(node, depth):
            if node is None or depth > 40:
                return
            try:
                r = node.getRoleName()
                n = node.name
            except Exception:
                return
            if (role is None or r == role) and (name is None or n == name) and (pred is None or pred(node)):
                if not showing or node.getState().contains(pyatspi.STATE_SHOWING):
                    out.append(node)
            if r in skip:
                return
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)

        walk(root, 0)
        return out

    def menu_bar(self):
        # A menu bar's own subtree (the menus, half of the frame's nodes) holds no other bar.
        bars = self.find(self.frame, role="menu bar", showing=True, skip=("menu bar",))
        return bars[0] if bars else None

    def menu_items(self):
        """(path, item) of every item of the shown menu bar, sub-menus walked."""
        out = []

        def walk(menu, path):
            for i in range(menu.childCount):
                item = menu.getChildAtIndex(i)
                role = item.getRoleName()
                if role == "menu":
                    walk(item, path + [item.name])
                elif role in ("menu item", "check menu item", "radio menu item"):
                    out.append((path + [item.name], item))

        bar = self.menu_bar()
        if bar is not None:
            walk(bar, [])
        return out

    def menu_item(self, *path):
        for p, item in self.menu_items():
            if p == list(path):
                return item
        raise KeyError("/".join(path))

    def buttons(self):
        # The menus (half of the frame's nodes) hold no buttons.
        return self.find(self.frame, pred=lambda n: n.getRoleName() in ("push button", "toggle button"),
                         skip=("menu bar",))

    def button(self, name, timeout=10):
        """The frame's button of that name, once it is there."""
        found = self.wait(lambda: [b for b in self.buttons() if b.name == name], timeout)
        if not found:
            raise KeyError(name)
        return found[0]

    @staticmethod
    def enabled(node):
        s = node.getState()
        return s.contains(pyatspi.STATE_SENSITIVE) and s.contains(pyatspi.STATE_ENABLED)

    @staticmethod
    def checked(node):
        s = node.getState()
        return s.contains(pyatspi.STATE_CHECKED) or s.contains(pyatspi.STATE_PRESSED)

    @staticmethod
    def click(node):
        node.queryAction().doAction(0)

    def tabs(self):
        """The names of the document tabs."""
        return [t.name for t in self.find(self.frame, role="page tab", showing=False, skip=("menu bar",))
                if t.name not in ("素材", "调整", "制套版", "浏览图片")]

    def dialogs(self):
        """Shown top-level windows other than the main frame."""
        out = []
        for w in self.windows():
            try:
                if w is not None and w.name != TITLE and w.getState().contains(pyatspi.STATE_SHOWING):
                    out.append(w)
            except Exception:
                pass
        return out

    def wait(self, predicate, timeout=10, step=0.1):
        return wait_for(predicate, timeout, step)

    # ---- Keys, pixels ----

    def frame_xid(self):
        frame = shown_window_titled(self.env, "绘绘")
        if frame:
            return frame
        out = window_ids(self.env)
        return out[0] if out else None

    def focus_view(self):
        """Gives the frame the focus (there is no window manager) and clicks into the picture."""
        wid = self.frame_xid()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env)
        return wid

    def key(self, *keys):
        wid = self.frame_xid()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env)
        # The toolkit takes the focus a moment after the window got it: wait until the frame
        # says it is the active window.
        self.wait(lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE), 3, 0.05)
        settle_input()
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), env=self.env)
        settle_input()

    def key_until(self, keys, effect, timeout=4):
        """Presses the keys and waits for their effect; a press lost while the toolkit settles
        its focus (there is no window manager here) is repeated once."""
        for _ in range(2):
            self.key(*keys)
            if self.wait(effect, timeout) is not None:
                return True
        return False

    def click_at(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=self.env)
        settle_input()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path


def desktop_opener_stand_in(folder):
    """The desktop's opener (xdg-open) is outside the program: a stand-in, first on the PATH
    of the programs started after this, notes each address or file it is given, a line each,
    in the file returned."""
    viewer = os.path.join(folder, "viewer")
    os.makedirs(viewer)
    shown_file = os.path.join(folder, "shown.txt")
    with open(os.path.join(viewer, "xdg-open"), "w") as f:
        f.write(f"#!/bin/sh\necho \"$1\" >> '{shown_file}'\n")
    os.chmod(os.path.join(viewer, "xdg-open"), 0o755)
    os.environ["PATH"] = viewer + ":" + os.environ["PATH"]
    return shown_file


def make_picture(path, spec="xc:#d02020", size="200x150"):
    subprocess.run(["convert", "-size", size, spec, path], check=True)
    return path


class StepFailed(BaseException):
    """A failed check. It ends the test at once with its reason: the steps after it would only
    wait out their limits on windows that the failure kept from coming. A BaseException, so
    that a step's own `except Exception` (a broken step counted as a failure) lets it through."""


def _end_at_failed_step(kind, value, tb):
    if issubclass(kind, StepFailed):
        print(f"1 failed: the test ended at its first failed check ({value})", flush=True)
        return
    sys.__excepthook__(kind, value, tb)


# A script that keeps its own Results ends, at a failed check, with that line and status 1.
sys.excepthook = _end_at_failed_step


class Results:
    """Counts checks and prints the closing line ctest shows. A failed check ends the test."""

    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, ok, what):
        if ok:
            self.passed += 1
            return
        self.failed.append(what)
        print("FAILED:", what, flush=True)
        raise StepFailed(what)

    def finish(self):
        print(f"{self.passed} passed, {len(self.failed)} failed")
        return 1 if self.failed else 0


def where_broken(error):
    """The last lines of the tests' own code the error passed through: an AT-SPI error names
    no place of its own."""
    frames = traceback.extract_tb(error.__traceback__)
    frames = [f for f in frames if "/tests/" in f.filename] or frames
    return "".join(f"  at {os.path.basename(f.filename)}:{f.lineno} {f.line}\n" for f in frames[-3:])


def run_scenario(scenarios, prefix):
    """Runs the scenario named on the command line (BIN_DIR CASE) on a display of its own, with a
    work folder that goes afterwards; a window that never came is a failed check, not a crash."""
    bin_dir, case = sys.argv[1], sys.argv[2]
    res = Results()
    display = Display()
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        scenarios[case](bin_dir, display, work, res)
    except Exception as e:
        res.check(False, f"{case}: {type(e).__name__}: {e}\n{where_broken(e)}")
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return res.finish()


def run_designer(bin_dir, steps, argument=None, helper=None):
    """Starts the designer (on the file argument, if given) on a display of its own, runs
    steps(des, res) and returns the exit status of the checks. A step that breaks is a failed
    check, with what the designer printed; the first failed check ends the steps. helper(), if
    given, starts a program once the display is up; it is ended (terminate()) after the designer
    and before the display."""
    res = Results()
    display = Display()
    beside = helper() if helper else None
    des = None
    try:
        des = Designer(bin_dir, display, argument)
        steps(des, res)
    except StepFailed:
        if des:
            print(des.stderr_text())
    except Exception as e:  # a broken step is a failed check, with what was seen and where
        try:
            res.check(False, f"{type(e).__name__}: {e}\n{where_broken(e)}")
        except StepFailed:
            pass
        if des:
            print(des.stderr_text())
    finally:
        # A sanitizer report raises from close(): the helper and the display end all the same,
        # or they would hold the test's run open after it.
        try:
            if des:
                des.close()
        finally:
            if beside is not None:
                beside.terminate()
            display.close()
    return res.finish()


def search_windows(env, *criteria):
    """The X windows xdotool finds by the criteria. xdotool gives up on the whole search when a
    window is destroyed while it looks (an X error, no list): a window closing at that moment
    would otherwise make every window of the program seem gone, so such a search is repeated."""
    for _ in range(20):
        found = subprocess.run(["xdotool", "search"] + list(criteria), capture_output=True, text=True, env=env)
        if "X Error" not in found.stderr:
            break
    return found.stdout.split()


def window_ids(env):
    return search_windows(env, "--onlyvisible", "--class", "Tesvan")


def shown_window_titled(env, text):
    """The first shown window of the program whose title holds the text, if any."""
    for wid in window_ids(env):
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True,
                              env=env).stdout
        if text in name:
            return wid
    return None


def focused_entry(des):
    """The text entry that has the keyboard focus in a shown dialog, if any."""
    for d in des.dialogs():
        found = des.find(d, pred=lambda n: n.getRoleName() == "text" and
                         n.getState().contains(pyatspi.STATE_FOCUSED))
        if found:
            return found[0]
    return None


def mend_typed_text(des, text):
    """xdotool types characters outside the keyboard map (Chinese) by remapping a key for each,
    and a loaded display sometimes reads the map late and takes another character: when the
    focused entry does not hold what was typed, the text is put there through its own editing
    interface, as an input method would."""
    entry = wait_for(lambda: focused_entry(des), 2)
    if entry is None:
        return
    try:
        t = entry.queryText()
        if t.getText(0, t.characterCount) != text:
            entry.queryEditableText().setTextContents(text)
    except Exception:
        pass


def entry_text(entry):
    t = entry.queryText()
    return t.getText(0, t.characterCount)


def set_focused_text(des, text):
    """Puts the text into the focused entry of a shown dialog whole, through the entry's own
    editing interface, and waits until the entry holds it. Typed key by key, a path raced the
    file chooser's completion of each folder name, which put the rest after a completed name.
    False when no entry has the focus."""
    entry = wait_for(lambda: focused_entry(des), 5)
    if entry is None:
        return False

    def holds():
        if entry_text(entry) == text:
            return True
        entry.queryEditableText().setTextContents(text)
        pause(0.2)  # what the entry's completion adds comes now, or not at all
        return entry_text(entry) == text

    return wait_for(holds, 10, 0.2) is not None


def put_text(des, text):
    """Puts the text into the focused entry whole; typed, where no entry has the focus."""
    if not set_focused_text(des, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=des.env)
        mend_typed_text(des, text)


def focus_dialog_and_type(des, text, enter=True, title=None):
    """Focuses the shown window of the title (else the newest one other than the main frame)
    and puts the text into its focused entry (a file chooser's location, opened by Ctrl+L)."""
    main = des.frame_xid()

    def others():
        return [w for w in window_ids(des.env) if w != main]

    def named():
        return [w for w in others() if title in subprocess.run(["xprop", "-id", w, "_NET_WM_NAME"], capture_output=True,
                                                               text=True, env=des.env).stdout]

    # The dialog's window takes the keys once it is on the screen.
    if not des.wait(others, 10):
        return False
    target = ((des.wait(named, 10) if title else None) or others())[-1]
    subprocess.run(["xdotool", "windowfocus", "--sync", target], env=des.env)
    if text:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], env=des.env)
        pause(0.3)
        put_text(des, text)
    if enter:
        pause(0.3)
        subprocess.run(["xdotool", "key", "Return"], env=des.env)
    return True


def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def on_screen(node):
    """Whether the node has been given its place on the screen (a menu just shown may tell
    its items before it places them)."""
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x >= 0 and e.y >= 0 and e.width > 0 and e.height > 0
    except Exception:
        return False


def open_menu_by_key(des, title):
    """Opens the menu bar's menu through its title's key (Alt and the letter in brackets), as a
    person does when another window lies over the menu bar: the menu shows above every window."""
    letter = title[title.index("(") + 1].lower()
    des.key("alt+" + letter)


class _MenuGone(Exception):
    """A menu's item went away while it was being read, before it was clicked."""


def activate_menu(des, *path, by_key=False):
    """Chooses a menu item with the mouse as a person does: the menu's title (or its key, when
    another window lies over the menu bar), the sub-menus, the item. Returns whether the item
    was enabled when it was clicked. An item that no longer exists when it is read, before the
    click, is chosen again from the menu's title, as a person whose menu closed would."""
    for attempt in range(3):
        try:
            return _activate_menu_once(des, path, by_key)
        except _MenuGone:
            subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"], env=des.env)
            des.wait(lambda: des.menu_bar() is not None, 10)
    return _activate_menu_once(des, path, by_key)


def _read_item(read):
    """Reads an open menu's item; an item that no longer exists is a menu gone."""
    try:
        return read()
    except Exception as e:
        if "does not exist" in str(e):
            raise _MenuGone() from e
        raise


def _activate_menu_once(des, path, by_key):
    bar = des.wait(des.menu_bar, 10)

    def title():
        found = [bar.getChildAtIndex(i) for i in range(bar.childCount) if bar.getChildAtIndex(i).name == path[0]]
        return found[0] if found and on_screen(found[0]) else None

    node = des.wait(title, 5) if bar is not None else None
    if node is None:
        raise KeyError("/".join(path))
    if by_key:
        open_menu_by_key(des, path[0])
    else:
        des.click_at(*_read_item(lambda: centre(node)))
    for depth, name in enumerate(path[1:]):
        parent = node
        # A name may be (name, n): the n-th item of that name (menus may repeat a text).
        name, nth = name if isinstance(name, tuple) else (name, 0)

        def shown_item():
            found = [parent.getChildAtIndex(i) for i in range(parent.childCount)
                     if parent.getChildAtIndex(i).name == name and showing(parent.getChildAtIndex(i))]
            return found[nth] if len(found) > nth and on_screen(found[nth]) else None

        node = des.wait(shown_item, 10)
        if node is None and depth == 0:
            # The click on the title came while the program was busy and was lost: once more.
            if by_key:
                open_menu_by_key(des, path[0])
            else:
                des.click_at(*centre(parent))
            node = des.wait(shown_item, 10)
        if node is None:
            subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"], env=des.env)
            raise KeyError("/".join(path))
        if _read_item(node.getRoleName) == "menu":
            # A sub-menu opens when the pointer rests on its title.
            x, y = _read_item(lambda: centre(node))
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=des.env)
            pause(0.4)
    enabled = _read_item(lambda: des.enabled(node))
    des.click_at(*_read_item(lambda: centre(node)))
    if not enabled:
        subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"], env=des.env)
        des.wait(lambda: not showing(node), 5)
    return enabled


def press_button(des, name):
    button = des.button(name)
    enabled = des.enabled(button)
    des.click_at(*centre(button))
    return enabled


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_xlib = None


def _libx11():
    global _xlib
    if _xlib is None:
        _xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        _xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _xlib.XDisplayWidth.argtypes = _xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        _xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _xlib.XFree.argtypes = [ctypes.c_void_p]
    return _xlib


def _x_grab(name):
    """The root window's pixels through a connection of its own (a display a test ended could
    come back under the same name), or None when the server's format is not 32-bit RGB."""
    xlib = _libx11()
    display = xlib.XOpenDisplay(name.encode())
    if not display:
        return None
    try:
        width, height = xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)
        image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        try:
            x = image.contents
            if x.bits_per_pixel != 32 or x.red_mask != 0xFF0000 or x.blue_mask != 0xFF:
                return None
            stride = x.bytes_per_line
            raw = ctypes.string_at(x.data, stride * height)
        finally:
            xlib.XFree(image.contents.data)
            xlib.XFree(image)
    finally:
        xlib.XCloseDisplay(display)
    if stride != width * 4:
        raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return width, height, bytes(rgb)


def grab_screen(env=None):
    """The whole screen as (width, height, RGB bytes row by row). Read from the X server in this
    process: a screenshot program per look cost more of the processor than the program under
    test, and the scripts look often while they wait."""
    name = (env or os.environ).get("DISPLAY", "")
    grabbed = _x_grab(name) if name else None
    if grabbed:
        return grabbed
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, env=env).stdout
    parts = data.split(b"\n", 3)   # P6, "w h", max, pixels
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


class Shot:
    """The screen's pixels."""

    def __init__(self, des):
        self.width, self.height, self.rgb = grab_screen(des.env)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def find(self, colour, tolerance=40, step=4):
        """The bounding box (x0, y0, x1, y1) of pixels near the colour, sampled every step."""
        box = None
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                i = row + x * 3
                if all(abs(self.rgb[i + k] - colour[k]) <= tolerance for k in range(3)):
                    if box is None:
                        box = [x, y, x, y]
                    else:
                        box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        return box


def view_box(des):
    """The document's view: the area under the tab strip, right of the resource pane."""
    panes = [n for n in des.find(des.frame, role="scroll pane") if n.getState().contains(pyatspi.STATE_SHOWING)]
    best = None
    for p in panes:
        e = p.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if best is None or e.width * e.height > best[2] * best[3]:
            best = (e.x, e.y, e.width, e.height)
    if best is None:
        return (400, 150, 1500, 900)
    return (best[0], best[1], best[0] + best[2], best[1] + best[3])


def settled_shot(des, box=None, timeout=10, step=0.3):
    """The screen once two looks a step apart agree inside the box (x0, y0, x1, y1; the whole
    screen by default): the program has painted what it had to (a picture just opened, a dialog
    just closed). The last look when it never settles."""
    last = [None, None]

    def pixels(shot):
        if box is None:
            return shot.rgb
        x0, y0, x1, y1 = box
        return b"".join(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3] for y in range(y0, y1))

    def same():
        shot = Shot(des)
        seen = pixels(shot)
        agree = last[1] is not None and last[1] == seen
        last[0], last[1] = shot, seen
        return shot if agree else None

    return wait_for(same, timeout, step) or last[0]


def escape_dialog(des, timeout=10):
    """Closes the newest window other than the main frame with Esc; true when it went."""
    main = des.frame_xid()
    others = [w for w in window_ids(des.env) if w != main]
    if not others:
        return False
    subprocess.run(["xdotool", "windowfocus", "--sync", others[-1], "key", "Escape"], env=des.env)
    return des.wait(lambda: others[-1] not in window_ids(des.env), timeout) is not None


def save_prompt(des):
    """The question whether to save a modified picture (the toolkit's own, in Chinese), when it
    shows: the window with the buttons 否 and 取消."""
    for dialog in des.dialogs():
        names = [b.name for b in des.find(dialog, role="push button")]
        if any(n.startswith("否") for n in names) and any(n.startswith("取消") for n in names):
            return dialog
    return None


def answer_prompt(des, dialog, answer):
    """Presses the prompt's button whose name starts with the answer (是, 否 or 取消)."""
    button = [b for b in des.find(dialog, role="push button") if b.name.startswith(answer)]
    des.click_at(*centre(button[0]))


def close_all(des, answer="否", timeout=15, through_action=False):
    """文件 › 关闭所有, every save prompt answered; true once no tab is left. Through the item's
    own action when a window lies over the menu bar."""
    if through_action:
        des.click(des.menu_item("文件(F)", "关闭所有"))
    else:
        activate_menu(des, "文件(F)", "关闭所有")
    end = deadline(timeout)
    while time.time() < end:
        if not des.tabs():
            return True
        prompt = save_prompt(des)
        if prompt is not None:
            answer_prompt(des, prompt, answer)
            des.wait(lambda: not showing(prompt), 5)
        time.sleep(0.2)
    return not des.tabs()


def quit_designer(des, res, asks=None):
    """Chooses 退出; a modified picture's save prompt (the toolkit's own, in Chinese) is
    answered "否". The prompt must come when `asks` is true and must not when it is false; by
    default it is expected exactly when a tab is marked "*" (work not saved)."""
    if asks is None:
        asks = any(t.endswith("*") for t in des.tabs())
    asked = False
    activate_menu(des, "文件(F)", "退出(X)")
    end = deadline(20)
    while time.time() < end and des.process.poll() is None:
        for dialog in des.dialogs():
            buttons = des.find(dialog, role="push button")
            names = [b.name for b in buttons]
            no = [b for b in buttons if b.name.startswith("否")]
            english = [n for n in names if n.replace("_", "") in ("No", "Yes", "Cancel")]
            # Tool windows that stay open (the GIF maker's strip, say) are not prompts.
            if not no and not english:
                continue
            res.check(bool(no), f"the save prompt speaks Chinese: {names}")
            asked = True
            if no:
                des.click_at(*centre(no[0]))
            else:
                escape_dialog(des)
        time.sleep(0.3)
    res.check(des.process.poll() is not None, "exit ends the program")
    res.check(asked == asks, "exit asks about the unsaved work" if asks else "exit asks nothing: no work is unsaved")


def send_client_message(env, wid, message_type, data, to_root=False):
    """Sends a 32-bit ClientMessage about the window, as a window manager or a pager does: to
    the window itself, or to the root for the window manager to act on."""
    import ctypes

    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        return False
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)  # noqa: E731
    event = ClientMessage()
    event.type = 33   # ClientMessage
    event.window = int(wid)
    event.message_type = atom(message_type)
    event.format = 32
    for i, value in enumerate(data):
        event.data[i] = atom(value) if isinstance(value, str) else value
    if to_root:
        # SubstructureRedirectMask | SubstructureNotifyMask: what the window manager listens to.
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    else:
        x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return True


def close_box(env, wid):
    """Asks the window to close as a window manager's close box does: a WM_DELETE_WINDOW
    message of the WM_PROTOCOLS kind (there may be no window manager here to send it)."""
    return send_client_message(env, wid, "WM_PROTOCOLS", ["WM_DELETE_WINDOW", 0])   # 0: CurrentTime


def maximized(env, wid):
    out = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], capture_output=True, text=True, env=env).stdout
    return "_NET_WM_STATE_MAXIMIZED" in out


def resize_window(env, wid, width, height):
    """Gives the window the size as a person does: under a window manager a maximized window is
    first restored (its manager holds it at the screen's size) and moved to the top left."""
    if window_manager_up(env) and maximized(env, wid):
        # _NET_WM_STATE: 0 removes the states; 1 says a program asks.
        send_client_message(env, wid, "_NET_WM_STATE",
                            [0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1], to_root=True)
        wait_for(lambda: not maximized(env, wid), 10)
        subprocess.run(["xdotool", "windowmove", str(wid), "0", "0"], env=env)
    subprocess.run(["xdotool", "windowsize", str(wid), str(width), str(height)], env=env)
