"""The program under weston, which offers no xdg-decoration: the dialogs get
the caption the program draws. weston's headless backend has no seat at
all, so weston runs on its X11 backend in Xvfb, where xdotool's pointer is
its seat's; the program still speaks only Wayland to it. lxqt-panel is the
status-notifier watcher; the dialogs are opened through the items' own
Activate, as a host would.

    test_weston.py --exe PATH caption|scale_2 [--keep DIR] [--screenshot PNG]"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni_hosts  # noqa: E402
from desktop import Desktop, run, skip_code, wait_for  # noqa: E402

SCREEN = (1280, 800)
OUTPUT = (640, 480)  # weston's window, at the top left of the screen, in its pixels
MESSAGE_BOX = "Trezvanik soviétique !"
CLIENT = (224, 92)
EDGE, TOP = 3, 22  # the classic dialog frame round the client area
FACE = bytes((212, 208, 200))
ACTIVE = bytes((10, 36, 106))  # where an active title bar's gradient starts
INACTIVE = bytes((128, 128, 128))


def message_items(d):
    """The running program's message items by their Id (which stays the
    same from run to run), as lxqt-panel's watcher lists them."""
    def find():
        items = {}
        for name in [i.split("/")[0] for i in sni_hosts.registered_items(d)]:
            item_id = sni_hosts.property_of(d, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Id")
            tip = sni_hosts.property_of(d, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip")
            if item_id and "Zdrazvou" not in tip:
                items[item_id.split('"')[1]] = name
        return len(items) == 7 and items
    return wait_for("the seven message items", find)


def activate(d, name):
    out = sni_hosts.bus_call(d, "--dest=" + name, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                             "int32:0", "int32:0")
    assert out.startswith("method return"), out


class Output:
    """weston's output as the X server shows it."""

    def __init__(self, d, xid):
        self.d, self.xid = d, xid
        g = d.geometry(xid)
        self.x, self.y, self.w_px, self.h_px = g[0], g[1], g[2], g[3]

    def shot(self):
        w, h, px = self.d.pixels(self.xid)
        self.w, self.px = w, px
        return self

    def at(self, x, y):
        return self.px[(y * self.w + x) * 3:][:3]

    def frames(self, start, scale=1):
        """Top-left corners of the drawn frames whose title bar starts in
        `start`: the bar 3 pixels (at scale 1) in from a raised
        face-coloured edge."""
        found = []
        edge = EDGE * scale
        i = self.px.find(start)
        while i >= 0:
            y, x = divmod(i // 3, self.w)
            if i % 3 == 0 and x >= edge and y >= edge and self.at(x - 1, y) == FACE \
                    and self.at(x, y - 1) == FACE and self.at(x - edge, y - edge) == FACE:
                found.append((x - edge, y - edge))
            i = self.px.find(start, i + 1)
        return found

    def bar_width(self, fx, fy, scale=1):
        """The outer width of the frame at (fx, fy): the title bar's second
        row runs up to the face of the right-hand border."""
        x = fx + EDGE * scale
        while self.at(x, fy + EDGE * scale + 1) != FACE:
            x += 1
        return x - fx + EDGE * scale

    def rows(self, x, y, w, h):
        return b"".join(self.px[((y + j) * self.w + x) * 3:][:w * 3] for j in range(h))


def session(d, scale=1, dpi=None):
    d.start_x(SCREEN)
    if dpi:
        d.set_dpi(dpi)
    sni_hosts.start_bus(d)
    sni_hosts.start_lxqt_panel(d)
    runtime = d.env["XDG_RUNTIME_DIR"]
    if os.geteuid() == 0:
        os.chown(runtime, sni_hosts.NOBODY, sni_hosts.NOBODY)
        os.chmod(d.dir, 0o755)
    d.spawn("weston", sni_hosts.as_host_user(
        ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=%d" % (OUTPUT[0] // scale),
         "--height=%d" % (OUTPUT[1] // scale), "--scale=%d" % scale, "--socket=trez-weston", "--no-config",
         "--idle-time=0"]))
    wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, "trez-weston")), timeout=20)
    log = os.path.join(d.dir, "weston.log")
    xid = wait_for("weston's window", lambda: re.search(r"x11 output \d+x\d+, window id (\d+)", open(log).read()),
                   timeout=20).group(1)
    return Output(d, int(xid))


