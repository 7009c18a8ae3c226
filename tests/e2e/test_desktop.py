#!/usr/bin/env python3
"""End-to-end tests: the real program on Xvfb with a real tray, driven with
xdotool and looked at with xwininfo, xprop, import and x11probe.

    test_desktop.py --exe PATH --probe PATH TEST
Exit 0 pass, 1 fail, 77 when the desktop tools are not installed."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import SCREEN, Desktop, arguments, run, skip_code, tools_missing, wait_for  # noqa: E402

BTN_FACE = bytes((212, 208, 200))
BOX_TITLE = "Trezvanik soviétique !"
TIP = "Zdrazvouïstié !"


def centre(icon):
    _, x, y, w, h = icon
    return x + w // 2, y + h // 2


def area(icon):
    _, x, y, w, h = icon
    return w, h, x, y


def eight_icons(d, pid):
    return d.settled_icons(pid)


def non_icon_windows(d, pid, icons):
    ids = {i[0] for i in icons}
    return [w for w in d.visible_windows(pid) if w not in ids]


def watch(d, xid, height, ms=8000):
    """Geometry changes of a window until it reaches `height`: [(ms, x, y, w, h)]."""
    out = d.run(d.probe, "watch", str(xid), str(ms), str(height), check=False)
    rows = [tuple(float(v) if i == 0 else int(v) for i, v in enumerate(line.split())) for line in out.splitlines()]
    assert rows and rows[-1][4] == height, "height never reached %d: %s" % (height, rows[-3:])
    return rows


def open_message_box(d, icon):
    d.click(*centre(icon))
    box = d.wait_window("^Trezvanik sovi")
    assert d.name(box) == BOX_TITLE, d.name(box)
    return box


def press_da(d, box):
    x, y, _, _, _ = d.geometry(box)
    d.click(x + 80 + 37, y + 56 + 12)
    d.wait_hidden(box)


def smalin_at(d, prog, spot):
    """A right click at `spot` (the command icon, wherever its host shows
    it), then "Smalin": the program ends with exit code 0."""
    d.click(*spot, button=3)
    farewell = d.wait_window("^      $")
    x, y, w, h, _ = d.geometry(farewell)
    assert (w, h) == (309, 230), (w, h)
    d.click(x + 112 + 37, y + 176 + 12)
    rc = prog.wait(10)
    assert rc == 0, "exit code %d" % rc
    d.procs.pop("program", None)
    return farewell


def smalin(d, prog, cmd_icon):
    farewell = smalin_at(d, prog, centre(cmd_icon))
    assert d.icons(prog.pid) == []
    return farewell


# ---- tests ----

def test_walkthrough(d, exe):
    """Everything a user does, on a bare X server with trayer."""
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    assert all(i[3:] == (32, 32) for i in icons), icons
    assert non_icon_windows(d, prog.pid, icons) == [], "a window shows at start"
    # Newest on the left: the command icon, then Form2 .. Form8; Form8's icon
    # is fully transparent, so its place looks like the bare tray.
    _, _, form8 = d.pixels(crop=area(icons[-1]))
    assert len({form8[i:i + 3] for i in range(0, len(form8), 3)}) == 1, "Form8's icon is not transparent"
    for icon in icons[:-1]:
        _, _, px = d.pixels(crop=area(icon))
        assert len({px[i:i + 3] for i in range(0, len(px), 3)}) > 4, "an icon shows nothing"
    d.screenshot(os.path.join(d.dir, "tray.png"), crop=(300, 40, 0, 0))

    # The tooltip of the command icon, shown after resting on it, gone on leaving.
    cmd = icons[0]
    d.move(*centre(cmd))
    tip = d.wait_window("^Zdrazvou")
    assert tip not in [i[0] for i in icons]
    assert d.name(tip) == TIP, d.name(tip)
    tx, ty, tw, th, _ = d.geometry(tip)
    assert ty >= cmd[2] + cmd[4] and tw > 40 and th >= 13, (tx, ty, tw, th)
    d.move(600, 600)
    d.wait_hidden(tip)

    # Each message icon opens the message box with its own line.
    shots = []
    first = None
    for n, icon in enumerate(icons[1:], start=2):
        box = open_message_box(d, icon)
        x, y, w, h, _ = d.geometry(box)
        assert (w, h) == (224, 92), (w, h)
        # Centred at its first showing, in the same place afterwards.
        first = first or ((SCREEN[0] - 230) // 2 + 3, (SCREEN[1] - 117) // 2 + 22)
        assert (x, y) == first, (x, y)
        w, h, px = d.pixels(box)
        assert px[:3] == BTN_FACE
        label = [px[(yy * w + xx) * 3:(yy * w + xx) * 3 + 3] for yy in range(24, 37) for xx in range(10, 214)]
        assert any(sum(p) < 100 for p in label), "no text in the label"
        shots.append(px)
        d.screenshot(os.path.join(d.dir, "message-Form%d.png" % n), box)
        press_da(d, box)
    assert len(set(shots)) == 7, "two icons showed the same box"
    assert non_icon_windows(d, prog.pid, icons) == []

    # The About box unrolls from the screen's middle to 152 rows, top-left fixed.
    d.click(*centre(cmd))
    about = d.wait_window("^About")
    rows = watch(d, about, 152)
    assert {(r[1], r[2]) for r in rows} == {((SCREEN[0] - 214) // 2, (SCREEN[1] - 1) // 2)}, rows
    heights = [r[4] for r in rows]
    assert heights == sorted(heights) and len(heights) >= 10, heights
    assert rows[0][3] == 214
    d.screenshot(os.path.join(d.dir, "about.png"), about)
    # "Da !" from the keyboard: it rolls up and closes.
    d.key("space")
    d.wait_hidden(about)

    # Right click: the farewell dialog; "Smalin" ends the program.
    smalin(d, prog, cmd)


def test_tray_started_later(d, exe):
    """No tray at start: nothing shows; the icons dock when a tray comes."""
    prog = d.start_program(exe)
    wait_for("the program's windows", lambda: d.search("^Param", visible=False, pid=prog.pid))
    assert d.visible_windows(prog.pid) == [], "something shows without a tray"
    d.start_tray()
    icons = eight_icons(d, prog.pid)
    box = open_message_box(d, icons[1])
    press_da(d, box)
    # A termination signal ends it cleanly.
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)


def test_tray_restart(d, exe):
    """The tray dies and comes back while the program runs, under a window
    manager that maps the icons a dead tray hands back."""
    d.start_wm()
    d.start_tray()
    prog = d.start_program(exe)
    eight_icons(d, prog.pid)
    d.stop("trayer", signal.SIGKILL)
    wait_for("the tray to go", lambda: d.tray_owner() == 0)
    # Back at the root, every icon window ends unmapped: none shows as a stray.
    wait_for("the icons back at the root, hidden",
             lambda: d.icons(prog.pid) == [] and d.visible_windows(prog.pid) == [])
    assert prog.poll() is None, "the program died with the tray"
    d.start_tray()
    icons = eight_icons(d, prog.pid)
    assert sorted(d.visible_windows(prog.pid)) == sorted(i[0] for i in icons)
    box = open_message_box(d, icons[3])
    press_da(d, box)
    smalin(d, prog, icons[0])


def test_window_manager(d, exe):
    """Under icewm: frames, stay-on-top, the single task-bar entry, and the
    window manager's close request on each dialog."""
    d.start_wm()
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)

    def taskbar_entries():
        entries = []
        for xid in d.xprop_root("_NET_CLIENT_LIST").split("#")[-1].replace(",", " ").split():
            xid = int(xid, 16)
            if "%d" % prog.pid not in d.xprop(xid, "_NET_WM_PID"):
                continue
            if "SKIP_TASKBAR" not in d.xprop(xid, "_NET_WM_STATE"):
                entries.append(xid)
        return entries

    assert taskbar_entries() == []
    box = open_message_box(d, icons[1])
    entries = wait_for("one task-bar entry", taskbar_entries)
    assert len(entries) == 1, entries
    assert d.name(entries[0]) == "trezvanik"
    assert "_NET_WM_ICON(CARDINAL)" in d.xprop(entries[0], "_NET_WM_ICON")
    assert "_NET_WM_STATE_ABOVE" in d.xprop(box, "_NET_WM_STATE")
    assert "DIALOG" in d.xprop(box, "_NET_WM_WINDOW_TYPE")
    x, y, w, h, _ = d.geometry(box)
    assert (w, h) == (224, 92) and (x, y) == (400, 347), (x, y, w, h)
    d.screenshot(os.path.join(d.dir, "message-framed.png"), crop=(w + 20, h + 40, x - 10, y - 30))

    # The window manager's close request hides the box; the program goes on.
    d.run(d.probe, "wm-close", str(box))
    d.wait_hidden(box)
    wait_for("no task-bar entry", lambda: taskbar_entries() == [])
    # The same for the farewell dialog: no quit.
    d.click(*centre(icons[0]), button=3)
    farewell = d.wait_window("^      $")
    d.run(d.probe, "wm-close", str(farewell))
    d.wait_hidden(farewell)
    assert prog.poll() is None
    # The About box closed this way stays unrolled: the next showing is full at once.
    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    ax, ay = watch(d, about, 152)[-1][1:3]
    d.run(d.probe, "wm-close", str(about))
    d.wait_hidden(about)
    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    g = d.geometry(about)
    assert g[:4] == (ax, ay, 214, 152), g
    d.key("Return")
    d.wait_hidden(about)
    assert len(d.icons(prog.pid)) == 8
    # Closing the task-bar entry closes the main window: the program ends,
    # the open box cancelled, and no icon stays behind.
    open_message_box(d, icons[1])
    entry = wait_for("one task-bar entry", taskbar_entries)[0]
    d.run(d.probe, "wm-close", str(entry))
    rc = prog.wait(10)
    assert rc == 0, "exit code %d" % rc
    d.procs.pop("program", None)
    assert d.icons(prog.pid) == []


