"""The program under KWin, which asks its clients for a fractional scale
(wp_fractional_scale_v1, with wp_viewporter). KWin runs on its X11 backend
in Xvfb, as weston does in test_weston.py, whose watcher (lxqt-panel) and
helpers it shares.

    test_kwin.py --exe PATH fractional_scale [--keep DIR]"""

import os
import re
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni_hosts  # noqa: E402
from desktop import Desktop, run, skip_code, wait_for  # noqa: E402
from test_weston import SCREEN, activate, message_items, x11_box  # noqa: E402

OUTPUT = (400, 300)  # KWin's output, in its logical size, at the top left of the screen
SHOWN = (600, 450, 0, 0)  # the same at scale 1.5: its pixels


def start_kwin(d, scale):
    runtime = d.env["XDG_RUNTIME_DIR"]
    if os.geteuid() == 0:
        os.chown(runtime, sni_hosts.NOBODY, sni_hosts.NOBODY)
        os.chmod(d.dir, 0o755)
    # Debian's binary carries a file capability (for its scheduling) that a
    # container may not grant, and then it does not start: a copy without.
    kwin = os.path.join(d.dir, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland"), kwin)
    # Drawn without OpenGL, and off the test's session bus.
    env = dict(d.env, KWIN_COMPOSE="Q")
    env.pop("DBUS_SESSION_BUS_ADDRESS")
    d.spawn("kwin", sni_hosts.as_host_user(
        [kwin, "--x11-display", d.display, "--width", str(OUTPUT[0]), "--height", str(OUTPUT[1]),
         "--scale", scale, "--socket", "trez-kwin", "--no-lockscreen", "--no-global-shortcuts"]), env=env)
    wait_for("KWin's socket", lambda: os.path.exists(os.path.join(runtime, "trez-kwin")), timeout=30)


def find_picture(d, picture, size):
    """Where KWin's output shows `picture` (RGB rows of `size`), or None."""
    sw, _, px = d.pixels(crop=SHOWN)
    w, h = size
    first = picture[:w * 3]
    i = px.find(first)
    while i >= 0:
        if i % 3 == 0 and all(px[i + y * sw * 3:][:w * 3] == picture[y * w * 3:][:w * 3] for y in range(h)):
            return divmod(i // 3, sw)[::-1]
        i = px.find(first, i + 1)
    return None


def test_fractional_scale(d, exe):
    """At KWin's scale 1.5 the message box is drawn at 144 dpi in a buffer
    of the size KWin shows it at (the viewport gives the window's size), so
    that its client area is, pixel for pixel, what X11 draws at 144 dpi.
    Its first showing comes before KWin has said which scale it wants, and
    is drawn for the output's whole scale, 2; the next one at 1.5."""
    d.start_x(SCREEN)
    d.set_dpi(144)
    sni_hosts.start_bus(d)
    sni_hosts.start_lxqt_panel(d)
    wanted, reference, size = x11_box(d, exe)
    with open(os.path.join(d.dir, "x11.rgb"), "wb") as f:  # for a look when the test fails
        f.write(reference)
    start_kwin(d, "1.5")
    env = dict(d.env, WAYLAND_DISPLAY="trez-kwin", WAYLAND_DEBUG="client")
    env.pop("DISPLAY")
    prog = d.spawn("program", [exe], env=env)
    items = message_items(d)
    centre = (SHOWN[0] // 2, SHOWN[1] // 2)  # KWin centres the dialogs on its output
    activate(d, items[wanted])
    wait_for("the box shown", lambda: ".enter(wl_output" in d.program_log())
    time.sleep(0.5)
    d.screenshot(os.path.join(d.dir, "first.png"), crop=SHOWN)
    # Space, to KWin's window under the pointer, which gives it to the box.
    d.run("xdotool", "mousemove", *map(str, centre))
    d.run("xdotool", "key", "space")
    wait_for("the box closed", lambda: re.search(r"-> xdg_toplevel@\d+\.destroy\(\)", d.program_log()))
    activate(d, items[wanted])
    try:
        wait_for("the box at 1.5, its client area as X11 draws it at 144 dpi",
                 lambda: find_picture(d, reference, size), timeout=10)
    finally:
        d.screenshot(os.path.join(d.dir, "second.png"), crop=SHOWN)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program")
    log = d.program_log()
    assert "preferred_scale(180)" in log, "KWin asked for no scale of 1.5"
    geometries = re.findall(r"set_window_geometry\(0, 0, (\d+), (\d+)\)", log)
    assert geometries[0] == ("224", "92"), geometries  # drawn at 2, shown at its size
    dest = "set_destination(%d, %d)" % ((size[0] * 2 + 2) // 3, (size[1] * 2 + 2) // 3)
    assert dest in log, "no viewport of the box's size: " + dest


def main():
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--keep")
    ap.add_argument("test", choices=["fractional_scale"])
    a = ap.parse_args()
    code = skip_code(sni_hosts.tools_missing("kwin_wayland", "Xvfb", "xdotool", "xwininfo", "import"))
    if code is not None:
        return code
    d = Desktop(None, a.keep)
    return run(d, lambda: test_fractional_scale(d, a.exe))


if __name__ == "__main__":
    sys.exit(main())
