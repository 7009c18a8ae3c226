#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine: Xvfb with trayer as
the notification area, Wine's explorer.exe docking the program's icons into
it, driven with xdotool and looked at with xwininfo, import and x11probe.

    test_wine.py --prefix DIR --probe PATH setup|cleanup
    test_wine.py --prefix DIR --probe PATH --exe PATH --refusing PATH --helper PATH
                 --ender PATH --hostile PATH [--seed N --messages N --restarts N] TEST

Wine is left to manage its windows itself (no window manager), so each X
window is a whole Windows window, frame and caption included.
Exit 0 pass, 1 fail, 77 when Wine or the desktop tools are not installed."""

import argparse
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine32  # noqa: E402
from wine_desktop import WineDesktop, make_prefix, remove_prefix, run, skip_code, tools_missing, wait_for  # noqa: E402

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


def start(d, exe, *args):
    d.start_x()
    d.start_tray()
    t0 = time.monotonic() * 1000
    prog = d.start_program(exe, *args)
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
    the refusal's error box, the About box's pace, the end through Smalin.
    The Windows program ignores its command line, as the original did."""
    prog, icons = start(d, a.exe, "--help", "--bogus")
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


def hostile(d, a, *argv, timeout=600):
    """The hostile helper's output (it may run longer than other tools)."""
    r = subprocess.run([d.loader, a.hostile] + list(argv), env=d.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
    return r.stdout.decode("utf-8", "replace").strip()


def check(d, a, when):
    """The hostile helper's invariants (hostile.cpp), and the program alive."""
    out = hostile(d, a, "check")
    assert out.startswith("ok"), "%s: %s" % (when, out)
    return out


def restart_shell(d, a, prog):
    """Explorer restarting as the program sees it: the notification area
    drops every icon, then the new shell broadcasts TaskbarCreated."""
    forgotten = d.wine(a.helper, "forget").split()[-1]
    assert forgotten == "8", forgotten
    wait_for("the icons to go", lambda: d.icons() == [])
    d.wine(a.helper, "announce")
    icons = eight_icons(d, 10)
    assert prog.poll() is None, "the program ended"
    return icons


def pictures(d, icons):
    """What each icon shows, in the order of `icons`."""
    out = []
    for icon in icons:
        x, y, w, h, _ = d.geometry(icon[0])
        out.append(d.pixels(crop=(w, h, x, y))[2])
    return out


def likeness(before, after):
    """For each picture of `after`, the one of `before` it is most like.
    Wine's tray leaves what a slot showed before in an icon's transparent
    pixels when the icons come back, so pictures are alike, not equal."""
    def same(a, b):
        return sum(a[k:k + 3] == b[k:k + 3] for k in range(0, min(len(a), len(b)), 3))
    return [max(range(len(before)), key=lambda j: same(before[j], p)) for p in after]


def painted(d):
    """The icons once Wine has painted them: Form8's transparent (one colour),
    the others showing their medals."""
    def look():
        icons = eight_icons(d, 10)
        shown = pictures(d, icons)
        flat = [len({p[i:i + 3] for i in range(0, len(p), 3)}) for p in shown]
        return flat[0] == 1 and min(flat[1:]) > 4 and (icons, shown)
    return wait_for("the icons painted, Form8's transparent", look, 30)


def test_shell_restart(d, a):
    """Explorer restarts with an empty notification area and broadcasts
    TaskbarCreated, with no dialog open, with the message box open and while
    the About box unrolls: each time the eight icons come back in the order
    of adding (Form8's transparent one first, the command icon last), the
    dialog open through it still takes its keys, and the command icon shows
    its tooltip."""
    prog, _ = start(d, a.exe)
    icons, first = painted(d)
    d.screenshot(os.path.join(d.dir, "tray-at-start.png"), crop=(300, 34, 0, 0))
    situations = ["no dialog", "message box open", "About box unrolling"]
    total = max(a.restarts, 2)
    for n in range(total):
        situation = situations[n % 3] if total > 2 else situations[n + 1]
        about = None
        if situation == "message box open":
            box = open_message_box(d, icons[3])
            icons = restart_shell(d, a, prog)
        elif situation == "About box unrolling":
            # The restart as the box starts to unroll, from a helper that waits for it.
            helper = subprocess.Popen([d.loader, a.helper, "when", "About..."], env=d.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            assert helper.stdout.readline().strip() == b"ready"
            d.click(*centre(d, icons[-1]))
            out, _ = helper.communicate(timeout=30)
            forgotten, height = out.split()
            assert forgotten == b"8" and int(height) < ABOUT_CLIENT[1], out
            about = d.wait_window("^About")
            icons = eight_icons(d, 10)
            wait_for("the About box unrolled", lambda: d.geometry(about)[3] == ABOUT_CLIENT[1], 10)
        else:
            icons = restart_shell(d, a, prog)
        seen = []

        def as_before():
            seen[:] = painted(d)
            return likeness(first, seen[1]) == list(range(8))
        try:
            wait_for("the icons back in order", as_before, 10)
        except AssertionError:
            d.screenshot(os.path.join(d.dir, "tray-after-restart.png"), crop=(300, 34, 0, 0))
            raise AssertionError("after restart %d the icons came back as %s of before"
                                 % (n + 1, likeness(first, seen[1])))
        icons = seen[0]
        # The keyboard goes on as before the restart: the dialog's focused
        # "Da !" takes Space (the box) or Return (the About box). Pressed a
        # moment after the icons show, as a user would: the shell may still
        # take the foreground as it docks them, and the program takes it back.
        time.sleep(1)
        if situation == "message box open":
            d.key("space")
            d.wait_hidden(box)
        elif about is not None:
            d.key("Return")
            d.wait_hidden(about)
        # The pointer may rest on an icon since the restart (the About box's
        # click), its tooltip shown: away first, so the tooltip shows anew.
        below = sum(d.geometry(icons[-1][0])[1:4:2])

        def below_tray():
            return {w for w in all_visible(d) if (d.geometry(w) or (0, 0, 0, 0))[1] >= below}
        d.move(600, 600)
        for w in below_tray():
            d.wait_hidden(w)
        before = all_visible(d)
        d.move(*centre(d, icons[-1]))
        tip = wait_for("the tooltip", lambda: list(below_tray() - before))[0]
        d.move(600, 600)
        d.wait_hidden(tip)
        check(d, a, "after restart %d (%s)" % (n + 1, situation))
        print("restart %d (%s): 8 icons back in order" % (n + 1, situation))
    box = open_message_box(d, icons[3])
    press_da(d, box)
    smalin(d, prog, icons[-1])


def test_storm(d, a):
    """Another process sends and posts random messages to every window of
    the program, with real clicks between the batches: the program stays
    alive, its dialogs stay one modal stack, and "Smalin" still ends it
    with exit code 0 and no icon left."""
    prog, icons = start(d, a.exe)
    pid = d.program_pid(a.exe)
    rng = random.Random(a.seed)
    batch = 500
    done = 0
    unclaimed = 0
    deepest = (0, 0)
    t0 = time.monotonic()

    def held():
        rss, own = memory_kib(pid)
        return "own memory %d KiB, resident %d KiB, %s global atoms" % (own, rss, hostile(d, a, "atoms"))
    print("storm: at start %s" % held())
    # An object made for a posted request would wait for a claim for ever.
    left = hostile(d, a, "posted", "20")
    assert left == "0", "%s answers to posted requests left unclaimed" % left
    # Clients that never claim the answer or die holding the object cost the
    # program no memory for each (under Wine nothing lets a dead client's go).
    # The libraries serving them are loaded at the first request.
    hostile(d, a, "careless", "2")
    own0 = memory_kib(pid)[1]
    hostile(d, a, "careless", "2000")
    grown = memory_kib(pid)[1] - own0
    print("storm: 2000 objects asked for by careless clients: own memory %+d KiB" % grown)
    assert grown < 256, "the program kept %d KiB for 2000 objects of careless clients" % grown
    while done < a.messages:
        n = min(batch, a.messages - done)
        out = hostile(d, a, "storm", str(a.seed + done), str(n))
        assert out and not out.startswith("FAIL") and prog.poll() is None, \
            "after %d messages: %s (program %s)" % (done, out, "alive" if prog.poll() is None
                                                    else "ended with exit code %d" % prog.returncode)
        done += n
        asked = re.search(r"(\d+) objects asked for, (\d+) claimed", out)
        unclaimed += int(asked.group(1)) - int(asked.group(2))
        shown = re.search(r"at most (\d+) dialogs shown at once, (\d+) of them", out)
        deepest = (max(deepest[0], int(shown.group(1))), max(deepest[1], int(shown.group(2))))
        # A real click: an icon (a dialog, or an error box over one), or a
        # shown dialog's button.
        what = rng.choice(["icon", "icon", "button"])
        if what == "icon":
            d.click(*centre(d, rng.choice(icons[:-1] + [icons[-1]] * 2)), button=rng.choice([1, 1, 3]))
        else:
            for pattern, spot in (("^trezvanik$", (101 + 37, 56 + 12)), ("^Trezvanik sovi", (80 + 37, 56 + 12)),
                                  ("^About", (80 + 27, 112 + 12))):
                shown = [w for w in d.search(pattern) if (d.geometry(w) or (0, 0, 0, 0))[2] > 1]
                if shown:
                    x, y, _, _ = client_of(d.geometry(shown[0]))
                    d.click(x + spot[0], y + spot[1])
                    break
        check(d, a, "after %d messages and a click" % done)
        if done % 10000 == 0 and done < a.messages:
            print("storm: after %d messages, %.0f s: %s; %d answers for objects not claimed"
                  % (done, time.monotonic() - t0, held(), unclaimed))
    print("storm: %d messages in %.0f s, seed %d; the last batch: %s" % (done, time.monotonic() - t0, a.seed, out))
    print("storm: at most %d dialogs shown at once, at most %d error boxes" % deepest)
    print("storm: at the end %s; %d answers for objects not claimed" % (held(), unclaimed))
    calm = hostile(d, a, "calm")
    assert not calm.startswith("FAIL"), calm
    check(d, a, "with every dialog closed")
    icons = eight_icons(d, 10)
    smalin(d, prog, icons[-1])


def test_forged_input(d, a):
    """A press posted to the hidden icon windows takes no capture, so the
    user's next click is not swallowed: one click on "Da !" closes the box.
    Forged resolution changes leave the shown box's size alone."""
    prog, icons = start(d, a.exe)
    capture = hostile(d, a, "capture")
    assert capture == "0", "the program holds the capture on window %s" % capture
    box = open_message_box(d, icons[2])
    sizes = hostile(d, a, "dpi").split()
    assert sizes[:2] == sizes[2:], "a forged WM_DPICHANGED resized the box from %s x %s to %s x %s" % tuple(sizes)
    assert client_of(d.geometry(box))[2:] == BOX_CLIENT, d.geometry(box)
    # One click, and the box goes.
    x, y, _, _ = client_of(d.geometry(box))
    d.click(x + 80 + 37, y + 56 + 12)
    d.wait_hidden(box)
    check(d, a, "after the forged messages")
    smalin(d, prog, icons[-1])


def memory_kib(pid):
    """The process's resident memory and the part of it that is its own
    (no mapped files), in KiB."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["RssAnon"].split()[0])


def test_long_use(d, a):
    """Every dialog opened and closed again and again (each message box, the
    error box over one, the farewell dialog, the About box every tenth
    time): the GDI objects the backend holds end where they started, and the
    process's own memory grows by no more than a small constant."""
    prog, icons = start(d, a.counting)
    cycles = a.cycles
    # Fonts, pictures and the first showing's buffers are made once.
    warm = hostile(d, a, "cycles", "3", "1")
    assert warm == "3 cycles", warm
    gdi0 = int(hostile(d, a, "gdi"))
    assert gdi0 > 0, "not a counting build: %d" % gdi0
    pid = d.program_pid(a.counting)
    rss0, own0 = memory_kib(pid)
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
    assert os.path.basename(a.counting) in cmdline, cmdline
    chunk = min(100, cycles)
    done = 0
    t0 = time.monotonic()
    while done < cycles:
        n = min(chunk, cycles - done)
        out = hostile(d, a, "cycles", str(n), "10", timeout=3600)
        assert out == "%d cycles" % n, "after %d cycles: %s" % (done, out)
        done += n
        rss, own = memory_kib(pid)
        gdi = int(hostile(d, a, "gdi"))
        print("after %4d cycles: GDI objects %d (at start %d), resident %d KiB (%+d), own %d KiB (%+d), %.0f s"
              % (done, gdi, gdi0, rss, rss - rss0, own, own - own0, time.monotonic() - t0))
    assert gdi == gdi0, "GDI objects: %d at start, %d after %d cycles" % (gdi0, gdi, cycles)
    assert own - own0 < 2048, "the process's own memory grew by %d KiB in %d cycles" % (own - own0, cycles)
    check(d, a, "after the cycles")
    smalin(d, prog, eight_icons(d, 10)[-1])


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
            ender = subprocess.Popen([d.loader, a.ender, "About..."], env=d.env,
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


# MSAA's numbers for what a client is told.
ROLE_ALERT, ROLE_DIALOG, ROLE_GRAPHIC, ROLE_STATICTEXT, ROLE_PUSHBUTTON = 0x08, 0x12, 0x28, 0x29, 0x2b
STATE_UNAVAILABLE, STATE_FOCUSED, STATE_INVISIBLE, STATE_FOCUSABLE = 0x1, 0x4, 0x8000, 0x100000
E_INVALIDARG, E_FAIL = 0x80070057, 0x80004005
EVENT_ALERT, EVENT_DIALOGSTART, EVENT_DIALOGEND, EVENT_FOCUS, EVENT_NAMECHANGE = 0x2, 0x10, 0x11, 0x8005, 0x800C
FAREWELL_LINES = ["Nié protestskou ia nié poniémai", "Boljémo 'ié popup menu kradzniaviédié",
                  "Vinzdiouchiou biartch zakdifskoi z ty", "bouztiékda boudiett niéva chtoiz porkw",
                  "davaz y smalin xc diétchisk koumaniesk", "fransouskii invektivitski mierditskié",
                  "nié kharratcho smalin iconitski davw qa", "Ia proksimititski adekwat clik."]


def screen_reader(d, a, which, press=None):
    """What the MSAA client in its own process read of a window (and did):
    the window, its children in order, and its other lines by key."""
    out = d.wine(a.msaa, which, *(("press", press) if press else ()))
    print(out)
    window, children, said = None, [], {}
    for line in out.splitlines():
        head, _, rest = line.partition(" name=")
        fields = dict(f.split("=", 1) for f in head.split()[1:] if "=" in f)
        node = {"role": int(fields.get("role", "-1")), "state": int(fields.get("state", "0"), 16),
                "at": tuple(int(v) for v in fields.get("at", "0,0,0,0").split(",")),
                "action": fields.get("action", ""), "name": rest}
        if line.startswith("window "):
            window = node
        elif line.startswith("child "):
            children.append(node)
        else:
            for f in line.split():
                if "=" in f:
                    key, value = f.split("=", 1)
                    said[key] = value
            if line.strip() in ("hidden", "still shown"):
                said["went"] = line.strip() == "hidden"
    assert window, out
    return window, children, said


def check_careless_calls(said):
    """An id past the last child and a VARIANT of the wrong type are refused."""
    assert int(said["child"], 16) == E_INVALIDARG and int(said["type"], 16) == E_INVALIDARG, said


def walk_totals(out):
    """The walk's last line, "walked walks=N ... problems=P", as a dict."""
    last = [line for line in out.splitlines() if line.startswith("walked ")][-1]
    return dict(f.split("=", 1) for f in last.split()[1:])


def msaa_walk(d, a, windows):
    """Every object of every shown window, every property and method: each
    answers as MSAA allows."""
    r = subprocess.run([d.loader, a.msaa, "walk"], env=d.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=60)
    out = r.stdout.decode("utf-8", "replace")
    assert r.returncode == 0 and walk_totals(out)["windows"] == str(windows), out


def start_walks(d, a):
    """The same walk again and again, in a process of its own, while the
    test goes on: until the program's windows have been gone for a second."""
    walker = subprocess.Popen([d.loader, a.msaa, "walk-for", "1000"], env=d.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    line = walker.stdout.readline()
    assert line.strip() == b"ready", line
    return walker


def end_walks(walker, moment):
    """The walks' totals and, walk by walk, the windows each found: a list
    of (caption, client height). A walk that hangs fails here."""
    try:
        out, _ = walker.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        walker.kill()
        raise AssertionError("%s: the walks hung" % moment)
    out = out.decode("utf-8", "replace")
    totals = walk_totals(out)
    print("%s:\n%s" % (moment, out.rstrip()))
    problems = [line for line in out.splitlines() if line.startswith("problem")]
    assert walker.returncode == 0 and totals["problems"] == "0", "%s:\n%s" % (moment, "\n".join(problems) or out)
    walks = [[tuple(w.rsplit("|", 1)) for w in seen.split(";")]
             for seen in re.findall(r"^walk \d+-\d+ ms seen=(.*?)\r?$", out, re.M)]
    return totals, [[(caption, int(h)) for caption, h in seen] for seen in walks]


def test_screen_reader(d, a):
    """A screen reader (MSAA) in a process of its own: the message box's
    caption, line and button, pressed through its default action; the error
    box as an alert; the farewell dialog's lines, and "Smalin" pressed
    through MSAA ends the program with exit code 0. The keyboard goes on
    working as the tree shows it: the button focused from the showing,
    Return and Space press it. A reader that asks everything walks every
    object with each dialog and under the error box, and again and again
    while boxes hide, while the About box rolls down and up, and through
    "Smalin" until the program has gone."""
    prog, icons = start(d, a.exe)
    messages = icons[-2::-1]  # Form2 .. Form8
    # A listener of the system's events (out of context, as a screen reader
    # listens) until two dialogs have ended.
    listener = subprocess.Popen([d.loader, a.msaa, "events", "2"], env=d.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert listener.stdout.readline().strip() == b"ready"

    box = open_message_box(d, messages[1])
    msaa_walk(d, a, 1)
    window, children, said = screen_reader(d, a, "box", "Da !")
    x, y, w, h = client_of(d.geometry(box))
    assert (window["role"], window["name"], window["at"]) == (ROLE_DIALOG, BOX_TITLE, (x, y, w, h)), window
    assert [(c["role"], c["name"]) for c in children] == [
        (ROLE_STATICTEXT, "Nié kharratcho smalin iconitski."), (ROLE_PUSHBUTTON, "Da !")], children
    label, button = children
    assert label["at"][:2] == (x + 10, y + 24) and not label["state"] & STATE_FOCUSABLE, label
    assert button["at"] == (x + 80, y + 56, 75, 25), button
    assert button["state"] & (STATE_FOCUSED | STATE_FOCUSABLE | STATE_INVISIBLE | STATE_UNAVAILABLE) == \
        STATE_FOCUSED | STATE_FOCUSABLE, button
    assert button["action"] == "Press" and said["focus"] == "2", (button, said)
    check_careless_calls(said)
    assert int(said["pressed"], 16) == 0 and said["went"], said
    assert int(said["stale"], 16) == E_FAIL, "an object kept after its window hid: %s" % said["stale"]
    d.wait_hidden(box)

    # The error box over the box is an alert; its OK pressed through MSAA.
    box = open_message_box(d, messages[0])
    d.click(*centre(d, messages[1]))
    err = wait_box(d, "^trezvanik$")
    msaa_walk(d, a, 2)
    # Walks from here until the box under it has hidden too: some meet the
    # error box as it goes (destroyed), and the box as it hides.
    walker = start_walks(d, a)
    window, children, said = screen_reader(d, a, "error", "OK")
    assert (window["role"], window["name"]) == (ROLE_ALERT, "trezvanik"), window
    assert [(c["role"], c["name"]) for c in children] == [
        (ROLE_GRAPHIC, ""), (ROLE_STATICTEXT, "Ne peut rendre modale une fenêtre visible."),
        (ROLE_PUSHBUTTON, "OK")], children
    assert children[2]["state"] & STATE_FOCUSED, children[2]
    assert int(said["pressed"], 16) == 0 and said["went"], said
    d.wait_hidden(err)
    out, _ = listener.communicate(timeout=40)
    events = [(int(e, 16), int(c), name) for e, c, name in
              re.findall(r"event (\w+) object -4 child (-?\d+) name=(.*?)\r?$", out.decode(), re.M)]
    print("\n".join("event %#x child %d %s" % e for e in events))
    expected = [
        (EVENT_DIALOGSTART, 0, BOX_TITLE), (EVENT_FOCUS, 2, BOX_TITLE), (EVENT_DIALOGEND, 0, BOX_TITLE),
        (EVENT_DIALOGSTART, 0, BOX_TITLE), (EVENT_NAMECHANGE, 1, BOX_TITLE), (EVENT_ALERT, 0, "trezvanik"),
        (EVENT_FOCUS, 3, "trezvanik"), (EVENT_DIALOGEND, 0, "trezvanik")]
    seen = iter(events)
    assert all(e in seen for e in expected), "events in this order: %r" % expected
    # The box under it is a dialog again whose button has the keyboard back.
    _, children, _ = screen_reader(d, a, "box")
    assert children[1]["state"] & (STATE_FOCUSED | STATE_UNAVAILABLE) == STATE_FOCUSED, children
    d.key("Return")
    d.wait_hidden(box)
    totals, walks = end_walks(walker, "error box and box hiding")
    gone = int(totals["gone"])
    assert [("trezvanik", ERROR_CLIENT[1]), (BOX_TITLE, BOX_CLIENT[1])] in walks, walks
    box = open_message_box(d, messages[2])
    d.key("space")
    d.wait_hidden(box)

    # The About box rolls down, is open, rolls up and hides (Return), with
    # walks all along: they meet it at heights on the way down and up.
    walker = start_walks(d, a)
    d.click(*centre(d, icons[-1]))
    about = d.wait_window("^About")
    wait_for("the About box unrolled", lambda: d.geometry(about)[3] == ABOUT_CLIENT[1], 30)
    d.key("Return")
    d.wait_hidden(about)
    totals, walks = end_walks(walker, "About box rolling and hiding")
    gone += int(totals["gone"])
    # The box is full only for a moment: Return is pressed as it gets there.
    heights = [h for seen in walks for caption, h in seen if caption == "About..."]
    top = heights.index(max(heights))
    down = [h for h in heights[:top + 1] if 0 < h < ABOUT_CLIENT[1]]
    up = [h for h in heights[top + 1:] if 0 < h < ABOUT_CLIENT[1]]
    print("About box met at heights %s on the way down, %s on the way up" % (down, up))
    assert down and up and len(down + up) >= 3, heights

    # The farewell dialog: a blank caption is no name; its lines in order.
    d.click(*centre(d, icons[-1]), button=3)
    d.wait_window("^      $")
    msaa_walk(d, a, 1)
    # Walks through "Smalin": the dialog hides, the windows go, the process ends.
    walker = start_walks(d, a)
    window, children, said = screen_reader(d, a, "farewell", "Smalin")
    assert (window["role"], window["name"]) == (ROLE_DIALOG, ""), window
    assert [c["role"] for c in children] == [ROLE_STATICTEXT] * 8 + [ROLE_PUSHBUTTON], children
    assert [c["name"].rstrip() for c in children[:8]] == FAREWELL_LINES, children
    assert children[8]["name"] == "Smalin" and children[8]["state"] & STATE_FOCUSED, children[8]
    assert int(said["pressed"], 16) == 0, said
    rc = prog.wait(20)
    d.procs.pop("program", None)
    assert rc == 0, "exit code %d" % rc
    totals, walks = end_walks(walker, "through Smalin")
    gone += int(totals["gone"])
    assert any(caption == "      " for seen in walks for caption, _ in seen), walks
    # Each hiding fell inside some walk: one at least met a window going.
    assert gone > 0, "no walk met a window going away"
    wait_for("no icon left", lambda: d.icons() == [])


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe")
    ap.add_argument("--refusing")
    ap.add_argument("--helper")
    ap.add_argument("--ender")
    ap.add_argument("--colors", help="the helper that prints the system's colours")
    ap.add_argument("--msaa", help="the MSAA client")
    ap.add_argument("--hostile")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--messages", type=int, default=2000, help="storm: how many messages")
    ap.add_argument("--restarts", type=int, default=2, help="shell_restart: how many")
    ap.add_argument("--cycles", type=int, default=100, help="long_use: how many")
    ap.add_argument("--counting", help="the test build that counts its GDI objects")
    ap.add_argument("--keep", help="folder to keep logs and screenshots in")
    ap.add_argument("test", choices=sorted(TESTS) + ["setup", "cleanup"])
    a = ap.parse_args()
    skip = skip_code(tools_missing())
    if skip is not None:
        return skip
    prefix = os.path.abspath(a.prefix)
    if a.test == "setup":
        t0 = time.monotonic()
        make_prefix(prefix)
        print("fresh 64-bit prefix in %.1f s; 32-bit programs run %s" % (
            time.monotonic() - t0, "under qemu-i386" if wine32.mode() == "qemu" else "natively"))
        return 0
    if a.test == "cleanup":
        remove_prefix(prefix)
        return 0
    if not os.path.isdir(prefix):
        print("no Wine prefix: the wine.prefix test makes it")
        return 1
    d = WineDesktop(os.path.abspath(a.probe), prefix, a.keep)
    return run(d, lambda: TESTS[a.test](d, a))


if __name__ == "__main__":
    sys.exit(main())
