#!/usr/bin/env python3
"""Start-up, memory, idle and click-to-window of the program next to other
tray programs and to the protocol's floor, measured the same way in one run.

    bash tools/deps.sh --bench
    python3 bench/desktop_bench.py [--reps 5] [--idle 10] [--quick] [--plot docs/bench.png]

Prints Markdown tables: every program, then the program's start-up phases
next to the floor's (a preloaded tracer marks them).

Every run gets a fresh Xvfb, its own session bus (no services, so nothing is
activated; the accessibility bridge off), private HOME and XDG folders, and
trayer as the tray. "warm": a GTK 3 program has opened the display first, as
on any desktop (it leaves GDK_VISUALS on the root); "cold": it has not.
Programs are alternated within each repetition (the order rotates). Docking
is the ReparentNotify of the last icon, heard by a client that listens from
before the program is spawned. Memory is from /proc/PID/smaps_rollup, 1 s
after docking. Idle: context switches of all threads and system calls
(strace -c -f) over --idle seconds, before and after the dialog was used.
Click: the press on an icon (XTest) to the map of the dialog's own window
(at least 100 x 50 for dialogs, 30 x 15 for menus, on the screen). After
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
TRAYER = ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "34"]
PR_SET_CHILD_SUBREAPER = 36

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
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

def smaps(pid):
    """(RSS, PSS) in KiB."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        text = f.read()
    get = lambda key: int(re.search(r"^%s:\s+(\d+)" % key, text, re.M).group(1))
    return get("Rss"), get("Pss")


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


def idle(pid, seconds, workdir):
    """(context switches, system calls) over `seconds` each, one after the other."""
    before = ctxt_switches(pid)
    time.sleep(seconds)
    switches = ctxt_switches(pid) - before
    out = os.path.join(workdir, "strace-%d.txt" % pid)
    r = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-p", str(pid), "-o", out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if b"attached" not in r.stderr or not os.path.exists(out):
        return switches, None
    with open(out) as f:
        m = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", f.read(), re.M)
    return switches, int(m.group(1)) if m else 0  # an empty summary: no call at all


def tiny_png(path, rgb=(200, 30, 30), side=32):
    raw = b"".join(b"\0" + bytes(rgb) * side for _ in range(side))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- one run: a fresh display, bus and tray for one program ----

class Run:
    def __init__(self, tools, warm):
        self.tools = tools
        self.warm = warm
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
        self._start_bus()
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
            f.write(BUS_CONFIG % self.env["XDG_RUNTIME_DIR"])
        p = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.infra.append(p)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = p.stdout.readline().decode().strip()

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
        for p in reversed(self.infra):
            if p.poll() is None:
                end_process(p.pid)
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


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
    def __init__(self, key, label, argv, icons, button=1, dialog=(100, 50), close="wm", warm=True, ours=False):
        self.key, self.label, self.argv, self.icons = key, label, argv, icons
        self.button, self.dialog, self.close, self.warm, self.ours = button, dialog, close, warm, ours