def test_error_box_closed_by_window_manager(d, exe):
    """The error box offers closing; closed through the window manager it is
    answered like OK: the box under it works again, and no loop stays behind."""
    d.start_wm()
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    box = open_message_box(d, icons[1])

    def error_boxes():  # the task-bar entry carries the same name
        return [w for w in d.search("^trezvanik$") if "DIALOG" in d.xprop(w, "_NET_WM_WINDOW_TYPE")]

    for _ in range(2):
        d.click(*centre(icons[2]))  # refused: the message box is open
        err = wait_for("the error box", error_boxes)[0]
        assert "0x24" in d.xprop(err, "_MOTIF_WM_HINTS"), d.xprop(err, "_MOTIF_WM_HINTS")
        d.run(d.probe, "wm-close", str(err))
        d.wait_hidden(err)
        assert error_boxes() == [], "a second error box"
    # Enter answers the message box again.
    d.key("Return")
    d.wait_hidden(box)
    assert non_icon_windows(d, prog.pid, icons) == []
    smalin(d, prog, icons[0])


def test_end_during_roll_down(d, exe):
    """Told to end while the About box unrolls, the program ends right after
    the last step, with no further input: through "Smalin" and by SIGTERM."""
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    d.move(5, 700)
    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    wait_for("the About box a quarter down", lambda: d.geometry(about)[3] >= 40, interval=0.005)
    d.click(*centre(icons[0]), button=3)
    farewell = d.wait_window("^      $")
    # The farewell dialog holds the roll-down still while it is open.
    assert d.geometry(about)[3] < 152, d.geometry(about)
    x, y, _, _, _ = d.geometry(farewell)
    d.click(x + 112 + 37, y + 176 + 12)
    rc = prog.wait(10)
    assert rc == 0, "exit code %d" % rc
    d.procs.pop("program", None)
    assert d.icons(prog.pid) == []

    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    wait_for("the About box two thirds down", lambda: d.geometry(about)[3] >= 100, interval=0.005)
    start = time.monotonic()
    prog.send_signal(signal.SIGTERM)
    # Timed to the icons leaving the tray: what follows is the process's
    # own exit, which a sanitizer's leak check stretches.
    wait_for("the icons to leave", lambda: d.icons(prog.pid) == [], interval=0.005)
    took = time.monotonic() - start
    rc = prog.wait(10)
    d.procs.pop("program", None)
    assert rc == 0, "exit code %d" % rc
    # One second on the optimised build; a sanitized build on a loaded
    # machine paints the remaining steps several times slower.
    budget = 3.0 if "ASAN_OPTIONS" in os.environ else 1.0
    assert took < budget, "ended %.2f s after the signal" % took


