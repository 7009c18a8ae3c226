#!/usr/bin/env python3
"""The Windows program under Wine with the desktop's own colours: the
button face and the window text set in the prefix's registry before the
start, as a theme sets them. The message box and the farewell dialog are
painted in those colours; the farewell dialog stays white, as its layout
says. Screenshots of both go to the log folder.

    test_wine_colors.py --prefix DIR --probe PATH --exe PATH --colors PATH [--keep DIR]

Wine reads HKCU\\Control Panel\\Colors when a process starts. The prefix is
shared with the other Wine tests: the values are put back before the end.
Exit 0 pass, 1 fail, 77 when Wine or the desktop tools are not installed."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_wine import BOX_CLIENT, FAREWELL_CLIENT, centre, client_of, eight_icons  # noqa: E402
from wine_desktop import main_with_setting, reg, wait_for  # noqa: E402

COLORS_KEY = r"HKCU\Control Panel\Colors"
# A light theme of its own, far from every default, still readable on the
# farewell dialog's white: the face light blue, the text dark red.
THEME = {"ButtonFace": (192, 220, 240), "WindowText": (128, 0, 64)}
COLOR_NUMBERS = {"ButtonFace": 15, "WindowText": 8}
WHITE = bytes((255, 255, 255))


def color_values(prefix):
    """The key's values by name, as "r g b" strings."""
    out = reg(prefix, "query", COLORS_KEY).stdout
    return dict(re.findall(r"^\s*(\w+)\s+REG_SZ\s+(.*?)\s*$", out, re.M))


def apply(prefix, values):
    """One import for all the values (each start of Wine's tools is slow);
    None deletes a value."""
    lines = ["REGEDIT4", "", "[%s]" % COLORS_KEY.replace("HKCU", "HKEY_CURRENT_USER")]
    lines += ['"%s"=%s' % (name, "-" if value is None else '"%s"' % value) for name, value in values.items()]
    path = os.path.join(prefix, "theme.reg")
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    r = reg(prefix, "import", "Z:" + path.replace("/", "\\"))
    os.remove(path)
    assert r.returncode == 0, r.stdout + r.stderr


def pixel_set(px, w, box):
    """The distinct colours inside box = (left, top, right, bottom)."""
    left, top, right, bottom = box
    return {px[(y * w + x) * 3:(y * w + x) * 3 + 3] for y in range(top, bottom) for x in range(left, right)}


def look(d, xid, size, checks, name):
    """Waits until Wine has painted the window as `checks` expects, then
    keeps a screenshot."""
    x, y, w, h = client_of(d.geometry(xid))
    assert (w, h) == size, (name, w, h)

    def painted():
        _, _, px = d.pixels(crop=(w, h, x, y))
        return all(check(px, w) for check in checks)
    wait_for(name + " painted in the theme's colours", painted, 30)
    d.screenshot(os.path.join(d.dir, name + ".png"), xid)
    return x, y


def test(d, a):
    face, text = (bytes(THEME[k]) for k in ("ButtonFace", "WindowText"))
    d.start_x()
    d.start_tray()
    told = d.system_colors(a.colors, COLOR_NUMBERS["ButtonFace"], COLOR_NUMBERS["WindowText"])
    assert told == [face, text], "the prefix did not take the theme: %r" % told
    prog = d.start_program(a.exe)
    icons = eight_icons(d)

    # The message box: the face at its corners, its line in the text colour
    # and in nothing darker, the button's face.
    d.click(*centre(d, icons[2]))
    box = d.wait_window("^Trezvanik sovi")
    label, button = (10, 24, 214, 37), (83, 59, 152, 76)
    x, y = look(d, box, BOX_CLIENT, [
        lambda px, w: px[:3] == face and px[-3:] == face,
        lambda px, w: text in pixel_set(px, w, label) and all(sum(p) >= sum(text) for p in pixel_set(px, w, label)),
        lambda px, w: face in pixel_set(px, w, button),
    ], "message-box-theme")
    d.click(x + 80 + 37, y + 56 + 12)
    d.wait_hidden(box)

    # The farewell dialog: white by its layout, its lines in the text colour,
    # the button's face the theme's.
    d.click(*centre(d, icons[-1]), button=3)
    farewell = d.wait_window("^      $")
    x, y = look(d, farewell, FAREWELL_CLIENT, [
        lambda px, w: px[:3] == WHITE,
        lambda px, w: text in pixel_set(px, w, (16, 32, 300, 47)),
        lambda px, w: face in pixel_set(px, w, (115, 179, 184, 196)),
    ], "farewell-theme")
    d.click(x + 112 + 37, y + 176 + 12)
    rc = prog.wait(20)
    d.procs.pop("program", None)
    assert rc == 0, "exit code %d" % rc


if __name__ == "__main__":
    sys.exit(main_with_setting(test, lambda prefix: {name: color_values(prefix).get(name) for name in THEME},
                               apply, {name: "%d %d %d" % rgb for name, rgb in THEME.items()}))
