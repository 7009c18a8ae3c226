"""A virtual desktop for driving the real program: Xvfb on a free display,
trayer as the notification area, icewm (its tray off) as window manager,
any tray host of hosts.py, and the command-line tools a person's actions
map to.

Shared by the end-to-end tests, the benchmark and the demo script. Every
process started here is reaped when the Desktop closes."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import traceback

from hosts import Host, stop_process

DOUBLE_CLICK_S = 0.5

TRAYER = ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "34"]
SCREEN = (1024, 768)


def run(d, body):
    """Runs one test on a desktop and gives ctest its exit code. The desktop
    is closed however the test ends, and its logs are named on a failure."""
    try:
        body()
    except Exception:
        traceback.print_exc()
        print("logs and screenshots in " + d.dir)
        return 1
    finally:
        d.close()
    print("passed (logs in %s)" % d.dir)
    return 0


def arguments(tests):
    """The command line every desktop test script takes: the program, the
    probe, where to keep logs, and one of `tests`."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--keep", help="folder to keep logs and screenshots in")
    ap.add_argument("test", choices=tests)
    return ap


def skip_code(missing):
    """ctest's skip code when a tool is missing, else None."""
    if not missing:
        return None
    print("skipped: not installed: " + ", ".join(missing))
    return 77


class Timeout(AssertionError):
    pass


