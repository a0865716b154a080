"""The designer on the desktop, with XDG folders of the test's own: after one start the desktop
knows its file types and launchers, a .tvc opened the desktop's way (xdg-open) lands in the
running designer, and the dialogs' shaded buttons are found by their Chinese names and show
their drawn faces."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

from designer_session import (Designer, Display, Results, Shot, activate_menu, centre, designer_processes,  # noqa: E402
                              make_picture, scaled)

FIXTURE = os.path.join(os.path.dirname(__file__), "..", "..", "fixtures", "document", "design-v1.tvc")
TICK = (33, 140, 33)   # the 确定 icon's green


def xdg(des, *args):
    # As on a GNOME desktop: the tools ask GIO, which reads the shared MIME database.
    env = dict(des.env, XDG_CURRENT_DESKTOP="GNOME")
    out = subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=60)
    return out.stdout.strip()


def file_types(des, res, folder):
    data = des.env["XDG_DATA_HOME"]
    res.check(des.wait(lambda: xdg(des, "xdg-mime", "query", "default", "application/x-tesvan-design")
                       == "tesvan.desktop", 30) is not None, "xdg-mime names our entry for .tvc")
    design = os.path.join(folder, "x.tvc")
    shutil.copy(FIXTURE, design)
    def typed(name):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:   # an empty file is "zero size" to the desktop
                f.write(bytes(range(256)))
        return xdg(des, "xdg-mime", "query", "filetype", path)

    for name, kind in (("x.tvc", "application/x-tesvan-design"), ("a.tvt", "application/x-tesvan-template"),
                       ("a.tvk", "application/x-tesvan-frame")):
        res.check(typed(name) == kind, f"{name} is {kind}")
    # No program of ours opens a template file from the desktop, so none is given a type.
    res.check("pupu" not in typed("a.pqt"), f"a .pqt has no type of ours: {typed('a.pqt')}")
    for entry in ("tesvan.desktop", "tesvan-pupu.desktop"):
        path = os.path.join(data, "applications", entry)
        check = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        res.check(check.returncode == 0 and "error" not in check.stdout, f"{entry} is valid: {check.stdout}")
    for icon in ("tesvan", "tesvan-pupu"):
        res.check(os.path.getsize(os.path.join(data, "icons", "hicolor", "scalable", "apps", icon + ".svg")) > 0,
                  f"the {icon} icon is in the hicolor theme")

    launcher = os.path.join(des.env["HOME"], "Desktop", "铺铺.desktop")
    res.check(des.wait(lambda: os.path.exists(launcher), 10) is not None, "the 铺铺 launcher is on the desktop")
    check = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True)
    res.check(check.returncode == 0 and "error" not in check.stdout, f"the launcher is valid: {check.stdout}")
    res.check(os.stat(launcher).st_mode & stat.S_IXUSR, "the launcher is executable")
    exec_line = [l for l in open(launcher, encoding="utf-8") if l.startswith("Exec=")][0]
    program = exec_line[len("Exec="):].strip().strip('"')
    res.check(os.path.isabs(program) and os.access(program, os.X_OK), f"its Exec runs from any folder: {program}")

    # Opened the desktop's way from another folder: the second start hands it to the running one.
    subprocess.Popen(["xdg-open", design], env=dict(des.env, XDG_CURRENT_DESKTOP="GNOME"), cwd="/", stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    res.check(des.wait(lambda: "x.tvc" in des.tabs(), 30) is not None,
              f"xdg-open opens x.tvc in the running designer: {des.tabs()}")


def stop(des):
    """Ends the designer as a session's end does, keeping its folders for the next start."""
    des.process.terminate()
    des.process.wait(scaled(30))


def several_files(bin_dir, display, res, root, folder, des):
    """Pictures chosen together in the file manager: the desktop's launcher (gio launch, as a
    file manager runs it) gives one designer with a tab for each. Starts that race each other,
    one per file, hand their files to the first: one designer, three tabs, the others end."""
    names = ["a.png", "b.jpg", "c.png"]
    pictures = [make_picture(os.path.join(folder, name)) for name in names]
    entry = os.path.join(des.env["XDG_DATA_HOME"], "applications", "tesvan.desktop")
    stop(des)
    for how, starts in (("gio launch", [["gio", "launch", entry] + pictures]),
                        ("three racing starts", [["{program}", p] for p in pictures])):
        des = Designer(bin_dir, display, root=root, starts=starts)
        try:
            tabs = des.wait(lambda: (lambda t: t if all(n in t for n in names) else None)(des.tabs()), 60)
            res.check(tabs is not None and len(des.tabs()) == 3, f"{how}: one designer opens the three files: {des.tabs()}")
            # Every start but the designer's own ends, having handed its file over.
            others = [p for p in des.starts if p.pid != des.process.pid]
            ended = des.wait(lambda: all(p.poll() is not None for p in others), 30)
            res.check(ended and others and all(p.returncode == 0 for p in others),
                      f"{how}: the other starts end well: {[p.returncode for p in others]}")
            live = des.wait(lambda: (lambda p: p if len(p) == 1 else None)(
                designer_processes(bin_dir, display.name)), 30)
            res.check(live is not None, f"{how}: one designer runs: {designer_processes(bin_dir, display.name)}")
        finally:
            if how == "gio launch":
                stop(des)
    return des


def shaded_buttons(des, res):
    activate_menu(des, "帮助(H)", "关于 Tesvan...")
    dialog = des.wait(lambda: [d for d in des.dialogs() if d.name.startswith("关于")], 10)
    res.check(dialog, "the about box opens")
    if not dialog:
        return
    ok = des.wait(lambda: [b for b in des.find(dialog[0], role="push button") if b.name == "确定"], 5)
    res.check(ok, "AT-SPI finds the about box's 确定")
    if not ok:
        return
    x, y, w, h = ok[0].queryComponent().getExtents(0)
    shot = Shot(des)
    tick = any(all(abs(shot.pixel(px, py)[k] - TICK[k]) < 40 for k in range(3))
               for px in range(x, x + w) for py in range(y, y + h))
    res.check(tick, "the 确定 face shows its tick")
    des.click_at(*centre(ok[0]))
    res.check(des.wait(lambda: not [d for d in des.dialogs() if d.name.startswith("关于")], 10) is not None,
              "确定 closes the about box")


def main():
    bin_dir = sys.argv[1]
    res = Results()
    display = Display()
    root = tempfile.mkdtemp(prefix="tesvan-desktop-")
    folder = tempfile.mkdtemp(prefix="tesvan-desktop-files-")
    os.makedirs(os.path.join(root, "user", "Desktop"))
    os.makedirs(os.path.join(root, "config", "tesvan"))
    with open(os.path.join(root, "config", "tesvan", "registry.ini"), "w") as f:
        f.write("[HKEY_CURRENT_USER/Software/Tesvan]\nRUNAG=0\n")
    des = None
    try:
        des = Designer(bin_dir, display, root=root)
        shaded_buttons(des, res)
        file_types(des, res, folder)
        des = several_files(bin_dir, display, res, root, folder, des)
    except Exception as e:  # a broken step is a failed check, with what was seen
        res.check(False, f"{type(e).__name__}: {e}")
        if des:
            print(des.stderr_text())
    finally:
        if des:
            des.close()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
    return res.finish()


if __name__ == "__main__":
    sys.exit(main())