def x11_box(d, exe, size=None):
    """The X11 backend's rendering of a message box (with no window manager,
    its window is the client area alone), its size, and the Id of the item
    that opened it (the same in every run)."""
    x11 = d.start_program(exe, "--backend=x11")
    items = message_items(d)
    wanted = sorted(items)[0]
    activate(d, items[wanted])
    xid = int(wait_for("the X11 box", lambda: d.run("xdotool", "search", "--name", MESSAGE_BOX, check=False)
                       .split())[0])
    wait_for("the X11 box mapped", lambda: (d.geometry(xid) or (0,) * 5)[4])
    time.sleep(0.3)  # drawn
    w, h, reference = d.pixels(xid)
    assert size in (None, (w, h)), (w, h)
    x11.send_signal(signal.SIGTERM)
    assert x11.wait(10) == 0
    d.procs.pop("program")
    wait_for("no item left", lambda: sni_hosts.registered_items(d) == [])
    return wanted, reference, (w, h)


def start_wayland_program(d, exe, out, socket="trez-weston"):
    env = dict(d.env, WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="client")
    env.pop("DISPLAY")
    # weston draws its pointer into the output: out of the dialogs' way.
    corner = (out.x + out.w_px - 4, out.y + out.h_px - 4)
    d.run("xdotool", "mousemove", *map(str, corner))
    return d.spawn("program", [exe], env=env), corner


