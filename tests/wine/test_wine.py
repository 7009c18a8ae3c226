#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine: Xvfb with trayer as
the notification area, Wine's explorer.exe docking the program's icons into
it, driven with xdotool and looked at with xwininfo, import and x11probe.

    test_wine.py --prefix DIR --arch win32|win64 --probe PATH setup|cleanup
    test_wine.py --prefix DIR --arch ... --probe PATH --exe PATH --refusing PATH --helper PATH TEST

Wine is left to manage its windows itself (no window manager), so each X
window is a whole Windows window, frame and caption included.
Exit 0 pass, 1 fail, 77 when Wine or the desktop tools are not installed."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import WineDesktop, make_prefix, remove_prefix, run, skip_code, tools_missing, wait_for, wine_loader  # noqa: E402

SCREEN = (1024, 768)
BOX_TITLE = "Trezvanik soviétique !"
# Wine's dialog frame around a client area: left, top (caption), right, bottom.
FRAME = (3, 22, 3, 3)
# The core's metrics for a dialog frame are the same, so client areas land
# where the Linux build puts them.
BOX_CLIENT = (224, 92)
FAREWELL_CLIENT = (309, 230)
ABOUT_CLIENT = (214, 152)
# The refusal's error box: "Ne peut rendre modale une fenêtre visible." in
# MS Sans Serif (200 pixels), stop icon, one OK: the Linux build's client size.
ERROR_CLIENT = (278, 90)
# The system's colour number of the button face.
COLOR_BTNFACE = 15
# How the walk-through closes the error box, by the message box it comes over.
ERROR_CLOSERS = {2: "Return", 3: "alt+F4"}


def centre(d, icon):
    """Where the icon's own window is now: the tray may still move it."""
    g = d.geometry(icon[0])
    assert g and g[4], "icon %#x is gone" % icon[0]
    x, y, w, h, _ = g
    return x + w // 2, y + h // 2


def client_of(geometry):
    x, y, w, h, _ = geometry
    return (x + FRAME[0], y + FRAME[1], w - FRAME[0] - FRAME[2], h - FRAME[1] - FRAME[3])


def eight_icons(d, timeout=60):
    """The eight icons at rest in slots of their own, in the order the
    program added them: Wine's explorer makes each icon's X window as the
    icon arrives, so their ids grow in that order. Where the slots lie is
    the tray's affair."""
    return sorted(d.settled_icons(0, timeout=timeout))


def all_visible(d):
    return set(d.search("", visible=True))


def wait_box(d, pattern, timeout=10):
    """A window named so, not the application window: that one carries the
    title too, and Wine keeps it as an X window of one pixel, shaped away."""
    return wait_for("a window named %r" % pattern,
                    lambda: [w for w in d.search(pattern) if (d.geometry(w) or (0, 0, 0, 0))[2] > 1], timeout)[0]


def open_message_box(d, icon):
    d.click(*centre(d, icon))
    box = d.wait_window("^Trezvanik sovi")
    assert d.name(box) == BOX_TITLE, d.name(box)
    return box


def press_da(d, box):
    x, y, _, _ = client_of(d.geometry(box))
    d.click(x + 80 + 37, y + 56 + 12)
    d.wait_hidden(box)


def start(d, exe):
    d.start_x()
    d.start_tray()
    t0 = time.monotonic() * 1000
    prog = d.start_program(exe)
    # The eighth icon's docking as the X server saw it; the slots settle after.
    docked = d.run(d.probe, "wait-docked", "8", "25000", check=False).split()
    if docked:
        print("icons docked %.0f ms after start" % (float(docked[0]) - t0))
    return prog, eight_icons(d)


def smalin(d, prog, cmd_icon):
    d.click(*centre(d, cmd_icon), button=3)
    farewell = d.wait_window("^      $")
    x, y, w, h = client_of(d.geometry(farewell))
    assert (w, h) == FAREWELL_CLIENT, (w, h)
    d.screenshot(os.path.join(d.dir, "farewell.png"), farewell)
    d.click(x + 112 + 37, y + 176 + 12)
    rc = prog.wait(20)
    d.procs.pop("program", None)
    assert rc == 0, "exit code %d" % rc
    wait_for("no icon left", lambda: d.icons() == [])


# ---- tests ----

