"""Resident size of the designer with many pictures open and after 关闭所有, twice over: a
designer that gives its memory back returns near its starting size each time, and one that
leaks grows from cycle to cycle.

    bench/memory_after_close.sh [BUILD_DIR] [COUNT] [WIDTHxHEIGHT]"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell", "gui"))
import designer_session as ds  # noqa: E402


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def settled_rss(pid):
    """The resident size once it stops moving (the toolkit frees some of it a moment later)."""
    last = None
    for _ in range(20):
        ds.pause(0.5)
        now = resident_mb(pid)
        if last is not None and abs(now - last) < 1:
            return now
        last = now
    return last


def main():
    bin_dir, count, size = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    work = tempfile.mkdtemp(prefix="tesvan-mem-")
    pictures = []
    for i in range(count):
        path = os.path.join(work, f"photo_{i:02d}.jpg")
        subprocess.run(["convert", "-size", size, "plasma:fractal", "-seed", str(i), "-quality", "90", path],
                       check=True)
        pictures.append(path)
    display = ds.Display()
    des = ds.Designer(bin_dir, display)
    try:
        pid = des.process.pid
        start = settled_rss(pid)
        print(f"{'after start':<28} {start:8.1f} MB")
        for cycle in (1, 2):
            for path in pictures:
                # A second start hands the file to the running designer, which opens it as a tab.
                subprocess.run([os.path.join(bin_dir, "Tesvan"), path], env=des.env, timeout=60)
            if not des.wait(lambda: len(des.tabs()) >= count, 120):
                print("not every picture opened:", len(des.tabs()))
                return 1
            opened = settled_rss(pid)
            ds.activate_menu(des, "文件(F)", "关闭所有")
            des.wait(lambda: not des.tabs(), 60)
            closed = settled_rss(pid)
            print(f"{f'{count} open, cycle {cycle}':<28} {opened:8.1f} MB")
            print(f"{f'after 关闭所有, cycle {cycle}':<28} {closed:8.1f} MB  ({closed - start:+.1f} MB against the start)")
    finally:
        des.close()
        display.close()
        subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
