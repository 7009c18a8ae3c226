#!/usr/bin/env python3
"""End-to-end tests across the tray hosts Linux users run: the real program
docked into each of them, and what the hosts do to their icons (restart,
crash, a second host taking over).

    test_hosts.py --exe PATH --probe PATH HOST|takeover
Exit 0 pass, 1 fail, 77 when the host or the desktop tools are not installed."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hosts  # noqa: E402
from desktop import SCREEN, Desktop, arguments, run, skip_code, tools_missing, wait_for  # noqa: E402
from test_desktop import TIP, centre, open_message_box, press_da, smalin, watch  # noqa: E402

# The command icon's picture is a band over its upper rows; below about the
# upper 60 % it is empty at every size.
CMD_EMPTY_FROM = 0.62


def grab(d):
    """The whole screen as (width, rows of RGB bytes)."""
    w, h, data = d.pixels()
    return [data[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def settled(d, unlike=None, timeout=20):
    """The screen once it differs from `unlike` and three grabs in a row
    agree (a host draws in steps)."""
    seen = []

    def still():
        seen.append(grab(d))
        return len(seen) >= 3 and seen[-1] != unlike and seen[-1] == seen[-2] == seen[-3] and seen[-1]
    return wait_for("the screen to settle", still, timeout, interval=0.2)


def slot(rows, icon, top=0.0):
    """The pixels of an icon's slot (from `top` of its height down): [(x, y, rgb)]."""
    _, x0, y0, w, h = icon
    return [(x, y, rows[y][x * 3:x * 3 + 3]) for y in range(y0 + int(h * top), y0 + h) for x in range(x0, x0 + w)]


def stray_pixels(rows, empty, icon, top=0.0):
    """Pixels of a slot that the empty tray's background has nowhere in the
    same screen row: what a transparent area must not show."""
    palette = {}
    out = []
    for x, y, p in slot(rows, icon, top):
        if y not in palette:
            palette[y] = {empty[y][i:i + 3] for i in range(0, len(empty[y]), 3)}
        if p not in palette[y]:
            out.append((x, y, p.hex()))
    return out


def docked_row(d, prog, timeout=30):
    """Eight docked icons in one row, each painted and the row at rest:
    ([(xid, x, y, w, h)] in the host's order, the screen they were seen on)."""
    def ready():
        icons = d.icons(prog.pid)
        if len(icons) != 8 or len({i[3:] for i in icons}) != 1:
            return None
        # Painted: all but Form8's (transparent) show a picture.
        rows = grab(d)
        if sum(len({p for _, _, p in slot(rows, i)}) > 4 for i in icons) != 7:
            return None
        return (icons, rows) if d.icons(prog.pid) == icons and grab(d) == rows else None
    return wait_for("eight icons docked and painted", ready, timeout)


def check_row(d, prog, empty, shot=None):
    """Checks the docked row against the empty tray; returns (command icon,
    a message icon, the slots' pictures in order)."""
    icons, rows = docked_row(d, prog)
    # The tray reports the icons in a row, in the order of adding from one
    # end: Form8 (transparent) there, the command icon (added last) at the
    # other end.
    plain = [i for i in icons if not stray_pixels(rows, empty, i)]
    assert len(plain) == 1 and plain[0] in (icons[0], icons[-1]), \
        "Form8's transparent icon is not alone at one end: %s" % [stray_pixels(rows, empty, i)[:3] for i in icons]
    cmd = icons[-1] if plain[0] == icons[0] else icons[0]
    stray = stray_pixels(rows, empty, cmd, CMD_EMPTY_FROM)
    assert not stray, "the command icon's empty rows show other pixels: %s" % stray[:8]
    if shot:
        x0 = min(i[1] for i in icons) - 4
        y0 = min(i[2] for i in icons) - 4
        x1 = max(i[1] + i[3] for i in icons) + 4
        y1 = max(i[2] + i[4] for i in icons) + 4
        d.screenshot(shot, crop=(x1 - x0, y1 - y0, max(0, x0), max(0, y0)))
    pictures = [b"".join(p for _, _, p in slot(rows, i)) for i in icons]
    return cmd, icons[1] if cmd == icons[0] else icons[-2], pictures


def tray_gone(d, prog, host):
    """The host has let go: nothing of the program shows, it runs on."""
    wait_for(host.name + " to let go of the tray", lambda: d.tray_owner() == 0)
    try:
        wait_for("nothing to show with no tray", lambda: d.visible_windows(prog.pid) == [])
    except AssertionError:
        raise AssertionError("still showing with no tray: " + "; ".join(
            "%#x %r at %s" % (w, d.name(w), d.geometry(w)) for w in d.visible_windows(prog.pid)))
    assert prog.poll() is None, "the program ended with the tray"


