#!/usr/bin/env python3
"""End-to-end tests of the icons as StatusNotifierItems: the real program on
Xvfb with a private session bus and lxqt-panel, clicked with xdotool.

    test_sni.py --exe PATH --probe PATH --resources DIR TEST
Exit 0 pass, 1 fail, 77 when the desktop tools are not installed."""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import sni_hosts  # noqa: E402
import test_atspi  # noqa: E402
from desktop import SCREEN, Desktop, run, skip_code, wait_for  # noqa: E402
from sni_hosts import ICON_SIZE, PANEL_HEIGHT, registered_items  # noqa: E402
from test_desktop import press_da, smalin_at  # noqa: E402

# Left to right in lxqt-panel: items in the order they were registered.
ORDER = ["Form8", "Form7", "Form6", "Form5", "Form4", "Form3", "Form2", "Form1"]
TIP = "Zdrazvouïstié !"
STRIP = (SCREEN[0], PANEL_HEIGHT, 0, 0)


def load_icons(resources):
    """name -> 32x32 list of (r, g, b) or None for a transparent pixel."""
    icons = {}
    for name in ORDER:
        raw = subprocess.run(["convert", os.path.join(resources, name + ".ico"), "-depth", "8", "rgba:-"],
                             stdout=subprocess.PIPE, check=True).stdout
        icons[name] = [tuple(raw[i:i + 3]) if raw[i + 3] else None for i in range(0, len(raw), 4)]
    return icons


def strip(d):
    w, h, px = d.pixels(crop=STRIP)
    return [tuple(px[i:i + 3]) for i in range(0, len(px), 3)]


def locate(shot, background, icon):
    """Top-left corners where the icon shows exactly: its colours where it is
    opaque, the empty panel's pixels where it is transparent."""
    w = SCREEN[0]
    first = next(i for i, p in enumerate(icon) if p is not None)
    fy, fx = divmod(first, ICON_SIZE)
    hits = []
    for y in range(PANEL_HEIGHT - ICON_SIZE + 1):
        for x in range(w - ICON_SIZE + 1):
            if shot[(y + fy) * w + x + fx] != icon[first]:
                continue
            if all(shot[(y + j) * w + x + i] == (p if p is not None else background[(y + j) * w + x + i])
                   for j in range(ICON_SIZE) for i in range(ICON_SIZE)
                   for p in (icon[j * ICON_SIZE + i],)):
                hits.append((x, y))
    return hits


