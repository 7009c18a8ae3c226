#!/usr/bin/env python3
"""Runs the program on a virtual display with a window manager (icewm, its
own tray turned off) and a tray (trayer), opens each dialog once as a user
would, and saves screenshots of the tray and of each dialog with its frame.

    tools/run_demo.py --exe PATH --probe PATH --out FOLDER [--dpi 192]

With --dpi 192 the desktop asks programs for twice the resolution (Xft.dpi
through xrdb), and every dialog is twice its size."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop, wait_for  # noqa: E402
from test_desktop import centre, eight_icons, open_message_box, watch  # noqa: E402


def framed(d, xid):
    """The crop (width, height, x, y) of a window with icewm's frame around it."""
    x, y, w, h, _ = d.geometry(xid)
    left, right, top, bottom = 2, 2, 21, 2
    return (w + left + right, h + top + bottom, x - left, y - top)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--dpi", type=int, choices=(96, 192), default=96)
    a = ap.parse_args()
    k = a.dpi // 96
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    shot = lambda name: os.path.join(out, name)
    with Desktop(os.path.abspath(a.probe), out) as d:
        d.start_x()
        if a.dpi != 96:
            d.set_dpi(a.dpi)
        d.start_wm()
        d.start_tray()
        prog = d.start_program(os.path.abspath(a.exe))
        icons = eight_icons(d, prog.pid)
        width = icons[-1][1] + icons[-1][3] + 1
        d.screenshot(shot("01-tray.png"), crop=(width, 34, 0, 0))
        print("tray: %d icons docked" % len(icons))

        d.move(*centre(icons[0]))
        tip = d.wait_window("^Zdrazvou")
        tx, ty, tw, th, _ = d.geometry(tip)
        d.screenshot(shot("02-tooltip.png"), crop=(max(width, tx + tw) + 4, ty + th + 4, 0, 0))
        print("tooltip: %s" % d.name(tip))
        d.move(600, 600)
        d.wait_hidden(tip)

        box = open_message_box(d, icons[1])
        d.screenshot(shot("03-message-box.png"), crop=framed(d, box))
        d.screenshot(shot("06-desktop.png"))
        print("message box: %s" % d.name(box))
        bx, by = d.geometry(box)[:2]
        d.click(bx + k * (80 + 37), by + k * (56 + 12))
        d.wait_hidden(box)

        d.click(*centre(icons[0]))
        about = d.wait_window("^About")
        watch(d, about, 152 * k)
        d.screenshot(shot("04-about.png"), about)
        print("About box unrolled")
        d.key("space")
        d.wait_hidden(about)

        d.click(*centre(icons[0]), button=3)
        farewell = d.wait_window("^      $")
        d.screenshot(shot("05-farewell.png"), crop=framed(d, farewell))
        x, y = d.geometry(farewell)[:2]
        d.click(x + k * (112 + 37), y + k * (176 + 12))
        rc = prog.wait(10)
        d.procs.pop("program", None)
        print("Smalin: the program ended with exit code %d" % rc)
    for name in ("xvfb.log", "trayer.log", "icewm.log", "icewm.prefs", "program.log", "grab.rgb", "dpi.ad"):
        if os.path.exists(shot(name)):
            os.remove(shot(name))
    print("screenshots in " + out)
    return 0 if rc == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
