#!/usr/bin/env python3
"""The Windows program under Wine on a screen set to 192 dpi: the message
box and the farewell dialog scaled, centred, their buttons where the
scaled layout puts them, and the end through "Smalin".

    test_wine_dpi.py --prefix DIR --probe PATH --exe PATH [--keep DIR]

Wine's resolution is the prefix's LogPixels (HKCU\\Control Panel\\Desktop,
the value Wine 8 reads when a process starts). The prefix is shared with
the other Wine tests: the value is put back as it was before the test ends.
Exit 0 pass, 1 fail, 77 when Wine or the desktop tools are not installed."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import main_with_setting, reg, stop_wine, wait_for  # noqa: E402

SCREEN = (1024, 768)
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
# Wine's dialog frame at 192 dpi around a client area: left, top, right, bottom.
FRAME = (3, 40, 3, 3)
# Each layout scales by its text's measured height over the stored one.
# The message box's "MS Sans Serif" is at 192 dpi Wine's large-fonts set
# (sseriff.fon): the largest strike within the doubled 8-point request
# (22 pixels) is 20 high, so it scales by 20/13, as at 144 dpi. The
# farewell dialog's face is not installed and the scalable face in its
# place doubles: 28/14.
BOX_RATIO = (20, 13)
FAREWELL_RATIO = (28, 14)


def scaled(v, ratio):
    return (v * ratio[0] * 2 + ratio[1]) // (ratio[1] * 2)


BOX_CLIENT = (scaled(224, BOX_RATIO), scaled(92, BOX_RATIO))
FAREWELL_CLIENT = (scaled(309, FAREWELL_RATIO), scaled(230, FAREWELL_RATIO))


def log_pixels(prefix):
    """The value as set now, or None when there is none."""
    out = reg(prefix, "query", DESKTOP_KEY, "/v", "LogPixels").stdout
    m = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


def set_log_pixels(prefix, value):
    if value is None:
        r = reg(prefix, "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
    else:
        r = reg(prefix, "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f")
    assert r.returncode == 0, r.stdout + r.stderr
    # Wine's processes read it when they start: none of the old ones may live on.
    stop_wine(prefix)


def client_of(d, xid):
    x, y, w, h, _ = d.geometry(xid)
    return x + FRAME[0], y + FRAME[1], w - FRAME[0] - FRAME[2], h - FRAME[1] - FRAME[3]


def centre(icon):
    _, x, y, w, h = icon
    return x + w // 2, y + h // 2


def click_button(d, client, ratio, left, top):
    """The middle of a 75 x 25 button of the layout at (left, top), scaled."""
    x, y, _, _ = client
    d.click(x + scaled(left, ratio) + scaled(75, ratio) // 2, y + scaled(top, ratio) + scaled(25, ratio) // 2)


def check_placed(name, client):
    """On the screen as a whole, its middle at the screen's middle. The core
    centres with the frame of 96 dpi, Wine draws a taller caption: a few
    rows of leeway."""
    x, y, w, h = client
    assert x - FRAME[0] >= 0 and y - FRAME[1] >= 0 and x + w + FRAME[2] <= SCREEN[0] and y + h + FRAME[3] <= SCREEN[1], \
        (name, client)
    assert abs(2 * x + w - SCREEN[0]) <= 1 and abs(2 * y + h - SCREEN[1]) <= 2 * FRAME[1], (name, client)


def test(d, a):
    d.start_x()
    d.start_tray()
    prog = d.start_program(a.exe)
    # In the order added (Wine makes their windows so): the command icon last.
    icons = sorted(d.settled_icons(0))

    d.click(*centre(icons[1]))
    box = d.wait_window("^Trezvanik sovi")
    client = client_of(d, box)
    print("message box: client %d x %d at %d,%d" % (client[2], client[3], client[0], client[1]))
    assert client[2:] == BOX_CLIENT, client
    check_placed("message box", client)
    # Wine paints a window a moment after mapping it; the line's text is
    # dark on the system's face colour (COLOR_BTNFACE).
    face = d.system_colors(a.colors, 15)[0]

    def painted():
        _, _, px = d.pixels(crop=(client[2], client[3], client[0], client[1]))
        return px[:3] == face and any(sum(px[i:i + 3]) < 100 for i in range(0, len(px), 3))
    wait_for("the box painted", painted, 30)
    d.screenshot(os.path.join(d.dir, "message-box-192.png"), box)
    click_button(d, client, BOX_RATIO, 80, 56)
    d.wait_hidden(box)

    d.click(*centre(icons[-1]), button=3)
    farewell = d.wait_window("^      $")
    client = client_of(d, farewell)
    print("farewell dialog: client %d x %d at %d,%d" % (client[2], client[3], client[0], client[1]))
    assert client[2:] == FAREWELL_CLIENT, client
    check_placed("farewell dialog", client)
    d.screenshot(os.path.join(d.dir, "farewell-192.png"), farewell)
    click_button(d, client, FAREWELL_RATIO, 112, 176)
    rc = prog.wait(20)
    d.procs.pop("program", None)
    assert rc == 0, "exit code %d" % rc


if __name__ == "__main__":
    sys.exit(main_with_setting(test, log_pixels, set_log_pixels, 192))
