#!/usr/bin/env python3
"""Fault tests on X11: input no honest server or tray sends. Other clients
send structure events and floods of client messages to the icons, and a
tray sizes the icons to 32767 px; the program keeps its eight icons and
still ends with code 0 through "Smalin".

    test_hostile.py --exe PATH --probe PATH TEST
Exit codes as test_desktop.py."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_desktop as td  # noqa: E402
from desktop import wait_for  # noqa: E402


def hostile(d, *args):
    return d.run(os.path.join(os.path.dirname(d.probe), "x11hostile"), *map(str, args))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def settle(d, prog):
    """Lets the program handle what was sent, then checks it is still there."""
    time.sleep(0.5)
    assert prog.poll() is None, "the program ended: " + d.program_log()


def test_synthetic_events(d, exe):
    """Sent structure events change nothing; floods of client messages of
    every format are survived."""
    d.start_tray()
    prog = d.start_program(exe)
    icons = td.eight_icons(d, prog.pid)
    for n, icon in enumerate(icons):
        hostile(d, "structure", icon[0])
        hostile(d, "flood", icon[0], 2000, n)
    settle(d, prog)
    after = d.icons(prog.pid)
    assert after == icons, "icons moved or went: %s -> %s" % (icons, after)
    for icon in icons[:-1]:
        _, _, px = d.pixels(crop=td.area(icon))
        assert len({px[i:i + 3] for i in range(0, len(px), 3)}) > 4, "an icon shows nothing"
    td.smalin(d, prog, icons[0])


def test_huge_tray(d, exe):
    """A tray that sizes every icon to 32767 px: painted within bounds, and
    the icons come back at 32 px when a real tray takes over."""
    d.spawn("faketray", [os.path.join(os.path.dirname(d.probe), "x11hostile"), "fake-tray", "32767"])
    wait_for("the fake tray", lambda: d.tray_owner() != 0)
    prog = d.start_program(exe)
    icons = td.eight_icons(d, prog.pid)
    assert all(i[3:] == (32767, 32767) for i in icons), icons
    settle(d, prog)
    assert rss_kib(prog.pid) < 1024 * 1024, "%d KiB resident" % rss_kib(prog.pid)
    d.stop("faketray")
    d.start_tray()
    icons = wait_for("eight icons at 32 px",
                     lambda: (lambda i: len(i) == 8 and all(x[3:] == (32, 32) for x in i) and i)(d.icons(prog.pid)))
    td.smalin(d, prog, icons[0])


def test_bouncing_tray(d, exe):
    """A tray that takes the notification area over and hands every icon
    back four times before it keeps it (trays racing for an icon do that):
    each icon is asked again until it stays."""
    d.start_tray()
    prog = d.start_program(exe)
    td.eight_icons(d, prog.pid)
    owner = d.tray_owner()
    d.spawn("faketray", [os.path.join(os.path.dirname(d.probe), "x11hostile"), "fake-tray", "24", "32"])
    wait_for("the fake tray", lambda: d.tray_owner() not in (0, owner))
    icons = []

    def all_in_it():
        icons[:] = [i for i in d.icons(prog.pid) if i[3:] == (24, 24)]
        return len(icons) == 8
    taken = time.monotonic()
    try:
        wait_for("eight icons in the fake tray", all_in_it, 8)
    except AssertionError:
        raise AssertionError("%d of 8 icons in the new tray after 8 s" % len(icons))
    print("8 of 8 icons in the new tray %.2f s after it took the tray" % (time.monotonic() - taken))
    # Still in the order of adding: the command icon, added last, at the end.
    td.smalin(d, prog, icons[-1])


def test_late_letting_go(d, exe):
    """A tray that loses the selection hands the icons it took back to the
    root late, by their windows, wherever they are by then: at once (before
    the new tray can take them, or while it does) and after the new tray
    has them. Each time all eight move into the new tray once and stay."""
    hostile_exe = os.path.join(os.path.dirname(d.probe), "x11hostile")
    d.start_tray()
    prog = d.start_program(exe)
    td.eight_icons(d, prog.pid)
    side = 24
    for n, letgo_ms in enumerate((0, 300)):
        if n:
            d.stop("new%d" % (n - 1))
            d.stop("old%d" % (n - 1))
        d.spawn("old%d" % n, [hostile_exe, "fake-tray", str(side), "0", str(letgo_ms)])
        wait_for("the tray that will let go", lambda: len(d.icons(prog.pid)) == 8 and
                 all(i[3:] == (side, side) for i in d.icons(prog.pid)))
        side += 2
        settled, _, handed, log = d.follow_takeover(
            prog.pid, lambda: d.spawn("new%d" % n, [hostile_exe, "fake-tray", str(side)]))
        print("letting go after %d ms: 8 of 8 in the new tray after %.0f ms" % (letgo_ms, settled))
        assert handed == 0, "%d icons handed back after docking in the new tray:\n%s" % (handed, log)
        icons = d.icons(prog.pid)
        assert len(icons) == 8 and all(i[3:] == (side, side) for i in icons), icons
    td.smalin(d, prog, icons[-1])


def nothing_shows(d, prog, what, ignore=(), late=1.5):
    """Waits until no window of the program shows (but those in `ignore`),
    and again `late` s later: a window put back late may show for a moment,
    never for good."""
    def showing():
        return [w for w in d.visible_windows(prog.pid) if w not in ignore]

    try:
        wait_for(what, lambda: showing() == [], 10)
        time.sleep(late)
        wait_for(what, lambda: showing() == [], 10)
    except AssertionError:
        raise AssertionError("%s: still showing: %s" % (what, "; ".join(
            "%#x %r at %s" % (w, d.name(w), d.geometry(w)) for w in showing())))


def test_dying_tray(d, exe):
    """A tray that ends gives up the selection first and puts the icons back
    on the root mapped later, where the window manager takes them for
    windows of their own: none shows, and all dock again in the next tray."""
    hostile_exe = os.path.join(os.path.dirname(d.probe), "x11hostile")
    d.start_wm()
    prog = None
    for n, letgo_ms in enumerate((0, 400)):
        d.spawn("dying%d" % n, [hostile_exe, "dying-tray", "24", str(letgo_ms)])
        wait_for("the tray", lambda: d.tray_owner() != 0)
        prog = prog or d.start_program(exe)
        wait_for("eight icons in it", lambda: len(d.icons(prog.pid)) == 8, 30)
        assert d.stop("dying%d" % n) == 0, "the stand-in tray failed"
        nothing_shows(d, prog, "no icon to show %d ms after the tray ended" % letgo_ms)
    d.start_tray()
    td.smalin(d, prog, td.eight_icons(d, prog.pid)[0])


def test_window_manager_killed_while_stalled(d, exe):
    """A window manager that stalls while the message box closes, and is
    then killed, leaves the box and the task-bar entry to the server, which
    maps them again: the program keeps them hidden."""
    d.start_wm()
    d.start_tray()
    prog = d.start_program(exe)
    icons = td.eight_icons(d, prog.pid)
    box = td.open_message_box(d, icons[1])
    wm = d.procs["icewm"]
    wm.send_signal(signal.SIGSTOP)
    try:
        d.key("Return")
        d.wait_hidden(box)
    finally:
        wm.kill()
    wm.wait()
    ids = {i[0] for i in icons}
    nothing_shows(d, prog, "no window but the icons to show", ignore=ids)
    td.smalin(d, prog, icons[0])


def test_window_manager_ends_with_a_box_open(d, exe):
    """A window manager that ends while the message box is open leaves the
    box on the root, still showing; the task-bar entry, iconic until then,
    must not stay behind as a stray pixel, whether the program sees it
    mapped before or after the window manager has gone (a race: three
    rounds)."""
    d.start_tray()
    prog = d.start_program(exe)
    icons = td.eight_icons(d, prog.pid)

    def managed():
        listed = d.xprop_root("_NET_CLIENT_LIST").split("#")[-1].replace(",", " ").split()
        return [w for w in listed if "%d" % prog.pid in d.xprop(int(w, 16), "_NET_WM_PID")]
    for _ in range(3):
        d.start_wm()
        box = td.open_message_box(d, icons[1])
        wait_for("the box and the task-bar entry managed", lambda: len(managed()) == 2)
        d.stop("icewm")
        nothing_shows(d, prog, "only the icons and the box to show", ignore={i[0] for i in icons} | {box})
        assert d.geometry(box)[4], "the box went with the window manager"
        td.press_da(d, box)
        # Its check window stays named on the root: gone, so that the next
        # start is waited for.
        d.run("xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK")
    td.smalin(d, prog, icons[0])


if __name__ == "__main__":
    td.TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}
    sys.exit(td.main())
