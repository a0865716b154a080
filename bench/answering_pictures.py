"""How long the windows go without answering while pictures arrive, asked again and again from
this process (a screen reader's question the window's own thread answers). No checks: figures.
With BENCH_CPUS set (as "0,1"), the designer runs on those processors alone.

answering_pictures.py BIN_DIR selection FOLDER
    a second start hands the designer every JPEG of FOLDER at once, as a file manager passes a
    selection; the wait ends when each has its tab, no please-wait window shows and the designer
    is quiet. Prints the
    longest wait and the most threads the designer ran.
answering_pictures.py BIN_DIR idle SECONDS
    the same questions put to the designer with nothing to do, for comparison.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell", "gui"))
import pyatspi  # noqa: E402
from designer_session import TITLE, run_designer  # noqa: E402


def threads_of(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Threads:"))
    except (OSError, StopIteration):
        return 0


def frame_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for j in range(app.childCount):
                w = app.getChildAtIndex(j)
                if w is not None and w.name == TITLE:
                    return w
        except Exception:
            pass
    return None


def ping_until(pid, stop):
    """The pinger: asks the designer's main window for its extents again and again until the
    file `stop` exists, then prints the longest stretch between two answers (a question AT-SPI
    gave up on is no answer)."""
    frame = frame_of(pid)
    last = time.time()
    longest = 0.0
    while not os.path.exists(stop):
        try:
            frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            continue
        longest = max(longest, time.time() - last)
        last = time.time()
        time.sleep(0.05)
    print(f"{longest:.2f}", flush=True)


class Pinger:
    """A process of its own that asks the designer while this one watches the windows: a look
    at sixty tabs takes seconds of questions, through which the pinger goes on measuring."""

    def __init__(self, des):
        self.stop = os.path.join(des.root, "stop-pinging")
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "-", "ping", str(des.process.pid),
                                         self.stop], stdout=subprocess.PIPE, text=True)

    def longest(self):
        open(self.stop, "w").close()
        out, _ = self.process.communicate(timeout=120)
        return float(out.strip() or "nan")


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def pin(pid):
    """Puts every thread of the designer on the processors BENCH_CPUS names (as taskset -c)."""
    cpus = os.environ.get("BENCH_CPUS")
    if cpus:
        subprocess.run(["taskset", "-a", "-c", "-p", cpus, str(pid)], stdout=subprocess.DEVNULL, check=True)


def selection(bin_dir, folder):
    photos = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".jpg"))
    names = [os.path.basename(p) for p in photos]

    def steps(des, res):
        pid = des.process.pid
        pin(pid)
        most = [threads_of(pid)]
        before = most[0]

        def ended():
            most[0] = max(most[0], threads_of(pid))
            try:
                tabs = des.tabs()
                return all(n in tabs for n in names) and not des.dialogs()
            except Exception:
                return False

        pinger = Pinger(des)
        if os.environ.get("BENCH_PIDFILE"):   # for a profiler to follow
            with open(os.environ["BENCH_PIDFILE"], "w") as f:
                f.write(str(pid))
        time.sleep(1)
        began = time.time()
        subprocess.Popen([os.path.join(bin_dir, "Tesvan")] + photos, env=des.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The tabs come before their pictures are read: the end is the tabs all there and the
        # designer then quiet (under a twentieth of a processor for a second).
        while not ended() and time.time() - began < 600:
            time.sleep(0.2)
        used = cpu_seconds(pid)
        while time.time() - began < 600:
            time.sleep(1)
            now = cpu_seconds(pid)
            if now - used < 0.05:
                break
            used = now
        took = time.time() - began
        print(f"{len(photos)} photos handed over at once: longest wait for an answer {pinger.longest():.2f} s "
              f"(all open in {took:.1f} s; threads {before} -> at most {most[0]})", flush=True)

    return run_designer(bin_dir, steps)


def idle(bin_dir, seconds):
    """The same questions put to a designer with nothing to do: what the machine's load alone costs."""
    def steps(des, res):
        pin(des.process.pid)
        pinger = Pinger(des)
        time.sleep(seconds)
        print(f"nothing to do for {seconds} s: longest wait for an answer {pinger.longest():.2f} s", flush=True)

    return run_designer(bin_dir, steps)


def main():
    bin_dir, part = sys.argv[1], sys.argv[2]
    if part == "ping":
        return ping_until(int(sys.argv[3]), sys.argv[4])
    if part == "idle":
        return idle(bin_dir, float(sys.argv[3]))
    if part == "selection":
        return selection(bin_dir, sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
