#!/usr/bin/env python3
"""Runs the Windows program under Wine on a virtual display with a tray
(trayer), in a fresh Wine prefix, opens each dialog once as a user would,
and saves screenshots named like the Linux demo's.

    tools/run_wine_demo.py --exe PATH --probe PATH --out FOLDER"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
from test_wine import centre, open_message_box, painted, press_da  # noqa: E402
from wine_desktop import WineDesktop, make_prefix, remove_prefix, wait_for  # noqa: E402


def drawn(d, xid):
    """Waits until Wine has painted the window (it paints a moment after
    mapping it): not one colour, and the same in two looks in a row."""
    def look():
        first = d.pixels(xid)[2]
        time.sleep(0.1)
        return len(set(first[i:i + 3] for i in range(0, len(first), 3))) > 1 and first == d.pixels(xid)[2]
    wait_for("window %#x painted" % xid, look, 30)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    shot = lambda name: os.path.join(out, name)
    work = tempfile.mkdtemp(prefix="trez-wine-demo-")
    prefix = os.path.join(work, "prefix")
    print("making a fresh Wine prefix ...")
    make_prefix(prefix)
    rc = 1
    try:
        with WineDesktop(os.path.abspath(a.probe), prefix, work) as d:
            d.start_x()
            d.start_tray()
            prog = d.start_program(os.path.abspath(a.exe))
            # In the order of adding: Form8's icon first, Form2's next to last,
            # the command icon last; where each lies is the tray's affair.
            icons, _ = painted(d)
            form2, cmd = icons[-2], icons[-1]
            width = max(i[1] + i[3] for i in icons) + 1
            d.screenshot(shot("01-tray.png"), crop=(width, 34, 0, 0))
            print("tray: %d icons docked" % len(icons))

            before = set(d.search(""))
            d.move(*centre(d, cmd))
            tip = wait_for("the tooltip", lambda: [w for w in set(d.search("")) - before
                                                   if (d.geometry(w) or (0, 0, 0, 0))[1] >= 34])[0]
            tx, ty, tw, th, _ = d.geometry(tip)
            d.screenshot(shot("02-tooltip.png"), crop=(max(width, tx + tw) + 4, ty + th + 4, 0, 0))
            d.move(600, 600)
            d.wait_hidden(tip)

            box = open_message_box(d, form2)
            drawn(d, box)
            d.screenshot(shot("03-message-box.png"), box)
            d.screenshot(shot("06-desktop.png"))
            press_da(d, box)

            d.click(*centre(d, cmd))
            about = d.wait_window("^About")
            wait_for("the About box unrolled", lambda: d.geometry(about)[3] == 152)
            drawn(d, about)
            d.screenshot(shot("04-about.png"), about)
            d.key("space")
            d.wait_hidden(about)

            d.click(*centre(d, cmd), button=3)
            farewell = d.wait_window("^      $")
            drawn(d, farewell)
            d.screenshot(shot("05-farewell.png"), farewell)
            x, y = d.geometry(farewell)[:2]
            d.click(x + 3 + 112 + 37, y + 22 + 176 + 12)
            rc = prog.wait(20)
            d.procs.pop("program", None)
            print("Smalin: the program ended with exit code %d" % rc)
    finally:
        remove_prefix(prefix)
        for name in os.listdir(work):
            path = os.path.join(work, name)
            if os.path.isfile(path):
                os.remove(path)
        os.rmdir(work)
    print("screenshots in " + out)
    return 0 if rc == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