def test_caption(d, exe, screenshot):
    out = session(d)
    wanted, reference, _ = x11_box(d, exe, CLIENT)

    # The same box on weston, in the caption the program draws round it.
    prog, corner = start_wayland_program(d, exe, out)
    items = message_items(d)
    activate(d, items[wanted])

    def framed():
        shot = out.shot()
        found = shot.frames(ACTIVE)
        return len(found) == 1 and shot.rows(found[0][0] + EDGE, found[0][1] + TOP, *CLIENT) == reference \
            and found[0]
    try:
        fx, fy = wait_for("the box in its drawn frame, its client area as X11 draws it", framed)
    finally:
        d.screenshot(os.path.join(d.dir, "weston.png"), out.xid)
    assert out.bar_width(fx, fy) == CLIENT[0] + 2 * EDGE
    bar = out.rows(fx + EDGE, fy + EDGE + 2, CLIENT[0], 14)
    assert bytes((255, 255, 255)) in [bar[i:i + 3] for i in range(0, len(bar), 3)], "no caption in the title bar"
    # No close box: the message box offers no closing (its BorderIcons are empty).
    assert FACE not in [bar[i:i + 3] for i in range(0, len(bar), 3)], "a close box on the message box"

    # Dragged by its title bar, it moves with the pointer, pixels and all.
    # (Towards the output's middle, wherever weston placed it.)
    dx = -40 if fx > OUTPUT[0] // 2 else 40
    dy = -30 if fy > OUTPUT[1] // 2 else 30
    x, y = out.x + fx + 60, out.y + fy + EDGE + 8
    d.run("xdotool", "mousemove", str(x), str(y))
    time.sleep(0.2)
    d.run("xdotool", "mousedown", "1")
    time.sleep(0.3)  # the program asks weston to move it
    for step in range(1, 6):
        d.run("xdotool", "mousemove", str(x + dx * step // 5), str(y + dy * step // 5))
    d.run("xdotool", "mouseup", "1")
    d.run("xdotool", "mousemove", *map(str, corner))
    moved = (fx + dx, fy + dy)
    try:
        wait_for("the box moved by the drag, its client area as before", lambda: out.shot().frames(ACTIVE) == [moved]
                 and out.rows(moved[0] + EDGE, moved[1] + TOP, *CLIENT) == reference)
    finally:
        d.screenshot(os.path.join(d.dir, "moved.png"), out.xid)

    # A second message icon: the error box over the box, with a close box,
    # which closes it as its OK would; the box beneath stays open.
    activate(d, items[sorted(items)[1]])
    error = wait_for("the error box", lambda: (lambda f: len(f) == 1 and f[0] != moved and f[0])(
        out.shot().frames(ACTIVE)))
    width = out.bar_width(*error)
    error_height = TOP + 90 + EDGE  # the error box's client area is 90 high
    if not (error[0] <= moved[0] < error[0] + width and error[1] <= moved[1] < error[1] + error_height):
        assert out.frames(INACTIVE) == [moved], "the box beneath is not shown as inactive"
    box = (error[0] + width - EDGE - 2 - 16, error[1] + EDGE + 2)
    assert out.at(box[0] + 2, box[1] + 2) == FACE and out.at(box[0] + 8, box[1] + 7) == bytes(3), "no close box"
    if screenshot:
        left, top = min(error[0], moved[0]) - 8, min(error[1], moved[1]) - 8
        right = max(error[0] + width, moved[0] + CLIENT[0] + 2 * EDGE) + 8
        bottom = max(error[1] + error_height, moved[1] + CLIENT[1] + TOP + EDGE) + 8
        left, top, right, bottom = max(0, left), max(0, top), min(OUTPUT[0], right), min(OUTPUT[1], bottom)
        d.screenshot(screenshot, out.xid, crop=(right - left, bottom - top, left, top))
    d.click(out.x + box[0] + 8, out.y + box[1] + 7)
    d.run("xdotool", "mousemove", *map(str, corner))
    wait_for("the error box closed", lambda: out.shot().frames(ACTIVE) == [moved], timeout=5)
    # Closed by the window system's request: the box beneath stays.
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program")
    log = d.program_log()
    assert re.search(r"-> xdg_toplevel@\d+\.move\(wl_seat@\d+, \d+\)", log), "no move asked of weston"
    assert "set_window_geometry(0, 0, %d, %d)" % (CLIENT[0] + 2 * EDGE, CLIENT[1] + TOP + EDGE) in log


def test_scale_2(d, exe):
    """At output scale 2 the box is drawn at twice its size, its client area
    as X11 draws it at 192 dpi, in a frame twice as thick: nothing stretched
    by weston, whose filter would blur the edges."""
    out = session(d, scale=2, dpi=192)
    size = (2 * CLIENT[0], 2 * CLIENT[1])
    wanted, reference, _ = x11_box(d, exe, size)
    prog, _ = start_wayland_program(d, exe, out)
    activate(d, message_items(d)[wanted])

    def framed():
        shot = out.shot()
        found = shot.frames(ACTIVE, 2)
        return len(found) == 1 and shot.rows(found[0][0] + 2 * EDGE, found[0][1] + 2 * TOP, *size) == reference \
            and found[0]
    try:
        fx, fy = wait_for("the box at scale 2, its client area as X11 draws it at 192 dpi", framed)
    finally:
        d.screenshot(os.path.join(d.dir, "weston-scale2.png"), out.xid)
    assert out.bar_width(fx, fy, 2) == size[0] + 4 * EDGE
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program")
    assert "set_buffer_scale(2)" in d.program_log(), "no buffer at scale 2"


def main():
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--keep")
    ap.add_argument("--screenshot", help="where to save the two dialogs' drawn captions")
    ap.add_argument("test", choices=["caption", "scale_2"])
    a = ap.parse_args()
    code = skip_code(sni_hosts.tools_missing("weston", "Xvfb", "xdotool", "xwininfo", "import"))
    if code is not None:
        return code
    d = Desktop(None, a.keep)
    if a.test == "caption":
        return run(d, lambda: test_caption(d, a.exe, a.screenshot))
    return run(d, lambda: test_scale_2(d, a.exe))


if __name__ == "__main__":
    sys.exit(main())
