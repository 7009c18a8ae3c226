#!/usr/bin/env python3
"""Start → 8 status-notifier items registered, memory and idle of the
program on Wayland, next to the same program on X11 registering the same
items with the same watcher, alternated in one run.

    cmake --build --preset ci
    python3 bench/wayland_bench.py [--build build/ci] [--reps 9] [--idle 10] [--maps]

Every run gets a fresh session as the end-to-end tests make it
(tests/e2e/sni_hosts.py): a private session bus, HOME and XDG folders, sway
on its headless backend with Xwayland off (WLR_BACKENDS=headless,
WLR_RENDERER=pixman, WLR_LIBINPUT_NO_DEVICES=1, run as nobody when the
bench runs as root) with waybar's tray, the status-notifier watcher and
host, and an Xvfb beside it. The program runs once per session: on Wayland
with DISPLAY unset, or on X11 with the Xvfb's DISPLAY and no compositor to
find, where it takes status-notifier items because the watcher has a host.
Both rows therefore pay for the same watcher, host and bus; the X11
program's XEmbed row (trayer) is desktop_bench.py's.

Start: from just before the spawn to the watcher's first and 8th
StatusNotifierItemRegistered signal, heard by a client (Debian's python3
with gi) that subscribed before the spawn; the first is mostly the program's
own start, the rest mostly the watcher's pace. Memory: RSS, PSS and the
anonymous part (heap, stacks, the libraries' data written at loading: the
program's own, where the rest is files whose share moves with what else maps
them) from /proc/PID/smaps_rollup 1 s after that, with the program's
processor time so far (all threads; the face search's child process not
counted), a figure the machine's load barely moves. Idle: context switches
and processor time of all threads over --idle seconds, then the system calls
(strace -c -f) over as long again; in the first repetition only, as
desktop_bench.py does. The rows alternate within each repetition (the order
rotates); min and median are over the repetitions and every ratio is between
figures of the same run. --maps adds, for the last repetition, PSS by
mapping (the program's file, each shared library, heap and other anonymous
memory). The bench is the subreaper of everything it starts: after each
program it ends whatever the program left, after each session whatever the
session left, and at the end it fails if any process of its own remains.
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
# The counters, the process handling and the report's figures of the X11 bench.
from desktop_bench import (PR_SET_CHILD_SUBREAPER, SYS_PYTHON, cpu_ms, descendants, end_process,  # noqa: E402
                           idle, left_behind, mapped_libraries, med, minmed, now_ms, smaps, sweep)
import sni_hosts  # noqa: E402
from desktop import Desktop  # noqa: E402

WIDTH, HEIGHT, BAR = 1024, 768, 34
ICONS = 8

# Run by Debian's python3 (with gi): prints "ready" once its match rule is in
# place, then the monotonic time in ms of each item the watcher registers.
LISTENER = r"""
import sys, time
from gi.repository import Gio, GLib
count, timeout_ms = int(sys.argv[1]), int(sys.argv[2])
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
seen = []
def registered(conn, sender, path, iface, member, params):
    seen.append(time.monotonic() * 1000.0)
    print("%.3f %s" % (seen[-1], params[0]), flush=True)
    if len(seen) == count:
        loop.quit()
bus.signal_subscribe(None, "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                     "/StatusNotifierWatcher", None, Gio.DBusSignalFlags.NONE, registered)
# The bus handles a connection's messages in order: once it answered this
# call, the match rule sent before it is in place.
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
              Gio.DBusCallFlags.NONE, -1, None)
