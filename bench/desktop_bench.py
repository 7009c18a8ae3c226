#!/usr/bin/env python3
"""Start-up, memory, idle and click-to-window of the program next to other
tray programs and to the protocol's floor, measured the same way in one run.

    bash tools/deps.sh --bench
    python3 bench/desktop_bench.py [--reps 5] [--idle 10] [--quick] [--plot docs/bench.png]

Prints Markdown tables: every program, then the program's start-up phases
next to the floor's (a preloaded tracer marks them).

Every run gets a fresh Xvfb, its own session bus (no services, so nothing is
activated; the accessibility bridge off), private HOME and XDG folders, and
trayer as the tray. The program's "accessibility" variants get a bus where
the desktop's accessibility launcher runs, the switch off or on (no screen
reader listening). "warm": a GTK 3 program has opened the display first, as
on any desktop (it leaves GDK_VISUALS on the root); "cold": it has not.
Programs are alternated within each repetition (the order rotates). Docking
is the ReparentNotify of the last icon, heard by a client that listens from
before the program is spawned. Memory is from /proc/PID/smaps_rollup, 1 s
after docking. Idle: context switches of all threads and system calls
(strace -c -f) over --idle seconds, before and after the dialog was used.
Click: the press on an icon (XTest) to the map of the dialog's own window
(at least 100 x 50 for dialogs, 30 x 15 for menus, on the screen). Our
About box, rolled down and up: its heights, first to last, and the program's
processor time (all threads, from /proc/PID/task/*/schedstat) and context
switches from the press to the last height. After
each run every process left (the peer's helpers included) is ended by its
pid; the bench is their subreaper, so none can slip away, and it checks that
none is left.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SYS_PYTHON = "/usr/bin/python3"  # Debian's, with PyQt5 and gi
A11Y_SERVICES = "/usr/share/dbus-1/services/org.a11y.Bus.service"
TRAYER = ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "34"]
PR_SET_CHILD_SUBREAPER = 36

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>%s
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Opens the display as any GTK 3 program does; on a fresh server that leaves
# GDK_VISUALS on the root window.
GTK_WARMUP = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
              "w = Gtk.Window(); w.realize(); w.destroy()")


def now_ms():
    return time.monotonic() * 1000.0


# ---- processes ----

def descendants():
    """Pids of every living process below this one."""
    parent = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        parent[int(entry)] = int(fields[1])
    mine, grew = {os.getpid()}, True
    while grew:
        grew = False
        for pid, ppid in parent.items():
            if ppid in mine and pid not in mine:
                mine.add(pid)
                grew = True
    mine.discard(os.getpid())
    return mine


def proc_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def reap(pid, timeout):
    """Waits for a child of ours (a subreaper's orphans included) to end."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            return not os.path.exists("/proc/%d" % pid) or proc_state(pid) == "Z"
        if done == pid:
            return True
        time.sleep(0.01)
    return False


def proc_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            s = f.read()
        return s[s.rindex(")") + 2]
    except OSError:
        return None


def end_process(pid, timeout=3.0):
    """SIGTERM, then SIGKILL for one that ignores it (dbus-launch does)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            reap(pid, 0.1)
            return
        if reap(pid, timeout):
            return
    raise RuntimeError("process %d (%s) does not end" % (pid, proc_name(pid)))


# ---- measuring ----

def smaps(pid, keys=("Rss", "Pss")):
    """The figures of smaps_rollup named by `keys`, in KiB (RSS and PSS)."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        text = f.read()
    return tuple(int(re.search(r"^%s:\s+(\d+)" % key, text, re.M).group(1)) for key in keys)


def ctxt_switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                s = f.read()
        except OSError:
            continue
        total += sum(int(v) for v in re.findall(r"(?:non)?voluntary_ctxt_switches:\s+(\d+)", s))
    return total


def cpu_ms(pid):
    """Processor time of all threads so far, ms: the scheduler's nanoseconds
    where the kernel keeps them, else the 10-ms ticks of stat."""
    total = 0.0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0]) / 1e6
        except (OSError, ValueError, IndexError):
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    return total