def test_walkthrough(d, a):
    """What the X11 tests check, under Wine: icons, tooltip, each dialog,
    the refusal's error box, the About box's pace, the end through Smalin."""
    prog, icons = start(d, a.exe)
    # Added Form8 first, Form2 .. Form7 between, the command icon last.
    form8, cmd = icons[0], icons[-1]
    assert all(i[4] == 32 for i in icons), icons
    # Wine paints the icons a moment after they dock.
    def colours(icon):
        x, y, w, h, _ = d.geometry(icon[0])
        _, _, px = d.pixels(crop=(w, h, x, y))
        return len({px[i:i + 3] for i in range(0, len(px), 3)})
    wait_for("Form8's icon transparent, the others showing medals",
             lambda: colours(form8) == 1 and all(colours(i) > 4 for i in icons[1:]), 30)
    d.screenshot(os.path.join(d.dir, "tray.png"), crop=(200, 34, 0, 0))

    # The command icon's tooltip, shown by Wine's tray after resting on it.
    before = all_visible(d)
    d.move(*centre(d, cmd))
    below = sum(d.geometry(cmd[0])[1:4:2])
    tip = wait_for("the tooltip", lambda: [w for w in all_visible(d) - before
                                           if (d.geometry(w) or (0, 0, 0, 0))[1] >= below])[0]
    tx, ty, tw, th, _ = d.geometry(tip)
    assert tw > 60 and th >= 13, (tx, ty, tw, th)
    d.screenshot(os.path.join(d.dir, "tooltip.png"), crop=(max(200, tx + tw + 4), ty + th + 4, 0, 0))
    d.move(600, 600)
    d.wait_hidden(tip)

    # Each message icon opens the box with its own line, centred and stay-on-top,
    # painted in the system's face colour (a fresh prefix has its own).
    face = d.system_colors(a.colors, COLOR_BTNFACE)[0]
    shots = []
    place = None
    messages = icons[-2::-1]  # Form2 .. Form8
    for n, icon in enumerate(messages, start=2):
        if n == 2:
            # The press as the X server sees it, to the box's window mapped.
            out = d.run(d.probe, "press-to-map", *map(str, centre(d, icon)), "1", "20000", "any")
            print("press on the icon to the box mapped: %s ms" % out.split()[0])
            box = d.wait_window("^Trezvanik sovi")
        else:
            box = open_message_box(d, icon)
        x, y, w, h = client_of(d.geometry(box))
        assert (w, h) == BOX_CLIENT, (w, h)
        place = place or ((SCREEN[0] - 230) // 2 + 3, (SCREEN[1] - 117) // 2 + 22)
        assert (x, y) == place, (x, y)
        # Wine paints a window a moment after mapping it.
        def painted():
            _, _, px = d.pixels(crop=(w, h, x, y))
            label = [px[(yy * w + xx) * 3:(yy * w + xx) * 3 + 3] for yy in range(24, 37) for xx in range(10, 214)]
            return px[:3] == face and any(sum(p) < 100 for p in label) and px
        shots.append(wait_for("the box painted with its line", painted, 30))
        d.screenshot(os.path.join(d.dir, "message-Form%d.png" % n), box)
        if n in ERROR_CLOSERS:
            # The next icon while the box is open: the platform refuses to show
            # it again and says so in its error box, answered by its OK
            # (Return) or closed by the window system (Alt+F4); either way the
            # box under it takes clicks again and the program goes on.
            d.click(*centre(d, messages[n - 1]))
            err = wait_box(d, "^trezvanik$")
            ex, ey, ew, eh = client_of(d.geometry(err))
            assert (ew, eh) == ERROR_CLIENT, (ew, eh)
            if n == 2:
                d.screenshot(os.path.join(d.dir, "error-box.png"), err)
            d.key(ERROR_CLOSERS[n])
            d.wait_hidden(err)
            assert d.geometry(box)[4], "the message box went with the error box"
        press_da(d, box)
    assert len(set(shots)) == 7, "two icons showed the same line"

    # The About box unrolls from the middle of the screen, one step of two
    # rows per tick of the 15.625-ms counter: heights 2 .. 152.
    watcher = subprocess.Popen([d.probe, "watch-next", "10000", "152", "About"], env=d.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert watcher.stdout.readline().strip() == b"ready"
    d.click(*centre(d, cmd))
    out, _ = watcher.communicate(timeout=30)
    rows = [(float(t), int(w), int(h)) for t, w, h in (line.split() for line in out.decode().splitlines())]
    heights = [r[2] for r in rows if r[2] >= 2]
    assert heights == list(range(2, 153, 2)), heights
    first = next(r[0] for r in rows if r[2] == 2)
    took = rows[-1][0] - first
    print("About box: %d steps, %.0f ms from height 2 to 152" % (len(heights), took))
    # Paced by the tick counter: never faster than its 75 periods (a counter
    # that moved by the millisecond would unroll it in a tenth of a second).
    assert took > 75 * 15.625 * 0.9, took
    about = d.wait_window("^About")
    assert d.geometry(about)[:4] == ((SCREEN[0] - 214) // 2, (SCREEN[1] - 1) // 2) + ABOUT_CLIENT
    d.screenshot(os.path.join(d.dir, "about.png"), about)
    d.key("space")
    d.wait_hidden(about)

    smalin(d, prog, cmd)


def test_shell_restart(d, a):
    """Explorer restarts with an empty notification area and broadcasts
    TaskbarCreated: the program puts its icons back, and they work."""
    prog, icons = start(d, a.exe)
    forgotten = d.wine(a.helper, "forget").split()[-1]
    assert forgotten == "8", forgotten
    wait_for("the icons to go", lambda: d.icons() == [])
    d.wine(a.helper, "announce")
    icons = eight_icons(d, 10)
    box = open_message_box(d, icons[3])
    press_da(d, box)
    smalin(d, prog, icons[-1])


def test_session_end(d, a):
    """Log-off or shut-down ends the program at once with the clean-up of
    its normal end, even inside a dialog's modal loop or the About box's
    animation: exit code 0, no icon left, no window left. Wine's own
    session end (wineboot) in the one; for the other a stand-in for the
    system, sending the same messages just as the animation starts."""
    d.start_x()
    d.start_tray()
    for situation in ("farewell dialog", "About box unrolling"):
        prog = d.start_program(a.exe)
        cmd = eight_icons(d)[-1]
        if situation == "farewell dialog":
            d.click(*centre(d, cmd), button=3)
            d.wait_window("^      $")
            d.wine("wineboot", "--end-session")
        else:
            ender = subprocess.Popen([wine_loader(d.arch), a.ender, "About..."], env=d.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            assert ender.stdout.readline().strip() == b"ready"
            d.click(*centre(d, cmd))
            out, _ = ender.communicate(timeout=30)
            height, agreed = out.split()
            assert int(height) < ABOUT_CLIENT[1], "the About box had unrolled: %s" % height
            assert agreed.split(b"/")[0] == agreed.split(b"/")[1], "a window refused: %s" % agreed
            print("session ended with the About box %d rows high" % int(height))
        rc = prog.wait(20)
        d.procs.pop("program", None)
        assert rc == 0, "%s: exit code %d" % (situation, rc)
        wait_for("no icon left", lambda: d.icons() == [], 5)
        print("%s: ended with exit code 0, no icon left" % situation)


def test_no_window(d, a):
    """The system refuses the program's windows: its own message box says so
    with the platform's text, and the program ends with exit code 1."""
    d.start_x()
    prog = d.start_program(a.refusing)
    box = wait_box(d, "^trezvanik$", timeout=60)
    d.screenshot(os.path.join(d.dir, "no-window.png"), box)
    assert prog.poll() is None
    d.key("Return")
    rc = prog.wait(20)
    d.procs.pop("program", None)
    assert rc == 1, "exit code %d" % rc


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--arch", choices=("win32", "win64"), required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe")
    ap.add_argument("--refusing")
    ap.add_argument("--helper")
    ap.add_argument("--ender")
    ap.add_argument("--colors", help="the helper that prints the system's colours")
    ap.add_argument("--keep", help="folder to keep logs and screenshots in")
    ap.add_argument("test", choices=sorted(TESTS) + ["setup", "cleanup"])
    a = ap.parse_args()
    skip = skip_code(tools_missing())
    if skip is not None:
        return skip
    prefix = os.path.abspath(a.prefix)
    if a.test == "setup":
        t0 = time.monotonic()
        make_prefix(prefix, a.arch)
        print("fresh %s prefix in %.1f s" % (a.arch, time.monotonic() - t0))
        return 0
    if a.test == "cleanup":
        remove_prefix(prefix, a.arch)
        return 0
    if not os.path.isdir(prefix):
        print("no Wine prefix: the wine.prefix test makes it")
        return 1
    d = WineDesktop(os.path.abspath(a.probe), prefix, a.arch, a.keep)
    return run(d, lambda: TESTS[a.test](d, a))


if __name__ == "__main__":
    sys.exit(main())