def test_faults(d, exe):
    """No display, and a display that goes away under the running program."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    r = subprocess.run([exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    assert r.returncode == 1 and b"DISPLAY" in r.stderr, r
    r = subprocess.run([exe], env=dict(env, DISPLAY=":65000"), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=30)
    assert r.returncode == 1 and b"cannot open" in r.stderr, r

    d.start_tray()
    prog = d.start_program(exe)
    eight_icons(d, prog.pid)
    d.stop("trayer", signal.SIGKILL)
    d.stop("xvfb", signal.SIGKILL)
    rc = prog.wait(10)
    d.procs.pop("program", None)
    assert rc != 0
    assert "lost" in d.program_log(), d.program_log()


def dark_rows(d, xid, crop_x, crop_y, crop_w, crop_h):
    """Rows of a window's area that hold text-dark pixels."""
    w, h, px = d.pixels(xid)
    return [y for y in range(crop_y, min(h, crop_y + crop_h))
            if any(sum(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) < 100 for x in range(crop_x, min(w, crop_x + crop_w)))]


def test_high_dpi(d, exe):
    """At Xft.dpi 192 every dialog is twice its size, with text twice as
    high, and the About box unrolls fully; a change applies at the next
    showing."""
    d.set_dpi(192)
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    box = open_message_box(d, icons[1])
    x, y, w, h, _ = d.geometry(box)
    assert (w, h) == (448, 184), (w, h)
    assert (x, y) == ((SCREEN[0] - 454) // 2 + 3, (SCREEN[1] - 209) // 2 + 22), (x, y)
    rows = dark_rows(d, box, 20, 48, 400, 26)
    assert rows and 14 <= rows[-1] - rows[0] + 1 <= 26, rows
    d.screenshot(os.path.join(d.dir, "message-192.png"), box)
    d.click(x + 160 + 75, y + 112 + 25)
    d.wait_hidden(box)

    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    rows = watch(d, about, 304)
    assert rows[-1][3] == 428, rows[-1]
    d.screenshot(os.path.join(d.dir, "about-192.png"), about)
    d.key("space")
    d.wait_hidden(about)

    d.set_dpi(96)
    box = open_message_box(d, icons[2])
    assert d.geometry(box)[2:4] == (224, 92), d.geometry(box)
    press_da(d, box)
    d.set_dpi(192)

    d.click(*centre(icons[0]), button=3)
    farewell = d.wait_window("^      $")
    x, y, w, h, _ = d.geometry(farewell)
    assert (w, h) == (618, 460), (w, h)
    d.screenshot(os.path.join(d.dir, "farewell-192.png"), farewell)
    d.click(x + 224 + 75, y + 352 + 25)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)