def start_window_manager(d):
    wm = d.host("icewm", tray=False)
    wm.start()
    wait_for("the window manager", lambda: "window id" in d.xprop_root("_NET_SUPPORTING_WM_CHECK"))
    return wm


def test_host(d, exe, name, keep):
    """Everything a user meets with one host: docking, pictures, tooltip,
    clicks, the host restarting and crashing, the end."""
    if name in hosts.Host.NEEDS_WM:
        start_window_manager(d)
    host = d.host(name)
    bare = grab(d)
    d.start_host(host)
    empty = settled(d, unlike=bare)
    host.stop()
    wait_for("the tray to go", lambda: d.tray_owner() == 0)

    # The host comes after the program.
    prog = d.start_program(exe)
    wait_for("the program's windows", lambda: d.search("^Param", visible=False, pid=prog.pid))
    assert d.visible_windows(prog.pid) == [], "something shows without a tray"
    d.start_host(host)
    shot = os.path.join(keep or d.dir, "tray-%s.png" % name)
    cmd, msg, pictures = check_row(d, prog, empty, shot)

    # Tooltip, and the dialogs each click opens.
    d.move(*centre(cmd))
    tip = d.wait_window("^Zdrazvou")
    assert d.name(tip) == TIP, d.name(tip)
    d.move(SCREEN[0] // 2, SCREEN[1] // 3)
    d.wait_hidden(tip)
    press_da(d, open_message_box(d, msg))
    d.click(*centre(cmd))
    about = d.wait_window("^About")
    watch(d, about, 152)
    d.key("space")
    d.wait_hidden(about)

    # The host ends normally, then crashes; each time it comes back, so do
    # the icons, in the same order and with the same pictures.
    for sig in (signal.SIGTERM, signal.SIGKILL):
        host.stop(sig)
        tray_gone(d, prog, host)
        d.start_host(host)
        cmd, msg, again = check_row(d, prog, empty)
        assert again == pictures, "after %s the icons came back changed" % signal.Signals(sig).name
    press_da(d, open_message_box(d, msg))

    # "Smalin": exit 0, and the screen as before the program started.
    smalin(d, prog, cmd)
    last = [None]

    def as_before():
        last[0] = grab(d)
        return last[0] == empty
    try:
        wait_for("the screen as it was before the program", as_before, 10, interval=0.3)
    except AssertionError:
        diff = [(x, y) for y in range(len(empty)) for x in range(len(empty[y]) // 3)
                if empty[y][x * 3:x * 3 + 3] != last[0][y][x * 3:x * 3 + 3]]
        raise AssertionError("%d pixels differ, first %s" % (len(diff), diff[:5]))


def test_takeover(d, exe):
    """A second host takes the tray over from a running one the moment the
    icons have docked in the first, while it may still be handling them:
    every icon moves into the new tray once, none is lost or handed back."""
    first = d.host("trayer")
    d.start_host(first)
    prog = d.start_program(exe)
    icons = wait_for("eight icons in trayer", lambda: (lambda r: len(r) == 8 and r)(d.icons(prog.pid)), 30)
    assert all(i[2] < 40 for i in icons), icons
    second = d.host("icewm")  # its own tray on, at the bottom
    settled, first_ms, handed, log = d.follow_takeover(prog.pid, second.start)
    # The time is printed, not asserted: a loaded machine slows icewm's own
    # start, not the handover.
    print("8 of 8 icons in icewm's tray %.0f ms after it took the tray (its first icon at %.0f ms; %s)"
          % (settled, first_ms, log.strip().splitlines()[-1]))
    assert handed == 0, "%d icons went back to the root after docking in icewm's tray:\n%s" % (handed, log)
    icons, _ = docked_row(d, prog)
    assert all(i[2] > SCREEN[1] - 40 for i in icons), icons
    assert first.running(), "trayer ended: nothing was taken over"
    # The order survives the move: Form8's transparent icon (the plainest
    # slot) at one end, the command icon at the other.
    rows = grab(d)
    colours = [len({p for _, _, p in slot(rows, i)}) for i in icons]
    plainest = colours.index(min(colours))
    assert plainest in (0, 7), colours
    cmd = icons[7 - plainest]
    d.move(*centre(cmd))
    tip = d.wait_window("^Zdrazvou")
    assert d.name(tip) == TIP
    smalin(d, prog, cmd)


def main():
    a = arguments(list(hosts.HOSTS) + ["takeover"]).parse_args()
    skip = skip_code(tools_missing() + hosts.missing([a.test] if a.test in hosts.HOSTS else ["trayer", "icewm"]))
    if skip is not None:
        return skip
    d = Desktop(os.path.abspath(a.probe), a.keep)

    def body():
        d.start_x()
        if a.test == "takeover":
            test_takeover(d, os.path.abspath(a.exe))
        else:
            test_host(d, os.path.abspath(a.exe), a.test, a.keep)

    return run(d, body)


if __name__ == "__main__":
    sys.exit(main())