def programs(a, tools, workdir):
    png = os.path.join(workdir, "peer.png")
    tiny_png(png)
    yad = ["yad", "--notification", "--image=" + png, "--text=peer", "--menu=Quit!quit"]
    qt = os.path.join(HERE, "peers", "qt_tray.py")
    gtk = os.path.join(HERE, "peers", "gtk_tray.py")
    menu = dict(button=3, dialog=(30, 15), close="escape")
    return [
        Program("trezvanik", "trezvanik", [os.path.abspath(a.exe)], 8, ours=True),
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


def ours_extra(run, prog, xids, r):
    """The About box rolled down and up, and the farewell dialog, used as a
    person would."""
    x11probe = run.tools.get("x11probe")
    if x11probe:
        watcher = subprocess.Popen([x11probe, "watch-next", "10000", "152"], env=run.env, stdout=subprocess.PIPE)
        watcher.stdout.readline()  # ready
        x, y, w, h = (int(v) for v in run.probe("geom", hex(xids[-1])).split())
        out = run.probe("press", str(x + w // 2), str(y + h // 2), "1", "5000", "1", "1", check=False)
        text, _ = watcher.communicate(timeout=30)
        steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()][1:]
        if out and steps:
            r["roll"] = [(len(steps), steps[-1][0] - steps[0][0], int(steps[0][2]), int(steps[-1][2]))]
            box = out.split()[1]
            bx, by = (int(v) for v in run.probe("geom", box).split()[:2])
            watcher = subprocess.Popen([x11probe, "watch", box, "10000", "1"], env=run.env, stdout=subprocess.PIPE)
            time.sleep(0.2)  # the watcher reports the present size first
            run.probe("click", str(bx + 107), str(by + 124))  # "Da !"
            text, _ = watcher.communicate(timeout=30)
            steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()][1:]
            if steps:
                r["roll"].append((len(steps), steps[-1][0] - steps[0][0], int(steps[0][4]), int(steps[-1][4])))
            time.sleep(0.3)
    # The farewell dialog, closed by the window manager's request (not Smalin).
    ms, xid = use_dialog(run, Program("", "", [], 0, button=3), xids[-1])
    if xid:
        close_dialog(run, prog, xid)


def bench_one(prog, tools, idle_s):
    r = {}
    with Run(tools, prog.warm) as run:
        infra = {p.pid for p in run.infra}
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
                if prog.ours and idle_s:
                    ours_extra(run, prog, xids, r)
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


def breakdown_one(argv, tools):
    """Phases of one start-up, from the preloaded tracer's marks."""
    with Run(tools, True) as run:
        infra = {p.pid for p in run.infra}
        out = os.path.join(run.dir, "trace.txt")
        env = dict(run.env, LD_PRELOAD=tools["startup_trace"], TREZ_TRACE_OUT=out)
        waiter = subprocess.Popen([tools["benchprobe"], "dock", "8", "30000"], env=run.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        waiter.stdout.readline()
        t0 = now_ms()
        p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line = waiter.stdout.readline().split()
        waiter.wait()
        time.sleep(0.3)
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
                if v[1] in ("replies", "fonts"):
                    extra[v[1]] = [float(x) for x in v[2:]]
                t.setdefault(v[1], float(v[0]))
        res = {name: t[b] - t[a] for a, b, name in PHASES if a in t and b in t}
        res["docked"] = float(line[0]) - t0 if line else None
        res["replies"] = extra.get("replies", [0, 0])
        res["fonts"] = extra.get("fonts", [0])[0]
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
    roll = next((r["roll"] for r in ours if "roll" in r), None)
    for name, (steps, ms, first, last) in zip(("roll-down", "roll-up"), roll or []):
        print("\nAbout %s: %d heights presented (%d..%d), first to last %.0f ms (75 timer periods = 1171.9 ms)."
              % (name, steps, first, last, ms))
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
    ap.add_argument("--only", help="comma-separated program keys (trezvanik,floor,yad,yad-cold,cbatticon,"
                                   "volumeicon,qt1,qt8,gtk1,gtk8)")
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
        progs = [p for p in progs if p.key in keys or p.ours]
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
    phases = {"trezvanik": [], "floor": []}
    for _ in range(a.breakdown if "startup_trace" in tools else 0):
        phases["trezvanik"].append(breakdown_one([a.exe], tools))
        phases["floor"].append(breakdown_one([tools["xlib_floor"], "8"], tools))
    print("uptime after: " + open("/proc/loadavg").read().strip(), file=sys.stderr)

    report(progs, results, a)
    if missing:
        print("\nNot installed, not measured: " + ", ".join(missing) + ".")
    if phases["trezvanik"]:
        ours, floor = phases["trezvanik"], phases["floor"]
        print("\nStart-up, traced (%d runs each, alternated; ms, min / median):\n" % len(ours))
        print("| phase | trezvanik | bare Xlib client |\n|---|---|---|")
        for _, _, name in PHASES:
            print("| %s | %s | %s |" % (name, minmed([ph.get(name) for ph in ours], "%.2f"),
                                       minmed([ph.get(name) for ph in floor], "%.2f")))
        print("| of which waiting for replies (round trips: %d, %d) | %s | %s |" % (
            ours[0]["replies"][0], floor[0]["replies"][0], minmed([ph["replies"][1] for ph in ours], "%.2f"),
            minmed([ph["replies"][1] for ph in floor], "%.2f")))
        print("| of which fontconfig and FreeType | %s | – |" % minmed([ph["fonts"] for ph in ours], "%.2f"))
        print("| spawn to the last icon docked (traced) | %s | %s |" % (
            minmed([ph["docked"] for ph in ours]), minmed([ph["docked"] for ph in floor])))
        calls = sorted({c for ph in ours for c in ph["font calls before the last dock"]})
        print("\nFont calls before the last dock request: %s." % (", ".join(calls) or "none"))
    if a.plot:
        plot(progs, results, a.plot)
    shutil.rmtree(workdir, ignore_errors=True)
    left = descendants()
    if left:
        print("processes left: %s" % ", ".join("%d %s" % (p, proc_name(p)) for p in left), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