def test_two_monitors(d, exe):
    """Two monitors side by side, the right one primary: dialogs are centred
    on it, never across the seam."""
    d.run("xrandr", "--setmonitor", "LEFT", "1024/270x768/203+0+0", "none")
    d.run("xrandr", "--setmonitor", "*RIGHT", "1024/270x768/203+1024+0", "none")
    d.start_tray()
    prog = d.start_program(exe)
    icons = eight_icons(d, prog.pid)
    box = open_message_box(d, icons[1])
    x, y, w, h, _ = d.geometry(box)
    assert (x, y) == (1024 + (1024 - 230) // 2 + 3, (768 - 117) // 2 + 22), (x, y)
    press_da(d, box)
    d.click(*centre(icons[0]))
    about = d.wait_window("^About")
    rows = watch(d, about, 152)
    assert (rows[-1][1], rows[-1][2]) == (1024 + (1024 - 214) // 2, (768 - 1) // 2), rows[-1]
    d.key("space")
    d.wait_hidden(about)
    smalin(d, prog, icons[0])


test_two_monitors.screen = (2048, 768)


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def main():
    a = arguments(sorted(TESTS)).parse_args()
    skip = skip_code(tools_missing())
    if skip is not None:
        return skip
    d = Desktop(os.path.abspath(a.probe), a.keep)

    def body():
        d.start_x(getattr(TESTS[a.test], "screen", SCREEN))
        TESTS[a.test](d, os.path.abspath(a.exe))

    return run(d, body)


if __name__ == "__main__":
    sys.exit(main())
