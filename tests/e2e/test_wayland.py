"""The program on a Wayland desktop with no X server: sway on its headless
backend (Xwayland off), waybar's tray, a virtual pointer and keyboard
(wayland_seat.py), screenshots by grim. Each test gets a session of its own."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import sni_hosts  # noqa: E402
from desktop import Desktop, run, skip_code, wait_for  # noqa: E402
from sni_hosts import registered_items  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT, BAR = 1024, 768, 34


class Session:
    """sway, waybar and a seat with a pointer and a keyboard."""

    def __init__(self, d, exe):
        self.d, self.exe = d, exe
        sni_hosts.start_sway(d, WIDTH, HEIGHT, BAR, xwayland=False)
        log = open(os.path.join(d.dir, "seat.log"), "wb")
        self.seat = subprocess.Popen([sys.executable, os.path.join(HERE, "wayland_seat.py")], env=d.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        d.procs["seat"] = self.seat
        if self.seat.stdout.readline().strip() != b"ready":
            raise AssertionError("no virtual seat: see seat.log")
        self.program = None

    def start(self, *args):
        self.program = self.d.spawn("program", [self.exe] + list(args))
        wait_for("eight registered items", lambda: len(registered_items(self.d)) == 8)
        return self.program

    # ---- sway ----

    def swaymsg(self, *argv):
        return self.d.run("swaymsg", *argv)

    def windows(self):
        """The program's toplevels, as sway sees them."""
        found = []

        def walk(node):
            if node.get("pid") == self.program.pid and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def wait_window(self, title, timeout=10):
        def shown():
            w = [n for n in self.windows() if n.get("name") == title]
            return w[0] if w else None
        return wait_for("a window named %r" % title, shown, timeout)

    def wait_gone(self, title, timeout=10):
        wait_for("%r to go" % title, lambda: not [n for n in self.windows() if n.get("name") == title], timeout)

    def client_origin(self, node):
        return node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"]

    def click(self, x, y, button="button1"):
        self.swaymsg("seat", "seat0", "cursor", "set", str(x), str(y))
        self.swaymsg("seat", "seat0", "cursor", "press", button)
        self.swaymsg("seat", "seat0", "cursor", "release", button)

    def key(self, code):
        self.seat.stdin.write(b"key %d\n" % code)
        self.seat.stdin.flush()
        if self.seat.stdout.readline().strip() != b"done":
            raise AssertionError("the virtual keyboard stopped")

    def grim(self, name, x, y, w, h):
        path = os.path.join(self.d.dir, name)
        self.d.run("grim", "-g", "%d,%d %dx%d" % (x, y, w, h), path)
        return path

    def call(self, service, method):
        out = sni_hosts.bus_call(self.d, "--dest=" + service, "/StatusNotifierItem",
                                 "org.kde.StatusNotifierItem." + method, "int32:0", "int32:0")
        assert out.startswith("method return"), out


KEY_SPACE, KEY_ENTER = 57, 28


def item_property(d, service, prop):
    return sni_hosts.property_of(d, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", prop)


def test_walkthrough(d, exe):
    s = Session(d, exe)
    s.start()
    services = [i.split("/")[0] for i in registered_items(d)]
    command = [x for x in services if "Zdrazvou" in item_property(d, x, "ToolTip")]
    assert len(command) == 1, "one command icon expected"
    message = [x for x in services if x != command[0]]
    s.call(message[0], "Activate")
    box = s.wait_window("Trezvanik soviétique !")
    print({k: box[k] for k in ("rect", "window_rect", "deco_rect", "geometry", "border", "type")})
    time.sleep(1)
    s.grim("screen.png", 0, 0, WIDTH, HEIGHT)
    x, y = s.client_origin(box)
    s.grim("message-box.png", x, y, box["window_rect"]["width"], box["window_rect"]["height"])
    # "Da !" by Space
    s.key(KEY_SPACE)
    s.wait_gone("Trezvanik soviétique !")
    s.call(command[0], "ContextMenu")
    farewell = s.wait_window("      ")
    print({k: farewell[k] for k in ("rect", "window_rect", "deco_rect", "geometry", "border", "type")})


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def main():
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--keep")
    ap.add_argument("test", choices=sorted(TESTS))
    a = ap.parse_args()
    missing = sni_hosts.tools_missing("sway", "waybar", "grim", "swaymsg")
    missing = [m for m in missing if m != "lxqt-panel"]
    code = skip_code(missing)
    if code is not None:
        return code
    d = Desktop(None, a.keep)
    return run(d, lambda: TESTS[a.test](d, a.exe))


if __name__ == "__main__":
    sys.exit(main())