def wait_for(what, predicate, timeout=10.0, interval=0.02):
    """Polls until predicate() gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


class Desktop:
    def __init__(self, probe, workdir=None):
        self.probe = probe
        self.procs = {}
        if workdir:
            os.makedirs(workdir, exist_ok=True)
        self.dir = workdir or tempfile.mkdtemp(prefix="trez-e2e-")
        self.display = None
        self.env = None
        self.hosts = []
        self.last_press = {}

    # ---- processes ----

    def start_x(self, size=SCREEN):
        # Several servers starting at once can race for the same display
        # number; the loser exits before it names one, so try again.
        for attempt in range(3):
            data = self._start_xvfb(size)
            if data is not None:
                break
            self.procs.pop("xvfb").wait()
        else:
            raise AssertionError("Xvfb exited three times: see " + os.path.join(self.dir, "xvfb.log"))
        self.display = ":" + data.decode().strip()
        # No session bus unless a test starts one: the program must not find
        # the bus of whoever runs the tests. Nor their Wayland compositor.
        self.env = dict(os.environ, DISPLAY=self.display,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.dir, "no-session-bus"))
        self.env.pop("WAYLAND_DISPLAY", None)
        return self

    def _start_xvfb(self, size):
        r, w = os.pipe()
        log = open(os.path.join(self.dir, "xvfb.log"), "ab")
        self.procs["xvfb"] = subprocess.Popen(
            # Without -noreset a host connecting just as the last client leaves
            # can find the server resetting, and settings made by short-lived
            # clients (xrandr, xrdb) would not last.
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        os.close(w)
        # Xvfb writes the display number it picked once it accepts clients.
        data = b""
        deadline = time.monotonic() + 20
        try:
            while not data.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise Timeout("Xvfb did not start")
                chunk = os.read(r, 16)
                if not chunk:
                    return None
                data += chunk
        finally:
            os.close(r)
        return data

    def spawn(self, name, argv, **kw):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        kw.setdefault("env", self.env)
        p = subprocess.Popen(argv, stdout=log, stderr=log, stdin=subprocess.DEVNULL, **kw)
        self.procs[name] = p
        return p

    def start_tray(self):
        self.spawn("trayer", TRAYER)
        wait_for("the tray", lambda: self.tray_owner() != 0)

    def stop(self, name, sig=signal.SIGTERM, timeout=10):
        return stop_process(self.procs.pop(name, None), sig, timeout)

    def start_wm(self):
        prefs = os.path.join(self.dir, "icewm.prefs")
        with open(prefs, "w") as f:
            f.write("TaskBarEnableSystemTray=0\nTaskBarShowClock=0\nTaskBarShowAPMStatus=0\n")
        self.spawn("icewm", ["icewm", "-c", prefs])
        wait_for("the window manager", lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"))

    def host(self, name, tray=True):
        """A tray host (hosts.py) on this display, closed with the desktop."""
        h = Host(name, self.display, self.dir, tray)
        self.hosts.append(h)
        return h

    def start_host(self, host, timeout=30):
        """Starts a tray host and waits until it owns the tray selection."""
        before = self.tray_owner()
        host.start()

        def taken():
            if not host.running():
                raise AssertionError("%s exited: see %s" % (host.name, host.dir))
            return self.tray_owner() not in (0, before)
        wait_for(host.name + " to take the tray", taken, timeout)
        return host

    def start_program(self, exe, *args):
        env = self.env
        if env is not None and "WAYLAND_DISPLAY" not in env:
            # Without a compositor of the test's own, none: the program would
            # otherwise look for one in XDG_RUNTIME_DIR before this display.
            env = dict(env, WAYLAND_DISPLAY=os.path.join(self.dir, "no-compositor"))
        return self.spawn("program", [exe] + list(args), env=env)

    def program_log(self):
        with open(os.path.join(self.dir, "program.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close(self):
        for name in ["program", "trayer", "icewm"] + [n for n in self.procs if n not in ("xvfb", "dbus")]:
            self.stop(name)
        for h in reversed(self.hosts):
            h.close()
        self.stop("dbus")
        self.stop("xvfb")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- looking ----

    def run(self, *argv, check=True):
        r = subprocess.run(list(argv), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(argv), r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", "replace")

    def tray_owner(self):
        return int(self.run(self.probe, "tray-owner").strip(), 16)

    def icons(self, pid):
        """Docked, viewable icons of a process, left to right: (xid, x, y, w, h)."""
        rows = []
        for line in self.run(self.probe, "icons", str(pid)).splitlines():
            xid, x, y, w, h = line.split()
            rows.append((int(xid, 16), int(x), int(y), int(w), int(h)))
        return rows

    def settled_icons(self, pid, count=8, timeout=60):
        """The icons once each holds a slot of its own and the tray has
        stopped moving them: trayer can show a new icon in an older one's
        slot for a moment, and a click there would reach the wrong icon."""
        def settled():
            now = self.icons(pid)
            if len(now) != count or len({i[1:3] for i in now}) != count:
                return None
            time.sleep(0.2)
            return now == self.icons(pid) and now
        return wait_for("%d icons docked, each in a slot of its own" % count, settled, timeout)

    def follow_takeover(self, pid, start_tray, timeout=20):
        """Starts a tray (start_tray()) while the probe follows the icons of
        `pid` from the moment it takes the selection: (ms until all eight
        were in it and stayed, ms until its first, how many it had and lost,
        the probe's log). The ms from the start to the selection is in the
        log's last line."""
        probe = subprocess.Popen([self.probe, "takeover", str(pid), "8", "1000", str(timeout * 1000)], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                 text=True)
        try:
            if probe.stdout.readline().strip() != "ready":
                raise AssertionError("the takeover probe did not start")
            started = time.monotonic() * 1000
            start_tray()
            out, _ = probe.communicate(timeout=timeout + 10)
        finally:
            stop_process(probe)
        last = out.strip().splitlines()[-1] if out.strip() else "no output"
        if probe.returncode != 0:
            raise AssertionError("the icons did not settle in the new tray: " + last)
        _, settled, _, first, _, handed, _, since = last.split()
        out += "selection taken %.0f ms after the start\n" % (float(since) - started)
        return float(settled), float(first), int(handed), out

    def xprop_root(self, prop):
        return self.run("xprop", "-root", prop, check=False)

    def xprop(self, xid, prop):
        return self.run("xprop", "-id", str(xid), prop, check=False)

    def name(self, xid):
        m = re.search(r'= "(.*)"', self.xprop(xid, "_NET_WM_NAME"))
        return m.group(1) if m else None

    def search(self, pattern, visible=True, pid=None):
        argv = ["xdotool", "search"]
        if visible:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--all", "--pid", str(pid)]
        if pattern is not None:
            argv += ["--name", pattern]
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return [int(x) for x in r.stdout.split()]

    def visible_windows(self, pid):
        return [int(x, 16) for x in self.run(self.probe, "visible", str(pid)).split()]

    def geometry(self, xid):
        """(x, y, w, h, viewable) of the client area on the screen, or None."""
        r = subprocess.run(["xwininfo", "-id", str(xid)], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=30)
        if r.returncode != 0:
            return None
        out = r.stdout.decode()
        val = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (val("Absolute upper-left X"), val("Absolute upper-left Y"), val("Width"), val("Height"),
                "IsViewable" in out)

    def wait_window(self, pattern, timeout=10):
        ids = wait_for("a window named %r" % pattern, lambda: self.search(pattern), timeout)
        return ids[0]

    def wait_hidden(self, xid, timeout=10):
        wait_for("window %#x to go" % xid, lambda: not (self.geometry(xid) or (0, 0, 0, 0, False))[4], timeout)

    # ---- acting ----

    def click(self, x, y, button=1):
        # Two presses on one spot within the double-click time arrive as a
        # double click, which the program ignores: space them.
        key = (x // 8, y // 8)
        wait = self.last_press.get(key, 0) + DOUBLE_CLICK_S + 0.1 - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button))
        self.last_press[key] = time.monotonic()

    def move(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y))

    def set_dpi(self, dpi):
        """The desktop's resolution for programs, as desktops set it."""
        path = os.path.join(self.dir, "dpi.ad")
        with open(path, "w") as f:
            f.write("Xft.dpi: %d\n" % dpi)
        self.run("xrdb", "-nocpp", "-merge", path)

    def key(self, name):
        self.run("xdotool", "key", name)

    def screenshot(self, path, xid=None, crop=None):
        argv = ["import", "-window", str(xid) if xid else "root"]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
        self.run(*(argv + [path]))
        return path

    def pixels(self, xid=None, crop=None):
        """(width, height, bytes RGB) of a window or part of the screen."""
        path = os.path.join(self.dir, "grab.rgb")
        argv = ["import", "-window", str(xid) if xid else "root"]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % crop]
        self.run(*(argv + ["-depth", "8", "rgb:" + path]))
        with open(path, "rb") as f:
            data = f.read()
        if crop:
            w, h = crop[0], crop[1]
        else:
            g = self.geometry(xid) if xid else (0, 0) + SCREEN
            w, h = g[2], g[3]
        return w, h, data


def tools_missing():
    return [t for t in ("Xvfb", "trayer", "icewm", "xdotool", "xwininfo", "xprop", "import", "xrdb", "xrandr")
            if not shutil.which(t)]