def usage(pid):
    """(processor ms, context switches) of all threads so far."""
    return cpu_ms(pid), ctxt_switches(pid)


def idle(pid, seconds, workdir):
    """(context switches, system calls, processor ms): the switches and the
    processor time over `seconds`, then the system calls over as long again
    (strace's attaching would count among the first two)."""
    before = usage(pid)
    time.sleep(seconds)
    cpu, switches = (a - b for a, b in zip(usage(pid), before))
    out = os.path.join(workdir, "strace-%d.txt" % pid)
    r = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-p", str(pid), "-o", out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if b"attached" not in r.stderr or not os.path.exists(out):
        return switches, None, cpu
    with open(out) as f:
        m = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", f.read(), re.M)
    return switches, int(m.group(1)) if m else 0, cpu  # an empty summary: no call at all


def tiny_png(path, rgb=(200, 30, 30), side=32):
    raw = b"".join(b"\0" + bytes(rgb) * side for _ in range(side))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- one run: a fresh display, bus and tray for one program ----

class Run:
    def __init__(self, tools, warm, a11y=None):
        self.tools = tools
        self.warm = warm
        self.a11y = a11y  # None: no launcher; "off" or "on": the desktop's switch
        self.dir = tempfile.mkdtemp(prefix="trez-bench-")
        self.infra = []  # Popen objects, ended last, in reverse
        self.env = None

    def __enter__(self):
        home = os.path.join(self.dir, "home")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": home,
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
               "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
               "NO_AT_BRIDGE": "1", "GTK_A11Y": "none", "QT_ACCESSIBILITY": "0", "QT_QPA_PLATFORM": "xcb"}
        for d in (env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_DATA_HOME"]):
            os.makedirs(d)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env
        self._start_x()
        if self.a11y:
            del env["NO_AT_BRIDGE"]
            env["GSETTINGS_BACKEND"] = "memory"
        self._start_bus()
        if self.a11y:
            self._start_a11y()
        if self.warm:
            subprocess.run([SYS_PYTHON, "-c", GTK_WARMUP], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        self.infra.append(self.spawn("trayer", TRAYER))
        if self.probe("tray", "10000", check=False) is None:
            raise RuntimeError("the tray did not start")
        return self

    def _start_x(self):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                              "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL)
        os.close(w)
        self.infra.append(p)
        data = b""
        while not data.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            data += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + data.decode().strip()

    def _start_bus(self):
        conf = os.path.join(self.dir, "bus.conf")
        with open(conf, "w") as f:
            services = ""
            if self.a11y:
                services = os.path.join(self.dir, "services")
                os.makedirs(services)
                shutil.copy(A11Y_SERVICES, services)
                services = "\n  <servicedir>%s</servicedir>" % services
            f.write(BUS_CONFIG % (self.env["XDG_RUNTIME_DIR"], services))
        p = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.infra.append(p)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = p.stdout.readline().decode().strip()

    def _start_a11y(self):
        """The launcher, its bus and the registry running before the program
        starts, as on a desktop: they belong to the desktop, not to the run."""
        call = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus"]
        subprocess.run(call + ["org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                               "variant:boolean:" + ("true" if self.a11y == "on" else "false")],
                       env=self.env, stdout=subprocess.DEVNULL, check=True, timeout=30)
        out = subprocess.run(call + ["org.a11y.Bus.GetAddress"], env=self.env, stdout=subprocess.PIPE, check=True,
                             timeout=30).stdout.decode()
        address = out.split('"')[1]
        subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.a11y.atspi.Registry",
                        "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties.Get",
                        "string:org.a11y.atspi.Accessible", "string:ChildCount"],
                       env=self.env, stdout=subprocess.DEVNULL, check=True, timeout=30)

    def desktop_pids(self):
        """The run's own processes: the infrastructure and what it started."""
        return {p.pid for p in self.infra} | descendants()

    def spawn(self, name, argv):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        return subprocess.Popen(argv, env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def probe(self, *args, check=True):
        r = subprocess.run([self.tools["benchprobe"]] + list(args), env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=60)
        if r.returncode != 0:
            if check:
                raise RuntimeError("benchprobe %s failed" % " ".join(args))
            return None
        return r.stdout.decode()

    def __exit__(self, *exc):
        desktop = self.desktop_pids() - {p.pid for p in self.infra} if self.a11y else set()
        for p in reversed(self.infra):
            if p.poll() is None:
                end_process(p.pid)
            p.wait()
        for pid in desktop & descendants():
            end_process(pid)
        shutil.rmtree(self.dir, ignore_errors=True)


def left_behind():
    """Names, on stderr, every process below the bench still alive at its
    end; true if there is one."""
    left = descendants()
    if left:
        print("processes left: %s" % ", ".join("%d %s" % (p, proc_name(p)) for p in left), file=sys.stderr)
    return bool(left)


def sweep(protected):
    """Ends, by pid, every process below the bench that is not `protected`;
    returns their names."""
    left = sorted(descendants() - protected)
    names = [proc_name(pid) for pid in left]
    for pid in left:
        end_process(pid)
    return names


# ---- the programs ----

class Program:
    def __init__(self, key, label, argv, icons, button=1, dialog=(100, 50), close="wm", warm=True, ours=False,
                 a11y=None):
        self.key, self.label, self.argv, self.icons = key, label, argv, icons
        self.button, self.dialog, self.close, self.warm, self.ours = button, dialog, close, warm, ours
        self.a11y = a11y


def programs(a, tools, workdir):
    png = os.path.join(workdir, "peer.png")
    tiny_png(png)
    yad = ["yad", "--notification", "--image=" + png, "--text=peer", "--menu=Quit!quit"]
    qt = os.path.join(HERE, "peers", "qt_tray.py")
    gtk = os.path.join(HERE, "peers", "gtk_tray.py")
    menu = dict(button=3, dialog=(30, 15), close="escape")
    return [
        Program("trezvanik", "trezvanik", [os.path.abspath(a.exe)], 8, ours=True),
        Program("trezvanik-a11y-off", "trezvanik, accessibility launcher running, switched off",
                [os.path.abspath(a.exe)], 8, ours=True, a11y="off"),
        Program("trezvanik-a11y", "trezvanik, accessibility on (no reader listening)", [os.path.abspath(a.exe)], 8,
                ours=True, a11y="on"),
    ] + ([Program("before", "trezvanik, the --vs build", [os.path.abspath(a.vs)], 8, ours=True)] if a.vs else []) + [
        Program("floor", "bare Xlib client (floor)", [tools["xlib_floor"], "8"], 8, dialog=None),
        Program("yad", "yad --notification", yad, 1, **menu),
        Program("yad-cold", "yad --notification, cold display", yad, 1, warm=False, **menu),
        Program("cbatticon", "cbatticon", ["cbatticon"], 1, **menu),
        Program("volumeicon", "volumeicon", ["volumeicon"], 1, **menu),
        Program("qt1", "Qt 5 script, 1 icon", [SYS_PYTHON, qt, "1"], 1),
        Program("qt8", "Qt 5 script, 8 icons", [SYS_PYTHON, qt, "8"], 8),
        Program("gtk1", "GTK 3 StatusIcon script, 1 icon", [SYS_PYTHON, gtk, "1"], 1),
        Program("gtk8", "GTK 3 StatusIcon script, 8 icons", [SYS_PYTHON, gtk, "8"], 8),
    ]


def use_dialog(run, prog, icon_xid):
    """Press on an icon; returns (ms to the dialog's window, its xid)."""
    x, y, w, h = (int(v) for v in run.probe("geom", hex(icon_xid)).split())
    out = run.probe("press", str(x + w // 2), str(y + h // 2), str(prog.button), "5000",
                    str(prog.dialog[0]), str(prog.dialog[1]), check=False)
    if out is None:
        return None, None
    ms, xid = out.split()
    return float(ms), int(xid, 16)


def close_dialog(run, prog, xid):
    if prog.close == "escape":
        run.probe("key", "Escape")
    else:
        run.probe("close", hex(xid))
    time.sleep(0.3)


def ours_extra(run, prog, pid, xids, r):
    """The About box rolled down and up, with the program's processor time
    and context switches from the press to the last height, and the farewell
    dialog, used as a person would."""
    x11probe = run.tools.get("x11probe")
    if x11probe:
        watcher = subprocess.Popen([x11probe, "watch-next", "10000", "152"], env=run.env, stdout=subprocess.PIPE)
        watcher.stdout.readline()  # ready
        x, y, w, h = (int(v) for v in run.probe("geom", hex(xids[-1])).split())
        before = usage(pid)
        out = run.probe("press", str(x + w // 2), str(y + h // 2), "1", "5000", "1", "1", check=False)
        if out:
            r["click_about"] = float(out.split()[0])
        text, _ = watcher.communicate(timeout=30)
        used = [a - b for a, b in zip(usage(pid), before)]
        steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()][1:]
        if out and steps:
            r["roll"] = [(len(steps), steps[-1][0] - steps[0][0], int(steps[0][2]), int(steps[-1][2])) + tuple(used)]
            box = out.split()[1]
            bx, by = (int(v) for v in run.probe("geom", box).split()[:2])
            watcher = subprocess.Popen([x11probe, "watch", box, "10000", "1"], env=run.env, stdout=subprocess.PIPE)
            time.sleep(0.2)  # the watcher reports the present size first
            before = usage(pid)
            run.probe("click", str(bx + 107), str(by + 124))  # "Da !"
            text, _ = watcher.communicate(timeout=30)
            used = [a - b for a, b in zip(usage(pid), before)]
            steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()][1:]
            if steps:
                r["roll"].append((len(steps), steps[-1][0] - steps[0][0], int(steps[0][4]), int(steps[-1][4])) +
                                 tuple(used))
            time.sleep(0.3)
    # The farewell dialog, closed by the window manager's request (not Smalin).
    ms, xid = use_dialog(run, Program("", "", [], 0, button=3), xids[-1])
    r["click_farewell"] = ms
    if xid:
        close_dialog(run, prog, xid)


def bench_one(prog, tools, idle_s):
    r = {}
    with Run(tools, prog.warm, prog.a11y) as run:
        infra = run.desktop_pids()
        waiter = subprocess.Popen([tools["benchprobe"], "dock", str(prog.icons), "30000"], env=run.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert waiter.stdout.readline().strip() == b"ready"
        t0 = now_ms()
        p = run.spawn(prog.key, prog.argv)
        line = waiter.stdout.readline().split()
        waiter.wait()
        if not line:
            r["error"] = "did not dock %d icons" % prog.icons
        else:
            r["dock"] = float(line[0]) - t0
            xids = [int(v, 16) for v in line[1:]]
            time.sleep(1.0)
            r["rss"], r["pss"] = smaps(p.pid)
            if idle_s:
                r["idle_before"] = idle(p.pid, idle_s, run.dir)
            if prog.dialog:
                # One of the program's message icons, not its command icon.
                icon = xids[1] if prog.ours else xids[0]
                r["click"], xid = use_dialog(run, prog, icon)
                if xid:
                    time.sleep(0.5)
                    r["rss_dialog"], r["pss_dialog"] = smaps(p.pid)
                    close_dialog(run, prog, xid)
                if prog.ours:
                    ours_extra(run, prog, p.pid, xids, r)
                if idle_s:
                    r["idle_after"] = idle(p.pid, idle_s, run.dir)
        if p.poll() is None:
            end_process(p.pid, timeout=5)
        p.wait()
        r["left"] = sweep(infra | {os.getpid()})
    return r


# ---- start-up breakdown of the program ----

PHASES = [("spawn", "loaded", "spawn, exec and dynamic linking"),
          ("loaded", "display-open", "XOpenDisplay"),
          ("display-open", "dock-request", "to the first dock request"),
          ("dock-request", "last-dock", "to the last dock request"),
          ("spawn", "last-dock", "total: spawn to the last dock request")]


def mapped_libraries(pid):
    """Shared objects mapped into a process (the tracer not counted)."""
    names = set()
    with open("/proc/%d/maps" % pid) as f:
        for row in f:
            path = row.split()[-1]
            if ".so" in os.path.basename(path) and "startup_trace" not in path:
                names.add(path)
    return len(names)


def count_syscalls(path):
    """System calls in an `strace -f` log: (before the first dock request,
    up to the signal that ended the program: everything it did to start,
    dock and settle)."""
    n, first = 0, None
    with open(path) as f:
        for row in f:
            if "--- SIGTERM" in row:
                break
            if "/trez-trace/first-dock-request" in row:
                first = n
                continue
            if "resumed>" in row or row.split(None, 1)[-1].startswith(("---", "+++")):
                continue
            n += 1
    return first, n


def breakdown_one(argv, tools, traced=True):
    """Phases of one start-up, from the preloaded tracer's marks; with
    traced=False, the system calls from exec to idle under strace instead."""
    with Run(tools, True) as run:
        infra = {p.pid for p in run.infra}
        out = os.path.join(run.dir, "trace.txt")
        env = dict(run.env, LD_PRELOAD=tools["startup_trace"], TREZ_TRACE_OUT=out)
        if not traced:
            env["TREZ_TRACE_SYSCALLS"] = "1"
        waiter = subprocess.Popen([tools["benchprobe"], "dock", "8", "30000"], env=run.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        waiter.stdout.readline()
        log = os.path.join(run.dir, "strace.txt")
        t0 = now_ms()
        p = subprocess.Popen(argv if traced else ["strace", "-f", "-o", log] + argv, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line = waiter.stdout.readline().split()
        waiter.wait()
        time.sleep(0.3)
        if not traced:
            # strace's own child is the program; end that one, strace follows.
            kids = [int(k) for k in open("/proc/%d/task/%d/children" % (p.pid, p.pid)).read().split()]
            for k in kids:
                os.kill(k, signal.SIGTERM)
            p.wait(timeout=10)
            sweep(infra | {os.getpid()})
            return {"syscalls": count_syscalls(log)}
        libs = mapped_libraries(p.pid)
        end_process(p.pid)
        p.wait()
        sweep(infra | {os.getpid()})
        t = {"spawn": t0}
        extra = {}
        with open(out) as f:
            for row in f:
                v = row.split()
                if v[1] == "dock-request":
                    t["last-dock"] = float(v[0])
                if v[1] in ("replies", "fonts", "first-dock"):
                    extra[v[1]] = [float(x) for x in v[2:]]
                if v[1] == "on-demand":
                    extra["dlopen"] = (float(v[2]), v[3])
                t.setdefault(v[1], float(v[0]))
        res = {name: t[b] - t[a] for a, b, name in PHASES if a in t and b in t}
        res["docked"] = float(line[0]) - t0 if line else None
        res["replies"] = extra.get("replies", [0, 0])
        res["fonts"] = extra.get("fonts", [0])[0]
        res["first-dock"] = extra.get("first-dock", [-1, -1])
        res["dlopen"] = extra.get("dlopen", (0.0, "-"))
        res["libs idle"] = libs
        res["font calls before the last dock"] = [k for k in ("FcInit", "FT_Init_FreeType", "FT_New_Face")
                                                  if k in t and t[k] < t.get("last-dock", 0)]
        return res


# ---- report ----

def fmt(v, spec):
    return "–" if v is None else spec % v


def minmed(values, spec="%.1f"):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    return (spec + " / " + spec) % (min(values), statistics.median(values))


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report(progs, results, a):
    ours = results["trezvanik"]
    o_dock, o_pss = med([r.get("dock") for r in ours]), med([r.get("pss") for r in ours])
    print("| program | icons | start → icons docked, ms (min / median) | click → dialog mapped, ms (min / median) "
          "| RSS idle, KiB | PSS idle, KiB | PSS with dialog, KiB | idle %d s: ctx switches / syscalls, before → after use "
          "| processes it left | ours / it: dock, PSS |" % a.idle)
    print("|---|---|---|---|---|---|---|---|---|---|")
    for prog in progs:
        rs = results[prog.key]
        errors = sorted({r["error"] for r in rs if "error" in r})
        first = next((r for r in rs if "idle_before" in r), {})
        ib, ia = first.get("idle_before"), first.get("idle_after")
        idle_cell = "–" if ib is None else "%s / %s → %s" % (
            "%d / %s" % (ib[0], fmt(ib[1], "%d")), "", "–" if ia is None else "%d / %s" % (ia[0], fmt(ia[1], "%d")))
        idle_cell = idle_cell.replace(" /  →", " →")
        left = sorted({n for r in rs for n in r.get("left", [])})
        d, p = med([r.get("dock") for r in rs]), med([r.get("pss") for r in rs])
        ratio = "–" if prog.ours or not d or not p else "%.2f, %.2f" % (o_dock / d, o_pss / p)
        print("| %s%s | %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            prog.label, (" (failed: %s)" % "; ".join(errors)) if errors else "", prog.icons,
            minmed([r.get("dock") for r in rs]), minmed([r.get("click") for r in rs]),
            fmt(med([r.get("rss") for r in rs]), "%d"), fmt(p, "%d"),
            fmt(med([r.get("pss_dialog") for r in rs]), "%d"), idle_cell, ", ".join(left) or "none", ratio))
    for key in ("trezvanik", "before"):
        rolls = [r["roll"] for r in results.get(key, []) if len(r.get("roll", [])) == 2]
        if not rolls:
            continue
        print("\nAbout box, %s, %d runs (min / median; 75 timer periods = 1171.9 ms):\n" % (key, len(rolls)))
        print("| roll | heights presented | first to last height, ms | processor time, ms | context switches |")
        print("|---|---|---|---|---|")
        for i, name in enumerate(("down", "up")):
            col = lambda k: [roll[i][k] for roll in rolls]
            print("| %s | %s (%d..%d) | %s | %s | %s |" % (
                name, "/".join(sorted({"%d" % n for n in col(0)})), rolls[0][i][2], rolls[0][i][3],
                minmed(col(1), "%.0f"), minmed(col(4), "%.1f"), minmed(col(5), "%d")))
    for key in ("trezvanik", "before"):
        if key not in results:
            continue
        firsts = [(name, [r.get(k) for r in results[key]]) for name, k in (
            ("message box", "click"), ("About box (its first height)", "click_about"),
            ("farewell dialog", "click_farewell"))]
        print("\nFirst click on each kind of icon → its dialog mapped, %s, ms (min / median; in this order, so the "
              "message box loads the text library): " % key +
              "; ".join("%s %s" % (n, minmed(v, "%.1f")) for n, v in firsts) + ".")

    def ratio(key, peer):
        o, p = [r.get(key) for r in ours if r.get(key)], [r.get(key) for r in results.get(peer, []) if r.get(key)]
        if not o or not p:
            return None
        return min(o) / min(p), statistics.median(o) / statistics.median(p)

    targets = []
    for text, key, peer, limit in (("dock", "dock", "yad", 0.2), ("PSS idle", "pss", "yad", 0.1),
                                   ("dock", "dock", "floor", 1.5)):
        r = ratio(key, peer)
        if r:
            targets.append("%s %.2f (minima) / %.2f (medians) × %s (target ≤ %s)" % (
                text, r[0], r[1], "warm yad" if peer == "yad" else "the bare Xlib client", limit))
    print("\nOurs against the targets, this run: " + "; ".join(targets) + ".")
    if results.get("before"):
        pairs = [(key, ratio(key, "before")) for key in ("dock", "pss", "click")]
        print("\nThis build / the --vs build, same run: " + ", ".join(
            "%s %.2f (minima) / %.2f (medians)" % (k, r[0], r[1]) for k, r in pairs if r) + ".")


def plot(progs, results, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("(no plot: python3-matplotlib is missing)", file=sys.stderr)
        return
    labels = [p.label.replace(", ", ",\n").replace(" script", "") for p in progs]
    dock = [med([r.get("dock") for r in results[p.key]]) or 0 for p in progs]
    dock_min = [min([r["dock"] for r in results[p.key] if "dock" in r] or [0]) for p in progs]
    pss = [(med([r.get("pss") for r in results[p.key]]) or 0) / 1024 for p in progs]
    colours = ["#b03030" if p.ours else "#707070" if p.key == "floor" else "#4060a0" for p in progs]
    fig, (ax1, ax2) = plt.subplots(2, 1, figsize=(10, 7.5), sharex=True)
    xs = range(len(progs))
    ax1.bar(xs, dock, color=colours)
    ax1.scatter(xs, dock_min, color="black", marker="_", s=200, zorder=3, label="minimum")
    ax1.set_ylabel("start → icons docked, ms\n(bar: median)")
    ax1.legend(loc="upper left")
    for x, v in zip(xs, dock):
        ax1.annotate("%.0f" % v, (x, v), ha="center", va="bottom", fontsize=8)
    ax2.bar(xs, pss, color=colours)
    ax2.set_ylabel("PSS idle, MiB (median)")
    for x, v in zip(xs, pss):
        ax2.annotate("%.1f" % v, (x, v), ha="center", va="bottom", fontsize=8)
    ax2.set_xticks(list(xs))
    ax2.set_xticklabels(labels, rotation=35, ha="right", fontsize=8)
    fig.suptitle("Tray programs on Xvfb + trayer, warm display unless marked cold")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    print("plot: %s" % path, file=sys.stderr)


def build_tools(build):
    subprocess.run(["cmake", "--build", build, "--target", "bench_tools", "x11probe"], check=True,
                   stdout=subprocess.DEVNULL)
    tools = {"benchprobe": os.path.join(build, "bench", "benchprobe"),
             "xlib_floor": os.path.join(build, "bench", "xlib_floor"),
             "startup_trace": os.path.join(build, "bench", "startup_trace.so"),
             "x11probe": os.path.join(build, "tests", "e2e", "x11probe")}
    return {k: v for k, v in tools.items() if os.path.exists(v)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"), help="the CMake build folder")
    ap.add_argument("--exe", help="the program (default: BUILD/app/trezvanik)")
    ap.add_argument("--reps", type=int, default=5, help="repetitions of every program (default 5)")
    ap.add_argument("--idle", type=int, default=10, help="seconds of each idle window, 0 for none (default 10)")
    ap.add_argument("--quick", action="store_true", help="2 repetitions, 2 s idle windows")
    ap.add_argument("--only", help="comma-separated program keys (trezvanik,trezvanik-a11y-off,trezvanik-a11y,before,"
                                   "floor,yad,yad-cold,cbatticon,volumeicon,qt1,qt8,gtk1,gtk8)")
    ap.add_argument("--vs", help="another build of the program, run alternated with it (before and after a change)")
    ap.add_argument("--breakdown", type=int, default=5, help="traced start-ups of the program (default 5, 0: none)")
    ap.add_argument("--plot", help="write the plot to this PNG")
    a = ap.parse_args()
    if a.plot and sys.executable != SYS_PYTHON and os.path.exists(SYS_PYTHON):
        try:
            import matplotlib  # noqa: F401
        except ImportError:  # another python3 on the PATH: Debian's has the plotting module
            os.execv(SYS_PYTHON, [SYS_PYTHON] + sys.argv)
    if a.quick:
        a.reps, a.idle = 2, 2
    a.build = os.path.abspath(a.build)
    a.exe = a.exe or os.path.join(a.build, "app", "trezvanik")
    tools = build_tools(a.build)
    # Whatever a peer leaves behind becomes our child, to be ended by its pid.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    workdir = tempfile.mkdtemp(prefix="trez-bench-")
    progs = programs(a, tools, workdir)
    if a.only:
        keys = a.only.split(",")
        progs = [p for p in progs if p.key in keys or p.key == "trezvanik"]
    missing = [p.label for p in progs if not shutil.which(p.argv[0])]
    progs = [p for p in progs if shutil.which(p.argv[0])]
    results = {p.key: [] for p in progs}
    print("uptime before: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    for rep in range(a.reps):
        order = progs[rep % len(progs):] + progs[:rep % len(progs)]
        for prog in order:
            r = bench_one(prog, tools, a.idle if rep == 0 else 0)
            results[prog.key].append(r)
            print("rep %d %-10s %s" % (rep + 1, prog.key, {k: v for k, v in r.items() if k != "left" or v}),
                  file=sys.stderr)
    # The program and the floor alternated, both traced the same way.
    traced = [("trezvanik", [a.exe]), ("floor", [tools.get("xlib_floor"), "8"])] + ([("before", [a.vs])] if a.vs else [])
    phases = {k: [] for k, _ in traced}
    syscalls = {}
    for _ in range(a.breakdown if "startup_trace" in tools else 0):
        for k, argv in traced:
            phases[k].append(breakdown_one(argv, tools))
    if a.breakdown and "startup_trace" in tools and shutil.which("strace"):
        syscalls = {k: breakdown_one(argv, tools, traced=False)["syscalls"] for k, argv in traced}
    print("uptime after: " + open("/proc/loadavg").read().strip(), file=sys.stderr)

    report(progs, results, a)
    if missing:
        print("\nNot installed, not measured: " + ", ".join(missing) + ".")
    if phases["trezvanik"]:
        cols = [k for k in ("trezvanik", "before", "floor") if phases.get(k)]
        names = {"trezvanik": "trezvanik", "before": "the --vs build", "floor": "bare Xlib client"}
        runs = [phases[k] for k in cols]
        print("\nStart-up, traced (%d runs each, alternated; ms, min / median):\n" % len(runs[0]))
        print("| phase | " + " | ".join(names[k] for k in cols) + " |\n|---|" + "---|" * len(cols))
        row = lambda label, cells: print("| %s | %s |" % (label, " | ".join(cells)))
        for _, _, name in PHASES:
            row(name, [minmed([ph.get(name) for ph in r], "%.2f") for r in runs])
        row("of which waiting for replies (round trips: %s)" % ", ".join("%d" % r[0]["replies"][0] for r in runs),
            [minmed([ph["replies"][1] for ph in r], "%.2f") for r in runs])
        row("of which fontconfig and FreeType (linked calls)",
            [minmed([ph["fonts"] for ph in r], "%.2f") if k != "floor" else "–" for k, r in zip(cols, runs)])
        row("spawn to the last icon docked (traced)", [minmed([ph["docked"] for ph in r]) for r in runs])
        row("round trips before the first dock request", ["%d" % r[0]["first-dock"][0] for r in runs])
        row("shared libraries loaded at the first dock request", ["%d" % r[0]["first-dock"][1] for r in runs])
        row("shared libraries mapped when idle", ["%d" % r[0]["libs idle"] for r in runs])
        if syscalls:
            row("system calls, exec to the first dock request (the tracer's few included, for every program)",
                ["%s" % syscalls[k][0] for k in cols])
            row("system calls, exec to idle", ["%d" % syscalls[k][1] for k in cols])
        for k, r in zip(cols, runs):
            if k == "floor":
                continue
            calls = sorted({c for ph in r for c in ph["font calls before the last dock"]})
            print("\n%s: font calls before the last dock request: %s; loaded on demand before idle: %s (%s ms)." % (
                names[k], ", ".join(calls) or "none", r[0]["dlopen"][1], minmed([ph["dlopen"][0] for ph in r], "%.2f")))
    if a.plot:
        plot(progs, results, a.plot)
    shutil.rmtree(workdir, ignore_errors=True)
    return 1 if left_behind() else 0


if __name__ == "__main__":
    sys.exit(main())
