"""The program on a Wayland desktop with no X server: sway on its headless
backend (Xwayland off), waybar's tray, a virtual pointer and keyboard
(wayland_seat.py), screenshots by grim. Each test gets a session of its own."""

import json
import os
import re
import signal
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

    def __init__(self, d, exe, xwayland=False, services=None, config=""):
        self.d, self.exe = d, exe
        sni_hosts.start_sway(d, WIDTH, HEIGHT, BAR, xwayland=xwayland, services=services, config=config)
        log = open(os.path.join(d.dir, "seat.log"), "wb")
        self.seat = subprocess.Popen([sys.executable, os.path.join(HERE, "wayland_seat.py")], env=d.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        d.procs["seat"] = self.seat
        if self.seat.stdout.readline().strip() != b"ready":
            raise AssertionError("no virtual seat: see seat.log")
        self.program = None

    def start(self, *args, env=None, prefix=()):
        """The program, its items registered; `prefix`: a command that runs
        it (and execs it, keeping its pid)."""
        env = dict(self.d.env, **(env or {}))
        if os.environ.get("TREZ_WAYLAND_DEBUG"):
            env["WAYLAND_DEBUG"] = "client"
        self.program = self.d.spawn("program", list(prefix) + [self.exe] + list(args), env=env)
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

    def wait_window(self, title, timeout=10, focused=False):
        def shown():
            w = [n for n in self.windows() if n.get("name") == title and (n.get("focused") or not focused)]
            return w[0] if w else None
        return wait_for("a window named %r" % title, shown, timeout)

    def wait_gone(self, title, timeout=10):
        wait_for("%r to go" % title, lambda: not [n for n in self.windows() if n.get("name") == title], timeout)

    def client_origin(self, node):
        return node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"]

    def click(self, x, y, button="button1"):
        # Two clicks on one spot within the double-click time are one double
        # click to a host (waybar activates an item twice then): apart.
        wait = self.d.last_press.get((x, y), 0) + desktop.DOUBLE_CLICK_S - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.d.last_press[(x, y)] = time.monotonic()
        # A hand moves over the spot, then presses: sway delivers no press
        # that comes with the pointer's first entry into a window.
        self.swaymsg("seat", "seat0", "cursor", "set", str(x - 1), str(y - 1))
        self.swaymsg("seat", "seat0", "cursor", "set", str(x), str(y))
        self.swaymsg("seat", "seat0", "cursor", "press", button)
        self.swaymsg("seat", "seat0", "cursor", "release", button)

    def key(self, code):
        self.seat.stdin.write(b"key %d\n" % code)
        self.seat.stdin.flush()
        if self.seat.stdout.readline().strip() != b"done":
            raise AssertionError("the virtual keyboard stopped")

    def token(self):
        """A fresh activation token from the compositor, as a host gets one."""
        self.seat.stdin.write(b"token\n")
        self.seat.stdin.flush()
        words = self.seat.stdout.readline().split()
        if len(words) != 2 or words[0] != b"token":
            raise AssertionError("no activation token: %r" % words)
        return words[1].decode()

    def grim(self, name, x, y, w, h):
        path = os.path.join(self.d.dir, name)
        self.d.run("grim", "-g", "%d,%d %dx%d" % (x, y, w, h), path)
        return path

    def call(self, service, method):
        out = sni_hosts.bus_call(self.d, "--dest=" + service, "/StatusNotifierItem",
                                 "org.kde.StatusNotifierItem." + method, "int32:0", "int32:0")
        assert out.startswith("method return"), out


KEY_SPACE, KEY_ENTER = 57, 28
MESSAGE_BOX = "Trezvanik soviétique !"
FACE = bytes((212, 208, 200))
FAREWELL = "      "


def item_property(d, service, prop):
    return sni_hosts.property_of(d, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", prop)


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout


def bar_spots(s):
    """The eight items' centres in waybar's tray, in the order they were
    registered (the command icon last, rightmost). The first item's picture
    is entirely transparent, so the places are counted back from the last."""
    def look():
        shot = rgb(s.grim("bar.png", 0, 0, WIDTH, BAR))
        px = lambda x, y: shot[(y * WIDTH + x) * 3:][:3]  # noqa: E731
        back = px(2, BAR // 2)  # the tray's own colour, at its left edge
        # Where the tray's area ends; none yet while a bar just started has
        # drawn nothing but its background.
        end = next((x for x in range(WIDTH) if px(x, 2) != back), None)
        if end is None:
            return False
        cols = [x for x in range(end) if any(px(x, y) != back for y in range(4, BAR - 4))]
        runs = sum(1 for x in cols if x - 1 not in cols)
        return runs >= 7 and cols[-1]  # seven pictures drawn (some are two runs)
    # The bar draws its icons one by one: the same picture twice in a row.
    def settled():
        first = look()
        time.sleep(0.3)
        return first and first == look() and first
    right = wait_for("the icons drawn in the bar", settled, timeout=20)
    pitch = 28  # icon-size 24, spacing 4 (sni_hosts' waybar config)
    return [(right - 11 - pitch * (7 - i), BAR // 2) for i in range(8)]


def client_area(s, node):
    """Where sway shows the client area: under the title bar and inside the
    border of a decorated window (sway 1.7's window_rect gives the border's
    width in x, and the rest of the frame above)."""
    r, w = node["rect"], node["window_rect"]
    x = r["x"] + w["x"]
    y = r["y"] + r["height"] - w["height"] - w["x"]
    return x, y, w["width"], w["height"]


def test_walkthrough(d, exe):
    """Every dialog through real clicks on waybar's icons and the virtual
    seat's keys; "Smalin" ends the program with exit code 0 and no item left."""
    s = Session(d, exe)
    prog = s.start()
    assert "DISPLAY" not in d.env
    spots = bar_spots(s)
    shots = set()
    for i, spot in enumerate(spots[:7]):
        s.click(*spot)
        box = s.wait_window(MESSAGE_BOX)
        assert box["type"] == "floating_con" and box["app_id"] == "trezvanik", box
        x, y, w, h = client_area(s, box)
        assert (w, h) == (224, 92), (w, h)
        # sway lists a window before it has drawn it.
        shot = wait_for("the box drawn", lambda: (lambda p: p[:3] == FACE and p)(
            rgb(s.grim("message-%d.png" % i, x, y, w, h))))
        shots.add(shot)
        # "Da !" by the pointer, Space and Return in turn.
        if i % 3 == 0:
            s.click(x + 80 + 37, y + 56 + 12)
        else:
            s.key(KEY_SPACE if i % 3 == 1 else KEY_ENTER)
        s.wait_gone(MESSAGE_BOX)
    assert len(shots) == 7, "two icons showed the same text"

    # A second message icon while the box is open: the platform's refusal
    # in the error box, captioned with the application's title; Return
    # answers it, and the box beneath stays until its own "Da !".
    s.click(*spots[2])
    s.wait_window(MESSAGE_BOX)
    s.click(*spots[3])
    error = s.wait_window("trezvanik")  # the program file's name
    assert error["type"] == "floating_con", error
    s.key(KEY_ENTER)
    s.wait_gone("trezvanik")
    assert [n for n in s.windows() if n.get("name") == MESSAGE_BOX]
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)

    # Another keyboard with a keymap of its own (wtype's holds only the keys
    # it types): the keys still press the button, and again after the
    # seat's own keyboard takes over once more.
    for how in ("wtype", "seat"):
        s.click(*spots[1])
        s.wait_window(MESSAGE_BOX)
        if how == "wtype":
            d.run("wtype", "-k", "Return")
        else:
            s.key(KEY_SPACE)
        s.wait_gone(MESSAGE_BOX)

    s.click(*spots[7])
    about = wait_for("the About box unrolled", lambda: [
        n for n in s.windows() if n.get("name", "").startswith("About") and n["window_rect"]["height"] == 152])[0]
    x, y, w, h = client_area(s, about)
    s.grim("about.png", x, y, w, h)
    s.click(x + 80 + 27, y + 112 + 12)
    wait_for("the About box gone", lambda: not [n for n in s.windows() if n.get("name", "").startswith("About")])

    s.click(*spots[7], button="button3")
    farewell = s.wait_window(FAREWELL)
    x, y, w, h = client_area(s, farewell)
    assert (w, h) == (309, 230), (w, h)
    s.grim("farewell.png", x, y, w, h)
    # "Smalin", the dialog's focused button, by the keyboard. (A pointer
    # press on the farewell dialog in its first moments after a right click
    # in waybar never reaches the program: see the note.)
    s.key(KEY_SPACE)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    wait_for("no item left", lambda: registered_items(d) == [])


def roll_steps(log):
    """The About box's sizes as committed, from libwayland's log of the
    program's requests: (ms, width, height) per new size of its toplevel."""
    toplevel, steps = None, []
    for line in log.splitlines():
        m = re.match(r"\[\s*([\d.]+)\]\s+-> xdg_toplevel@(\d+)\.(set_title|set_max_size)\((.*)\)", line)
        if not m:
            continue
        ms, obj, request, args = float(m.group(1)), m.group(2), m.group(3), m.group(4)
        if request == "set_title":
            toplevel = obj if args.startswith('"About') else (None if obj == toplevel else toplevel)
        elif obj == toplevel:
            steps.append((ms, int(args.split(",")[0]), int(args.split(",")[1])))
    return steps


def test_about_roll(d, exe):
    """The About box unrolls in 76 steps of 2 rows, one per timer tick, each
    committed with its own buffer, and rolls up again on "Da !"."""
    s = Session(d, exe)
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    spots = bar_spots(s)
    s.click(*spots[7])
    about = wait_for("the About box unrolled", lambda: [
        n for n in s.windows() if n.get("name", "").startswith("About") and n["window_rect"]["height"] == 152])[0]
    assert about["window_rect"]["width"] == 214, about["window_rect"]
    x, y, w, h = client_area(s, about)
    s.click(x + 80 + 27, y + 112 + 12)
    wait_for("the About box gone", lambda: not [n for n in s.windows() if n.get("name", "").startswith("About")])
    prog.send_signal(15)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    steps = roll_steps(d.program_log())
    heights = [h for _, _, h in steps]
    down = heights[:heights.index(152) + 1]
    grown = [h for h in down if h > 1]  # 1: the empty box's one transparent row
    assert grown == list(range(2, 153, 2)), down
    up = heights[heights.index(152):]
    assert up == sorted(up, reverse=True) and up[-1] <= 2, up
    times = [ms for ms, _, h in steps[:len(down)] if h > 1]
    duration = times[-1] - times[0]
    print("the roll: %d steps in %.0f ms (first to last commit)" % (len(grown), duration))
    # Paced by the timer, not by the compositor's frames: never faster than
    # 75 timer periods (15.625 ms) between the first step and the last.
    # (How much slower a loaded machine makes it is the bench's business.)
    assert duration > 75 * 15.625 * 0.95, duration


def test_scale_2(d, exe):
    """At output scale 2 the dialogs are drawn at twice their size in
    buffers of that size, which the compositor shows unstretched; the About
    box keeps its width through its roll, an odd height among its steps."""
    s = Session(d, exe)
    s.swaymsg("output", "HEADLESS-1", "scale", "2")
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    services = [i.split("/")[0] for i in registered_items(d)]
    s.call([x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")][0], "Activate")
    box = s.wait_window(MESSAGE_BOX)
    assert (box["window_rect"]["width"], box["window_rect"]["height"]) == (224, 92), box["window_rect"]
    x, y, w, h = client_area(s, box)
    time.sleep(0.3)
    # grim takes the output's pixels: twice the logical size.
    path = s.grim("message-scale2.png", x, y, w, h)
    size = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE, check=True).stdout
    assert size.split() == [b"448", b"184"], size
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    s.call([x for x in services if "Zdrazvou" in item_property(d, x, "ToolTip")][0], "Activate")
    wait_for("the About box unrolled", lambda: [
        n for n in s.windows() if n.get("name", "").startswith("About") and n["window_rect"]["height"] == 152])
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    log = d.program_log()
    assert "set_buffer_scale(2)" in log, "no buffer at scale 2"
    assert re.search(r"create_buffer\(new id wl_buffer@\d+, 0, 448, 184,", log), "no 448x184 buffer"
    widths = {w for _, w, _ in roll_steps(log)}
    assert widths == {214}, widths


def test_scale_per_output(d, exe):
    """A dialog is drawn for the scale of the output the program's dialogs
    are on, not the largest one: with a scale-2 output beside the scale-1
    one the dialogs go to, the first showing (before the compositor has
    said where) is drawn at 2 and shown at its size all the same; the next
    at 1."""
    s = Session(d, exe)
    s.swaymsg("output", "HEADLESS-1", "scale", "2")
    s.swaymsg("create_output")
    s.swaymsg("output", "HEADLESS-2", "resolution", "800x600", "position", "%d" % (WIDTH // 2), "0", "scale", "1")
    s.swaymsg("focus", "output", "HEADLESS-2")
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    services = [i.split("/")[0] for i in registered_items(d)]
    message = [x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")][0]
    for showing in range(2):
        s.call(message, "Activate")
        box = s.wait_window(MESSAGE_BOX)
        x, y, w, h = client_area(s, box)
        assert x >= WIDTH // 2 and (w, h) == (224, 92), (showing, x, w, h)
        time.sleep(0.3)
        path = s.grim("message-%d.png" % showing, x, y, w, h)
        shot = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE, check=True).stdout
        assert shot.split() == [b"224", b"92"], shot
        s.key(KEY_SPACE)
        s.wait_gone(MESSAGE_BOX)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    # (A repaint may take the second buffer of a size.)
    sizes = list(dict.fromkeys(re.findall(r"create_buffer\(new id wl_buffer@\d+, 0, (\d+), (\d+),",
                                          d.program_log())))
    assert sizes == [("448", "184"), ("224", "92")], sizes


def test_error_box_parent(d, exe):
    """The error box is the child of the dialog it stands over."""
    s = Session(d, exe)
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    services = [i.split("/")[0] for i in registered_items(d)]
    message = [x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")]
    s.call(message[0], "Activate")
    s.wait_window(MESSAGE_BOX)
    s.call(message[1], "Activate")
    error = s.wait_window("trezvanik")
    assert error["type"] == "floating_con", error
    s.key(KEY_ENTER)
    s.wait_gone("trezvanik")
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    toplevels = {}
    parents = []
    for line in d.program_log().splitlines():
        m = re.search(r"-> xdg_toplevel@(\d+)\.set_title\(\"(.*)\"\)", line)
        if m:
            toplevels[m.group(1)] = m.group(2)
        m = re.search(r"-> xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)", line)
        if m:  # named as they are now: the ids are used again later
            parents.append((toplevels.get(m.group(1)), toplevels.get(m.group(2))))
    assert parents == [("trezvanik", MESSAGE_BOX)], parents


def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def test_late_watcher(d, exe):
    """Started before any status-notifier watcher, the program waits without
    using the processor, and its items appear when waybar comes."""
    s = Session(d, exe)
    # sway's bar: the watcher's owner on this session's own bus.
    owner = sni_hosts.reply_value(sni_hosts.bus_call(
        d, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
        "string:" + sni_hosts.WATCHER))
    bar = int(owner.split()[-1])
    assert open("/proc/%d/comm" % bar).read().strip() == "waybar", owner
    os.kill(bar, signal.SIGTERM)
    wait_for("no watcher", lambda: not sni_hosts.has_owner(d, sni_hosts.WATCHER))
    prog = s.program = d.spawn("program", [exe])
    time.sleep(1)
    before = cpu_ticks(prog.pid)
    time.sleep(2)
    assert cpu_ticks(prog.pid) == before, "busy while waiting for a watcher"
    assert prog.poll() is None
    d.spawn("waybar", sni_hosts.as_host_user(["waybar"]))
    wait_for("eight registered items", lambda: len(registered_items(d)) == 8, timeout=20)
    s.click(*bar_spots(s)[1])
    s.wait_window(MESSAGE_BOX)
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    wait_for("no item left", lambda: registered_items(d) == [])


def reader_places(d, name, window):
    """What a reader is told of the message box's places, asked on the bus
    directly in each coordinate type (0 screen, 1 window, 2 parent)."""
    import test_atspi
    comp = "org.a11y.atspi.Component"
    label, button = window + "_0", window + "_1"

    def ints(path, method, *args):
        return [int(v) for v in re.findall(r"int32 (-?\d+)", test_atspi.a11y_call(d, name, path, method, *args))]

    def answer(path, method, *args):
        return sni_hosts.reply_value(test_atspi.a11y_call(d, name, path, comp + "." + method, *args))
    out = {}
    for coords in (0, 1, 2):
        c = "uint32:%d" % coords
        out[coords] = {
            "window": ints(window, comp + ".GetExtents", c),
            "button": ints(button, comp + ".GetExtents", c),
            "position": ints(button, comp + ".GetPosition", c),
            "char": ints(label, "org.a11y.atspi.Text.GetCharacterExtents", "int32:0", c),
            "contains": [answer(button, "Contains", "int32:%d" % x, "int32:%d" % y, c)
                         for x, y in ((80, 56), (154, 80), (79, 56), (155, 80))],
            "at": [answer(window, "GetAccessibleAtPoint", "int32:%d" % x, "int32:%d" % y, c).split('"')[-2]
                   for x, y in ((100, 60), (5, 85))],
        }
    return out


def reader_session(d, exe, config=""):
    """A session whose private bus starts the accessibility bus on demand,
    with screen readers turned on."""
    import shutil
    import test_atspi
    services = os.path.join(d.dir, "services")
    os.makedirs(services)
    shutil.copy(test_atspi.LAUNCHER_SERVICE, services)
    d.env = dict(os.environ, GSETTINGS_BACKEND="memory")
    for name in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DISPLAY"):
        d.env.pop(name, None)
    s = Session(d, exe, services=services, config=config)
    test_atspi.set_enabled(d, True)
    return s


def test_atspi(d, exe):
    """A screen reader reads the message box through AT-SPI, with no X
    server, and presses its "Da !". Where the window is, only sway knows:
    the reader gets each window at 0,0, its places counted from the client
    area's corner in sway's units, the same in every coordinate type, at
    scale 1 and 2."""
    import test_atspi
    s = reader_session(d, exe)
    for scale in (1, 2):
        s.swaymsg("output", "HEADLESS-1", "scale", str(scale))
        prog = s.start()
        services = [i.split("/")[0] for i in registered_items(d)]
        s.call([x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")][0], "Activate")
        s.wait_window(MESSAGE_BOX)
        windows = test_atspi.windows_when(d, prog.pid, "the message box read",
                                          lambda ws: [w for w in ws if w["name"] == MESSAGE_BOX])
        index = [w["name"] for w in windows].index(MESSAGE_BOX)
        box = windows[index]
        button = [k for k in box["children"] if k["name"] == "Da !"][0]
        assert box["extents"] == [0, 0, 224, 92] and button["extents"] == [80, 56, 75, 25], (scale, box)
        [name] = test_atspi.a11y_connections(d, prog.pid)
        window = test_atspi.a11y_call(d, name, test_atspi.ROOT, test_atspi.ACC + ".GetChildren")
        window = window.split('object path "')[1].split('"')[0]
        places = reader_places(d, name, window)
        assert places[0]["window"] == [0, 0, 224, 92] and places[0]["button"] == [80, 56, 75, 25], places
        assert places[0]["position"] == [80, 56] and places[0]["char"][2] > 0, places
        assert places[0]["contains"] == ["boolean true", "boolean true", "boolean false", "boolean false"], places
        assert places[0]["at"] == [window + "_1", "/org/a11y/atspi/null"], places
        assert places[0] == places[1] == places[2], places
        test_atspi.press(d, prog.pid, index, "Da !")
        s.wait_gone(MESSAGE_BOX)
        prog.send_signal(signal.SIGTERM)
        assert prog.wait(10) == 0
        d.procs.pop("program", None)
        wait_for("no item left", lambda: registered_items(d) == [])


def test_compositor_killed(d, exe):
    """The compositor going away ends the program at once, with a message
    and a non-zero exit code, a dialog open or not."""
    s = Session(d, exe)
    prog = s.start()
    s.click(*bar_spots(s)[0])
    s.wait_window(MESSAGE_BOX)
    d.stop("sway", signal.SIGKILL)
    assert prog.wait(10) == 1
    d.procs.pop("program", None)
    assert "connection to the Wayland compositor was lost" in d.program_log(), d.program_log()


def test_buffer_fault(d, exe):
    """Shared memory for a window's pixels that cannot be had: the window is
    not painted, the program goes on, says so once for all the paints that
    fail, and paints once the memory can be had. The fault comes from
    outside: a file-size limit set before the program starts (a memfd's
    ftruncate beyond it fails with EFBIG), and raised later."""
    s = Session(d, exe)
    # 64 KiB: the 1-pixel buffer of an empty window fits, the message box
    # (224 x 92 x 4 bytes) does not, the About box fits until its 77th row.
    prog = s.start(prefix=["prlimit", "--fsize=65536:unlimited", "--"])
    services = [i.split("/")[0] for i in registered_items(d)]
    command = [x for x in services if "Zdrazvou" in item_property(d, x, "ToolTip")][0]
    s.call([x for x in services if x != command][0], "Activate")
    time.sleep(1.5)
    assert not [n for n in s.windows() if n.get("name") == MESSAGE_BOX], "painted beyond the limit"
    # The About box over it: its roll fails at every step from the 39th on.
    s.call(command, "Activate")
    about = wait_for("the About box shown", lambda: [n for n in s.windows() if n.get("name", "").startswith("About")])
    time.sleep(2)  # the roll's 1.2 s and more
    about = [n for n in s.windows() if n.get("name", "").startswith("About")][0]
    assert 0 < about["window_rect"]["height"] < 152, about["window_rect"]
    assert prog.poll() is None, "the program ended"
    said = [line for line in d.program_log().splitlines() if "no memory" in line]
    assert len(said) == 1 and "ftruncate" in said[0], said
    # Raised: both windows painted at their full size.
    d.run("prlimit", "--pid", str(prog.pid), "--fsize=unlimited")
    box = s.wait_window(MESSAGE_BOX)
    assert (box["window_rect"]["width"], box["window_rect"]["height"]) == (224, 92), box["window_rect"]
    wait_for("the About box at its full size", lambda: [
        n for n in s.windows() if n.get("name", "").startswith("About") and n["window_rect"]["height"] == 152])
    x, y, w, h = client_area(s, box)
    wait_for("the message box drawn", lambda: rgb(s.grim("message.png", x, y, w, h))[:3] == FACE)
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    said = [line for line in d.program_log().splitlines() if "no memory" in line]
    assert len(said) == 1, said


def activations(log):
    """The program's xdg_activation_v1.activate requests, from libwayland's
    log: (token, title of the toplevel whose surface it names)."""
    surfaces, toplevels, titles, out = {}, {}, {}, []
    for line in log.splitlines():
        m = re.search(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", line)
        if m:
            surfaces[m.group(1)] = m.group(2)
        m = re.search(r"-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)", line)
        if m:
            toplevels[m.group(2)] = surfaces.get(m.group(1))
        m = re.search(r"-> xdg_toplevel@(\d+)\.set_title\(\"(.*)\"\)", line)
        if m:  # as they are now: the ids are used again later
            titles[toplevels.get(m.group(1))] = m.group(2)
        m = re.search(r"-> xdg_activation_v1@\d+\.activate\(\"(.*)\", wl_surface@(\d+)\)", line)
        if m:
            out.append((m.group(1), titles.get(m.group(2))))
    return out


def test_activation_token(d, exe):
    """A host's activation token, handed to an item before a click, goes
    with xdg_activation_v1 to the dialog that click opens, once; a click
    without one, or after one that opened nothing, activates nothing. sway
    here puts the program's windows on a workspace of their own, which a
    new window does not bring forward; an activation does."""
    s = Session(d, exe, config='assign [app_id="trezvanik"] workspace 2\nfocus_on_window_activation focus\n')
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    services = [i.split("/")[0] for i in registered_items(d)]
    message = [x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")]

    def provide(service, token):
        """The reply, or the error dbus-send reports."""
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                            "org.kde.StatusNotifierItem.ProvideXdgActivationToken", "string:" + token],
                           env=d.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        return r.stdout.decode()

    def workspace():
        return [w["name"] for w in json.loads(s.swaymsg("-t", "get_workspaces")) if w["focused"]]

    # No token: the box is shown where sway put it, and left there.
    s.call(message[0], "Activate")
    box = s.wait_window(MESSAGE_BOX)
    time.sleep(0.5)
    assert not s.wait_window(MESSAGE_BOX)["focused"] and workspace() == ["1"], (box, workspace())
    # A token, then a click: the window it opens (the error box over the
    # box) is activated, and sway shows and focuses it.
    first = s.token()
    assert provide(message[1], first).startswith("method return")
    s.call(message[1], "Activate")
    s.wait_window("trezvanik", focused=True)
    assert workspace() == ["2"], workspace()
    s.key(KEY_ENTER)
    s.wait_gone("trezvanik")
    s.wait_window(MESSAGE_BOX, focused=True)
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    # A token whose click (a right click on a message icon) opens nothing
    # is dropped: the next click opens its box without it.
    s.swaymsg("workspace", "1")
    second = s.token()
    assert provide(message[2], second).startswith("method return")
    s.call(message[2], "ContextMenu")
    time.sleep(0.5)
    s.call(message[2], "Activate")
    s.wait_window(MESSAGE_BOX)
    time.sleep(0.5)
    assert not s.wait_window(MESSAGE_BOX)["focused"] and workspace() == ["1"], workspace()
    # What cannot be a token is refused, and the program goes on.
    out = provide(message[3], "x" * 5000)
    assert "InvalidArgs" in out, out
    assert prog.poll() is None
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    log = d.program_log()
    assert re.search(r"wl_registry@\d+\.bind\(\d+, \"xdg_activation_v1\", 1,", log), "sway offered no xdg_activation_v1"
    assert activations(log) == [(first, "trezvanik")], activations(log)
    # The program itself says nothing of the tokens.
    said = [line for line in log.splitlines() if line.startswith("trezvanik:")]
    assert not [line for line in said if first in line or second in line], said


def focus_requests(log):
    """The program's own requests for activation tokens, from libwayland's
    log: for each, the requests made on the token object ("set_surface",
    "set_serial", "commit") and the token the compositor handed back."""
    asks, live = [], {}  # live: by object id, as they are now (ids are used again)
    for line in log.splitlines():
        m = re.search(r"-> xdg_activation_v1@\d+\.get_activation_token\(new id xdg_activation_token_v1@(\d+)\)", line)
        if m:
            live[m.group(1)] = {"requests": [], "token": None}
            asks.append(live[m.group(1)])
        m = re.search(r"-> xdg_activation_token_v1@(\d+)\.(\w+)\(", line)
        if m and m.group(1) in live and m.group(2) != "destroy":
            live[m.group(1)]["requests"].append(m.group(2))
        m = re.search(r"xdg_activation_token_v1@(\d+)\.done\(\"(.*)\"\)", line)
        if m and m.group(1) in live:
            live[m.group(1)]["token"] = m.group(2)
    return asks


def test_grab_focus(d, exe):
    """A reader's GrabFocus on the message box's button, while another
    window has the keyboard: the program asks sway with a token of its own
    (xdg_activation_v1) and answers true; sway gives the box the keyboard,
    and Space presses "Da !". Anything else answers false and asks nothing.
    sway here gives a new window of the program no focus by itself, and
    follows an activation."""
    import test_atspi
    s = reader_session(d, exe, config='no_focus [app_id="trezvanik"]\nfocus_on_window_activation focus\n')
    prog = s.start(env={"WAYLAND_DEBUG": "client"})
    other = d.spawn("other", sni_hosts.as_host_user(["weston-terminal"]))

    def focused():
        found = []

        def walk(node):
            if node.get("focused"):
                found.append((node.get("pid"), node.get("name")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(s.swaymsg("-t", "get_tree")))
        return found
    wait_for("the other window focused", lambda: [p for p, _ in focused()] == [other.pid])
    services = [i.split("/")[0] for i in registered_items(d)]
    s.call([x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")][0], "Activate")
    s.wait_window(MESSAGE_BOX)
    test_atspi.windows_when(d, prog.pid, "the message box read", lambda ws: [w for w in ws if w["name"] == MESSAGE_BOX])
    time.sleep(0.5)
    assert [p for p, _ in focused()] == [other.pid], focused()
    [name] = test_atspi.a11y_connections(d, prog.pid)
    window = test_atspi.a11y_call(d, name, test_atspi.ROOT, test_atspi.ACC + ".GetChildren")
    window = window.split('object path "')[1].split('"')[0]

    def grab(path):
        return sni_hosts.reply_value(test_atspi.a11y_call(d, name, path, "org.a11y.atspi.Component.GrabFocus"))
    assert [grab(window), grab(window + "_0")] == ["boolean false", "boolean false"]
    time.sleep(0.5)
    assert [p for p, _ in focused()] == [other.pid], focused()
    assert grab(window + "_1") == "boolean true"
    s.wait_window(MESSAGE_BOX, focused=True)
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    # Again, now that the program has had a key: the request still names no
    # seat and serial (sway voids a token that does, for a window without
    # the keyboard).
    wait_for("the other window focused again", lambda: [p for p, _ in focused()] == [other.pid])
    s.call([x for x in services if "Zdrazvou" not in item_property(d, x, "ToolTip")][1], "Activate")
    s.wait_window(MESSAGE_BOX)
    windows = test_atspi.windows_when(d, prog.pid, "the box read again",
                                      lambda ws: [w for w in ws if w["name"] == MESSAGE_BOX])
    window = test_atspi.a11y_call(d, name, test_atspi.ROOT, test_atspi.ACC + ".GetChildren")
    window = re.findall(r'object path "([^"]+)"', window)[[w["name"] for w in windows].index(MESSAGE_BOX)]
    assert grab(window + "_1") == "boolean true"
    s.wait_window(MESSAGE_BOX, focused=True)
    s.key(KEY_SPACE)
    s.wait_gone(MESSAGE_BOX)
    assert prog.poll() is None
    prog.send_signal(signal.SIGTERM)
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    d.stop("other")
    log = d.program_log()
    # A token asked for the box's surface each time, handed back, and spent
    # on the box.
    asks = focus_requests(log)
    assert [a["requests"] for a in asks] == [["set_surface", "commit"]] * 2, asks
    assert all(a["token"] for a in asks), asks
    assert activations(log) == [(a["token"], MESSAGE_BOX) for a in asks], (asks, activations(log))


def test_matches_x11(d, exe):
    """The dialogs' client areas, pixel for pixel, as the X11 backend draws
    them: the program through Xwayland, then natively, in one sway. (Not
    the About box: sway tiles the X11 one, which asks for no fixed size.)"""
    s = Session(d, exe, xwayland=True)
    areas = {}
    for backend in ("x11", "wayland"):
        prog = s.start("--backend=" + backend)
        services = [i.split("/")[0] for i in registered_items(d)]
        command = [x for x in services if "Zdrazvou" in item_property(d, x, "ToolTip")][0]
        message = [x for x in services if x != command][0]
        for name, method, service, title, size in (
                ("message", "Activate", message, MESSAGE_BOX, (224, 92)),
                ("farewell", "ContextMenu", command, FAREWELL, (309, 230))):
            s.call(service, method)
            node = wait_for("%s unrolled" % name, lambda: [
                n for n in s.windows() if n.get("name") == title and n["window_rect"]["height"] == size[1]])[0]
            x, y, w, h = client_area(s, node)
            assert (w, h) == size, (backend, name, w, h)
            time.sleep(0.3)  # drawn
            areas[backend, name] = rgb(s.grim("%s-%s.png" % (name, backend), x, y, w, h))
            if name != "farewell":
                s.key(KEY_SPACE)
                wait_for(name + " gone", lambda: not [n for n in s.windows() if n.get("name") == title])
        prog.send_signal(signal.SIGTERM)
        assert prog.wait(10) == 0
        d.procs.pop("program", None)
        wait_for("no item left", lambda: registered_items(d) == [])
    for name in ("message", "farewell"):
        assert areas["x11", name] == areas["wayland", name], name + ": the pixels differ from X11's"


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