def shown_icons(d, background, icons):
    """Centres of the seven visible icons, Form7 .. Form1, once all show."""
    def look():
        shot = strip(d)
        spots = []
        for name in ORDER[1:]:
            hits = locate(shot, background, icons[name])
            if len(hits) != 1:
                return None
            spots.append(hits[0])
        return spots
    spots = wait_for("the icons in the panel", look, timeout=15, interval=0.3)
    return {name: (x + ICON_SIZE // 2, y + ICON_SIZE // 2) for name, (x, y) in zip(ORDER[1:], spots)}


def check_panel(d, background, icons, pid):
    """Eight items, the seven pictures in order, Form8's slot left empty."""
    wait_for("eight registered items", lambda: len(registered_items(d)) == 8)
    spots = shown_icons(d, background, icons)
    xs = [spots[n][0] for n in ORDER[1:]]
    assert xs == sorted(xs), "icons out of order: %s" % spots
    pitch = xs[1] - xs[0]
    assert pitch >= ICON_SIZE and all(b - a == pitch for a, b in zip(xs, xs[1:])), xs
    # Form8's transparent item takes the slot before Form7 and shows nothing.
    shot = strip(d)
    x8 = xs[0] - pitch - ICON_SIZE // 2
    assert x8 >= 0, "no slot for Form8's item"
    slot = [(y, x) for y in range(PANEL_HEIGHT) for x in range(x8, x8 + ICON_SIZE)]
    assert all(shot[y * SCREEN[0] + x] == background[y * SCREEN[0] + x] for y, x in slot), "Form8's slot shows pixels"
    # Never both protocols: nothing docked over XEmbed.
    assert d.icons(pid) == []
    return spots


def start(d, exe):
    """Bus and panel; the empty panel's pixels; then the program."""
    sni_hosts.start_bus(d)
    sni_hosts.start_lxqt_panel(d)
    background = strip(d)
    return background, d.start_program(exe)


def panel_popups(d):
    """Windows lxqt-panel shows besides the panel itself (tooltips)."""
    pid = d.procs["lxqt-panel"].pid
    shown = [(w, d.geometry(w)) for w in d.visible_windows(pid)]
    return [w for w, g in shown if g and g[4] and g[2:4] != (SCREEN[0], PANEL_HEIGHT)]


def item_property(d, service, prop):
    return sni_hosts.property_of(d, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", prop)


# ---- tests ----

def test_lxqt_walkthrough(d, exe, icons):
    """Everything a user does, with the icons in lxqt-panel."""
    background, prog = start(d, exe)
    spots = check_panel(d, background, icons, prog.pid)
    d.screenshot(os.path.join(d.dir, "lxqt-panel.png"), crop=(300, PANEL_HEIGHT, 0, 0))

    # The items as the protocol shows them; the tip only on the command icon.
    services = [i.split("/")[0] for i in registered_items(d)]
    for prop, value in (("Category", 'string "ApplicationStatus"'), ("Status", 'string "Active"'),
                        ("Title", 'string "trezvanik"'), ("ItemIsMenu", "boolean false"),
                        ("ToolTip", 'struct { string "" array [ ] string "%s" string "" }' % TIP)):
        value = "variant " + value
        assert item_property(d, services[-1], prop) == value, (prop, item_property(d, services[-1], prop))
    assert item_property(d, services[0], "ToolTip") == "", "a message icon has a tooltip"
    ids = [item_property(d, s, "Id") for s in services]
    assert len(set(ids)) == 8, ids

    # The panel shows the tip when the pointer rests on the command icon.
    d.move(*spots["Form1"])
    wait_for("the command icon's tooltip", lambda: panel_popups(d))
    d.screenshot(os.path.join(d.dir, "lxqt-tooltip.png"), crop=(400, 120, 0, 0))
    d.move(600, 600)
    wait_for("the tooltip to go", lambda: not panel_popups(d))

    # Each message icon opens the message box with its own line.
    shots = set()
    for name in ORDER[1:-1]:
        d.click(*spots[name])
        box = d.wait_window("^Trezvanik sovi")
        assert d.name(box) == "Trezvanik soviétique !"
        shots.add(d.pixels(box)[2])
        press_da(d, box)
    assert len(shots) == 6, "two icons showed the same box"
    # A right click on a message icon does nothing: by the time the next
    # left click's box shows, no other window has come.
    d.click(*spots["Form2"], button=3)
    d.click(*spots["Form3"])
    box = d.wait_window("^Trezvanik sovi")
    assert d.visible_windows(prog.pid) == [box], "a right click opened something"
    press_da(d, box)

    # The command icon: About box on the left button, farewell on the right.
    d.click(*spots["Form1"])
    about = d.wait_window("^About")
    d.run(d.probe, "watch", str(about), "8000", "152", check=False)
    d.key("space")
    d.wait_hidden(about)
    smalin_at(d, prog, spots["Form1"])
    wait_for("no item left", lambda: registered_items(d) == [])
    assert strip(d) == background, "the panel still shows something"


def test_lxqt_restart(d, exe, icons):
    """A panel that comes after the program, and one restarted (stopped, then
    killed) under the running program."""
    sni_hosts.start_bus(d)
    sni_hosts.start_lxqt_panel(d)
    background = strip(d)
    d.stop("lxqt-panel")
    prog = d.start_program(exe)
    wait_for("the program on the bus", lambda: sni_hosts.connections_of(d, prog.pid))
    for how in (None, signal.SIGTERM, signal.SIGKILL):
        if how:
            d.stop("lxqt-panel", how)
            assert prog.poll() is None, "the program died with the panel"
            wait_for("the watcher to go", lambda: not sni_hosts.has_owner(d, sni_hosts.WATCHER))
        sni_hosts.start_lxqt_panel(d)
        spots = check_panel(d, background, icons, prog.pid)
    d.click(*spots["Form4"])
    box = d.wait_window("^Trezvanik sovi")
    press_da(d, box)
    smalin_at(d, prog, spots["Form1"])


def test_xembed_fallback(d, exe, icons):
    """The watcher goes away: the icons move to the XEmbed tray that is
    there, and back to the items when a watcher comes again."""
    sni_hosts.start_bus(d)
    d.start_tray()
    sni_hosts.start_lxqt_panel(d)
    prog = d.start_program(exe)
    wait_for("eight registered items", lambda: len(registered_items(d)) == 8)
    assert d.icons(prog.pid) == [], "icons docked while the items show"
    d.stop("lxqt-panel")
    docked = wait_for("eight docked icons", lambda: (lambda i: len(i) == 8 and i)(d.icons(prog.pid)))
    # trayer puts the newest on the left: the command icon first.
    d.click(*(docked[1][1] + 16, docked[1][2] + 16))
    box = d.wait_window("^Trezvanik sovi")
    press_da(d, box)
    sni_hosts.start_lxqt_panel(d)
    wait_for("eight registered items", lambda: len(registered_items(d)) == 8)
    wait_for("the icons gone from trayer", lambda: d.icons(prog.pid) == [])
    # The bus itself goes: back to trayer, and the program goes on.
    d.stop("dbus", signal.SIGKILL)
    wait_for("eight docked icons", lambda: len(d.icons(prog.pid)) == 8)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)


def test_waybar(d, exe, icons):
    """A Wayland session without a screen: sway, waybar's tray, the dialogs
    through Xwayland. The headless backend has no input devices, so the
    clicks on the icons come as the host's calls over the bus; the dialogs'
    buttons are clicked through Xwayland."""
    width, height, bar = 1024, 768, 34
    # A screen reader, where the desktop's accessibility is installed, reads
    # where sway really put the box (it centres windows below its bar).
    reader = not test_atspi.missing()
    if reader:
        services = os.path.join(d.dir, "services")
        os.makedirs(services, exist_ok=True)
        shutil.copy(test_atspi.LAUNCHER_SERVICE, services)
        d.env = dict(os.environ, GSETTINGS_BACKEND="memory")
        d.env.pop("NO_AT_BRIDGE", None)
        d.env.pop("AT_SPI_BUS_ADDRESS", None)
    sni_hosts.start_sway(d, width, height, bar, services=services if reader else None)
    if reader:
        test_atspi.set_enabled(d, True)

    def bar_pixels():
        path = os.path.join(d.dir, "bar.png")
        d.run("grim", "-g", "0,0 %dx%d" % (width, bar), path)
        return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
    empty = bar_pixels()
    # Through Xwayland, by choice: a reachable compositor is otherwise the
    # program's first choice.
    prog = d.start_program(exe, "--backend=x11")
    wait_for("eight registered items", lambda: len(registered_items(d)) == 8)
    wait_for("the items in the bar", lambda: bar_pixels() != empty)
    d.run("grim", "-g", "0,0 320x%d" % bar, os.path.join(d.dir, "waybar.png"))
    services = [i.split("/")[0] for i in registered_items(d)]
    command = [s for s in services if "Zdrazvou" in item_property(d, s, "ToolTip")]
    assert len(command) == 1, "one command icon expected"

    def call(service, method):
        out = sni_hosts.bus_call(d, "--dest=" + service, "/StatusNotifierItem", "org.kde.StatusNotifierItem." + method,
                                 "int32:0", "int32:0")
        assert out.startswith("method return"), out

    # Activate on each message icon: the message box shows through Xwayland;
    # the compositor's close request hides it.
    shots = set()
    for service in services:
        if service == command[0]:
            continue
        call(service, "Activate")
        box = d.wait_window("^Trezvanik sovi")
        first = not shots
        shots.add(d.pixels(box)[2])
        if reader and first:
            [read] = test_atspi.windows_when(d, prog.pid, "the box read", lambda ws: len(ws) == 1, timeout=20)
            x, y, w, h, _ = d.geometry(box)
            assert read["extents"] == [x, y, w, h], (read["extents"], (x, y, w, h))
            bx, by = read["children"][1]["extents"][:2]
            assert (bx - x, by - y) == (80, 56), read
        press_da(d, box)
    assert len(shots) == 7, "two icons showed the same box"
    call(command[0], "Activate")
    about = d.wait_window("^About")
    d.run(d.probe, "watch", str(about), "8000", "152", check=False)
    x, y, _, _, _ = d.geometry(about)
    if reader:  # the About box answers where it is, its button too
        [read] = test_atspi.windows_when(d, prog.pid, "the About box read", lambda ws: len(ws) == 1, timeout=20)
        assert read["extents"] == [x, y, 214, 152] and "showing" in read["states"], read
        assert read["children"][3]["extents"] == [x + 80, y + 112, 54, 25], read
    d.click(x + 80 + 27, y + 112 + 12)
    d.wait_hidden(about)
    call(command[0], "ContextMenu")
    farewell = d.wait_window("^      $")
    d.run("grim", os.path.join(d.dir, "farewell.png"))
    x, y, _, _, _ = d.geometry(farewell)
    d.click(x + 112 + 37, y + 176 + 12)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    wait_for("no item left", lambda: registered_items(d) == [])
    wait_for("the bar empty again", lambda: bar_pixels() == empty)


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def main():
    ap = desktop.arguments(sorted(TESTS))
    ap.add_argument("--resources", required=True)
    a = ap.parse_args()
    wayland = a.test == "waybar"
    skip = skip_code(desktop.tools_missing() + sni_hosts.tools_missing(
        *(("sway", "waybar", "grim", "Xwayland", "xhost", "setpriv") if wayland else ())))
    if skip is not None:
        return skip
    d = Desktop(os.path.abspath(a.probe), a.keep)

    def body():
        icons = load_icons(a.resources)
        if not wayland:
            d.start_x()
        TESTS[a.test](d, os.path.abspath(a.exe), icons)

    return run(d, body)


if __name__ == "__main__":
    sys.exit(main())
