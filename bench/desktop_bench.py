#!/usr/bin/env python3
"""Measures the program on Xvfb + trayer next to a peer tray program
(yad --notification) in the same run, and prints a Markdown table.

    bench/desktop_bench.py --exe build/src/trezvanik --probe build/tests/e2e/x11probe [--idle 10]

Start-up: from spawning the process to all its icons docked (8 for us, 1 for
the peer). Memory: VmRSS. Idle: context switches of all threads and system
calls (strace -c -f) during the idle period. Press to map: a synthetic press
on an icon (XTest) to the MapNotify of the window it opens (for the peer its
right-click menu). Roll-down: the About box's heights as the server sees them.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop, wait_for  # noqa: E402


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def ctxt_switches(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(path) as f:
                s = f.read()
        except OSError:
            continue
        total += sum(int(v) for v in re.findall(r"(?:non)?voluntary_ctxt_switches:\s+(\d+)", s))
    return total


def idle_wakeups(pid, seconds):
    before = ctxt_switches(pid)
    time.sleep(seconds)
    return ctxt_switches(pid) - before


def idle_syscalls(pid, seconds, workdir):
    if not shutil.which("strace"):
        return None
    out = os.path.join(workdir, "strace-%d.txt" % pid)
    r = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-p", str(pid), "-o", out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if b"attached" not in r.stderr:
        return None  # not allowed to trace here
    try:
        with open(out) as f:
            text = f.read()
    except OSError:
        return None
    # An empty summary means no call at all.
    m = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", text, re.M)
    return int(m.group(1)) if m else 0


def tiny_png(path, rgb=(200, 30, 30), side=32):
    raw = b"".join(b"\0" + bytes(rgb) * side for _ in range(side))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def start_and_dock(d, name, argv, icons):
    waiter = subprocess.Popen([d.probe, "wait-docked", str(icons), "20000"], env=d.env, stdout=subprocess.PIPE)
    time.sleep(0.3)  # let the waiter connect before the clock starts
    t0 = time.monotonic() * 1000
    prog = d.spawn(name, argv)
    out, _ = waiter.communicate(timeout=30)
    return prog, float(out.decode().strip()) - t0


def press_to_map(d, x, y, button, any_window=False):
    argv = [d.probe, "press-to-map", str(x), str(y), str(button), "5000"] + (["any"] if any_window else [])
    out = d.run(*argv)
    ms, xid = out.split()
    return float(ms), int(xid, 16)


def bench_ours(d, exe, idle):
    r = {}
    prog, r["start"] = start_and_dock(d, "program", [exe], 8)
    icons = d.icons(prog.pid)
    time.sleep(1)
    r["rss_idle"] = rss_kb(prog.pid)
    r["wakeups"] = idle_wakeups(prog.pid, idle)
    r["syscalls"] = idle_syscalls(prog.pid, idle, d.dir)
    _, x, y, w, h = icons[1]
    r["press"], box = press_to_map(d, x + w // 2, y + h // 2, 1)
    d.wait_window("^Trezvanik sovi")
    time.sleep(0.5)
    r["rss_dialog"] = rss_kb(prog.pid)
    bx, by = d.geometry(box)[:2]
    d.click(bx + 117, by + 68)
    d.wait_hidden(box)

    # The roll-down, watched from before the click.
    watcher = subprocess.Popen([d.probe, "watch-next", "10000", "152"], env=d.env, stdout=subprocess.PIPE)
    watcher.stdout.readline()  # ready
    _, x, y, w, h = icons[0]
    d.click(x + w // 2, y + h // 2)
    out, _ = watcher.communicate(timeout=30)
    rows = [[float(v) for v in line.split()] for line in out.decode().splitlines()]
    steps = rows[1:]  # the first row is the box as it maps, one row high
    r["roll_steps"] = len(steps)
    r["roll_ms"] = steps[-1][0] - steps[0][0] if len(steps) > 1 else 0
    r["roll_heights"] = (int(steps[0][2]), int(steps[-1][2])) if steps else None
    d.key("space")
    prog.send_signal(signal.SIGTERM)
    prog.wait(10)
    d.procs.pop("program", None)
    return r


def bench_peer(d, idle):
    r = {}
    png = os.path.join(d.dir, "peer.png")
    tiny_png(png)
    argv = ["yad", "--notification", "--image=" + png, "--text=peer", "--menu=Quit!quit"]
    prog, r["start"] = start_and_dock(d, "peer", argv, 1)
    time.sleep(1)
    r["rss_idle"] = rss_kb(prog.pid)
    r["wakeups"] = idle_wakeups(prog.pid, idle)
    r["syscalls"] = idle_syscalls(prog.pid, idle, d.dir)
    # The peer's only icon is the one docked now.
    icon = [line.split() for line in d.run(d.probe, "icons", str(prog.pid)).splitlines()]
    if icon:
        _, x, y, w, h = (int(v, 0) for v in icon[0])
    else:
        x, y, w, h = 1, 1, 32, 32
    r["press"], _ = press_to_map(d, x + w // 2, y + h // 2, 3, any_window=True)
    time.sleep(0.5)
    r["rss_dialog"] = rss_kb(prog.pid)
    d.key("Escape")
    d.stop("peer")
    return r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--idle", type=int, default=10)
    a = ap.parse_args()
    with Desktop(os.path.abspath(a.probe)) as d:
        d.start_x()
        d.start_tray()
        ours = bench_ours(d, os.path.abspath(a.exe), a.idle)
        peer = bench_peer(d, a.idle) if shutil.which("yad") else {}

    def cell(r, key, fmt):
        v = r.get(key)
        return "n/a" if v is None else fmt % v

    def ratio(key):
        if ours.get(key) is None or not peer.get(key):
            return "n/a"
        return "%.2f" % (ours[key] / peer[key])

    print("| measure | trezvanik | yad --notification | ratio |")
    print("|---|---|---|---|")
    print("| start to icons docked (8 / 1), ms | %s | %s | %s |" %
          (cell(ours, "start", "%.0f"), cell(peer, "start", "%.0f"), ratio("start")))
    print("| RSS idle, KiB | %s | %s | %s |" % (cell(ours, "rss_idle", "%d"), cell(peer, "rss_idle", "%d"), ratio("rss_idle")))
    print("| RSS with a dialog open (peer: its menu), KiB | %s | %s | %s |" %
          (cell(ours, "rss_dialog", "%d"), cell(peer, "rss_dialog", "%d"), ratio("rss_dialog")))
    print("| context switches in %d s idle | %s | %s | |" % (a.idle, cell(ours, "wakeups", "%d"), cell(peer, "wakeups", "%d")))
    print("| system calls in %d s idle | %s | %s | |" % (a.idle, cell(ours, "syscalls", "%d"), cell(peer, "syscalls", "%d")))
    print("| press on icon to window mapped, ms | %s | %s | %s |" %
          (cell(ours, "press", "%.1f"), cell(peer, "press", "%.1f"), ratio("press")))
    heights = ours.get("roll_heights") or (0, 0)
    print("| About roll-down: steps presented (heights %d..%d) | %d | n/a | |" % (heights[0], heights[1], ours["roll_steps"]))
    print("| About roll-down: first to last step, ms (75 periods = 1171.9) | %.0f | n/a | |" % ours["roll_ms"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