print("ready", flush=True)
GLib.timeout_add(timeout_ms, loop.quit)
loop.run()
"""


class Row:
    def __init__(self, key, label, exe, wayland):
        self.key, self.label, self.exe, self.wayland = key, label, exe, wayland


def program_env(d, wayland):
    """What a desktop session gives the program, and nothing of the bench's
    own environment: on Wayland no DISPLAY; on X11 no compositor (a
    WAYLAND_DISPLAY where none listens, so it does not find sway's socket)."""
    env = {k: d.env[k] for k in ("PATH", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(LANG="C.UTF-8", NO_AT_BRIDGE="1")
    if wayland:
        env["WAYLAND_DISPLAY"] = d.env["WAYLAND_DISPLAY"]
    else:
        env.update(DISPLAY=d.display, WAYLAND_DISPLAY=os.path.join(d.dir, "no-compositor"))
    return env


def pss_by_mapping(pid):
    """{mapping: PSS in KiB}: each file by its name, anonymous memory as
    [heap], [stack] or [anon]."""
    out, name = {}, None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and not head[0].endswith(":"):
                name = head[5] if len(head) > 5 else "[anon]"
                if name.startswith("[stack"):
                    name = "[stack]"
            elif head[0] == "Pss:":
                out[name] = out.get(name, 0) + int(head[1])
    return out


def bench_one(row, idle_s, maps):
    r = {}
    d = Desktop(None, tempfile.mkdtemp(prefix="trez-wl-bench-"))
    try:
        d.start_x()
        sni_hosts.start_sway(d, WIDTH, HEIGHT, BAR, xwayland=False)
        infra = descendants()
        listener = subprocess.Popen([SYS_PYTHON, "-c", LISTENER, str(ICONS), "30000"], env=d.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if listener.stdout.readline().strip() != b"ready":
            raise RuntimeError("the listener did not start")
        t0 = now_ms()
        p = d.spawn(row.key, [row.exe], env=program_env(d, row.wayland))
        times = [float(line.split()[0]) for line in listener.stdout]
        listener.wait()
        if len(times) < ICONS:
            r["error"] = "%d of %d items registered" % (len(times), ICONS)
        else:
            r["start"], r["first"] = times[-1] - t0, times[0] - t0
            time.sleep(1.0)
            r["rss"], r["pss"], r["anon"] = smaps(p.pid, ("Rss", "Pss", "Anonymous"))
            r["cpu"] = cpu_ms(p.pid)
            r["libs"] = mapped_libraries(p.pid)
            if maps:
                r["maps"] = pss_by_mapping(p.pid)
            if idle_s:
                r["idle"] = idle(p.pid, idle_s, d.dir)
        if p.poll() is None:
            end_process(p.pid, timeout=5)
        else:
            r.setdefault("error", "ended by itself (%d)" % p.returncode)
        d.procs.pop(row.key).wait()
        r["left"] = sweep(infra | {os.getpid()})
    finally:
        d.close()
        sweep({os.getpid()})  # what the session left (waybar once sway is gone)
        reap_orphans()
        shutil.rmtree(d.dir, ignore_errors=True)
    return r


def reap_orphans():
    """Waits for the session's processes that ended by themselves after
    their parent (waybar after sway): as their subreaper the bench must, or
    they stay zombies. Only once every process started here was waited for."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def report(rows, results, a):
    print("| program | tray | start → first item registered, ms (min / median) "
          "| start → %d items registered, ms (min / median) | processor time, exec to idle, ms (min / median) "
          "| RSS idle, KiB (median) | PSS idle, KiB (min / median) | of which anonymous, KiB (min / median) "
          "| idle %d s: ctx switches / processor ms / syscalls "
          "| shared libraries mapped | processes it left |" % (ICONS, a.idle))
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        rs = results[row.key]
        errors = sorted({r["error"] for r in rs if "error" in r})
        first = next((r["idle"] for r in rs if "idle" in r), None)
        idle_cell = "–" if first is None else "%d / %.2f / %s" % (
            first[0], first[2], "–" if first[1] is None else "%d" % first[1])
        left = sorted({n for r in rs for n in r.get("left", [])})
        libs = sorted({r["libs"] for r in rs if "libs" in r})
        col = lambda key, spec="%.1f": minmed([r.get(key) for r in rs], spec)
        print("| %s%s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            row.label, (" (failed: %s)" % "; ".join(errors)) if errors else "",
            "status-notifier items, waybar's watcher", col("first"), col("start"), col("cpu"),
            "%d" % (med([r.get("rss") for r in rs]) or 0), col("pss", "%d"), col("anon", "%d"), idle_cell,
            "/".join("%d" % n for n in libs) or "–", ", ".join(left) or "none"))
    for pair in (("wayland", "x11"), ("vs-wayland", "vs-x11")):
        if not all(results.get(k) for k in pair):
            continue
        w, x = ([r for r in results[k] if "start" in r] for k in pair)
        if not w or not x:
            continue
        parts = []
        for key, name in (("start", "start"), ("first", "to the first item"), ("cpu", "processor time to idle"),
                          ("pss", "PSS idle"), ("anon", "anonymous memory")):
            wv, xv = [r[key] for r in w], [r[key] for r in x]
            parts.append("%s %.2f (minima) / %.2f (medians)" % (name, min(wv) / min(xv), med(wv) / med(xv)))
        label = "this build" if pair[0] == "wayland" else "the --vs build"
        print("\nWayland / X11, %s, same run: %s." % (label, "; ".join(parts)))
    if a.maps:
        table = {}
        for row in rows:
            last = next((r["maps"] for r in reversed(results[row.key]) if "maps" in r), None)
            if last:
                table[row.key] = last
        if table:
            keys = [row.key for row in rows if row.key in table]
            names = sorted({n for m in table.values() for n in m},
                           key=lambda n: -max(table[k].get(n, 0) for k in keys))
            print("\nPSS by mapping, KiB (the last repetition):\n")
            print("| mapping | " + " | ".join(keys) + " |\n|---|" + "---|" * len(keys))
            for n in names:
                cells = [table[k].get(n) for k in keys]
                if max(c or 0 for c in cells) < 4:
                    continue
                print("| %s | %s |" % (os.path.basename(n) if n.startswith("/") else n,
                                       " | ".join("–" if c is None else "%d" % c for c in cells)))
            print("| total | %s |" % " | ".join("%d" % sum(table[k].values()) for k in keys))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"), help="the CMake build folder")
    ap.add_argument("--exe", help="the program (default: BUILD/app/trezvanik)")
    ap.add_argument("--vs", help="another build of the program, both of its rows alternated with this one's")
    ap.add_argument("--reps", type=int, default=9, help="repetitions of every row (default 9)")
    ap.add_argument("--idle", type=int, default=10, help="seconds of each idle window, 0 for none (default 10)")
    ap.add_argument("--maps", action="store_true", help="PSS by mapping, from the last repetition")
    ap.add_argument("--quick", action="store_true", help="2 repetitions, 2 s idle windows")
    a = ap.parse_args()
    if a.quick:
        a.reps, a.idle = 2, 2
    exe = os.path.abspath(a.exe or os.path.join(a.build, "app", "trezvanik"))
    missing = [t for t in ("sway", "waybar", "Xvfb", "dbus-daemon", "strace") if not shutil.which(t)]
    if missing:
        print("not installed: " + ", ".join(missing), file=sys.stderr)
        return 2
    rows = [Row("wayland", "trezvanik, Wayland (sway, Xwayland off)", exe, True),
            Row("x11", "trezvanik, X11 (Xvfb)", exe, False)]
    if a.vs:
        vs = os.path.abspath(a.vs)
        rows += [Row("vs-wayland", "the --vs build, Wayland", vs, True),
                 Row("vs-x11", "the --vs build, X11", vs, False)]
    # Whatever a program or the session leaves becomes our child, to be ended by its pid.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    results = {row.key: [] for row in rows}
    print("uptime before: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    for rep in range(a.reps):
        order = rows[rep % len(rows):] + rows[:rep % len(rows)]
        for row in order:
            r = bench_one(row, a.idle if rep == 0 else 0, a.maps and rep == a.reps - 1)
            results[row.key].append(r)
            print("rep %d %-10s %s  load %s" % (rep + 1, row.key, {k: v for k, v in r.items() if k != "maps" and (
                k != "left" or v)}, open("/proc/loadavg").read().split()[0]), file=sys.stderr)
    print("uptime after: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    report(rows, results, a)
    return 1 if left_behind() else 0


if __name__ == "__main__":
    sys.exit(main())
