#!/usr/bin/env python3
"""Start → icons registered under Wine: the Windows program next to the bare
Win32 client (bench/win32_floor.c: one Shell_NotifyIconA per icon, 8 icons,
nothing else), alternated, on one Xvfb with trayer as the tray.

    cmake --preset windows && cmake --build --preset windows --target trezvanik win32_floor
    python3 bench/wine_bench.py [--reps 9]

Both are the 32-bit files, in a 64-bit prefix (through WoW64, as on 64-bit
Windows): natively where the kernel runs 32-bit code, and once more with
Wine's 32-bit loader under qemu-i386 where qemu-user is installed (the
emulated rows: the emulator's time, no figure of Windows or of Wine). With
--win64 BUILD, the same two built for 64-bit Windows as well
(cmake -B build/wine64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake).

Wine's explorer.exe docks every icon it is given as an X window of its own
into trayer, so "registered" is heard the same way as on Linux: the
ReparentNotify of the 8th icon, by a client listening from before the
spawn. The Wine server and explorer.exe are running before the first timed
start (both programs find them warm), and stay: Wine ends explorer.exe
about a second after the last program on its desktop ends, so the bare
client runs without icons through the whole bench, as other programs run
on a desktop (else a start later than that after the last run would pay
for a new explorer.exe: 250 ms more here). Each program is ended before
the next starts, which waits until the tray is empty again, and only icons
docked after its spawn are counted. A run whose program ends by itself or
leaves other icons in the tray than the ones counted is reported, not
timed. After each start of trezvanik.exe the About box is rolled down (a
press on the command icon) and up (a click on "Da !"): its heights, first
to last, and from the press to the last height the program's processor time
and context switches (all threads, /proc/PID/task/*/schedstat and status)
and the processor time of the prefix's wineserver, which serves every call
the program makes into Wine (--no-roll leaves them out). Wine's output of each run is kept, explorer.exe's in desktop.log
(--winedebug sets the channels)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import wine32  # noqa: E402
from desktop_bench import cpu_ms, ctxt_switches  # noqa: E402  the same counters as on X11
from wine_desktop import WineDesktop, make_prefix, remove_prefix  # noqa: E402


def now_ms():
    return time.monotonic() * 1000.0


def tray_emptied(d, timeout=10.0):
    """Waits until no icon is docked: the last program's must not still be
    in the tray (Wine's shell and the tray would be busy with them while the
    next one starts)."""
    deadline = time.monotonic() + timeout
    while d.icons():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def wine_server(prefix):
    """The pid of the prefix's wineserver (looked up, never signalled)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if not f.read().startswith("wineserver"):  # wineserver64 too
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" in f.read():
                    return int(entry)
        except OSError:
            continue
    return None


def usage(pids):
    return [(cpu_ms(pid), ctxt_switches(pid)) if pid else (0.0, 0) for pid in pids]


def rolls(d, benchprobe, probe, pid, server):
    """The About box rolled down (a press on the command icon) and up (a press
    on "Da !"): per roll (heights, first to last height in ms, the program's
    processor ms and context switches, the Wine server's processor ms), from
    the press to the last height."""
    out = []
    # Explorer makes each icon's window as it comes: the command icon, added
    # last, has the highest id. Clicked only once the tray stopped moving them.
    cmd = sorted(d.settled_icons(0, timeout=30))[-1]
    watcher = subprocess.Popen([probe, "watch-next", "10000", "152", "About"], env=d.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    watcher.stdout.readline()  # ready
    before = usage([pid, server])
    r = subprocess.run([benchprobe, "press", str(cmd[1] + cmd[3] // 2), str(cmd[2] + cmd[4] // 2), "1", "5000", "1",
                        "1"], env=d.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    text, _ = watcher.communicate(timeout=30)
    after = usage([pid, server])
    # The first showing is at height 1, left by the box's creation.
    steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()]
    steps = [row for row in steps if row[-1] >= 2]
    if r.returncode != 0 or not steps:
        print("  no roll-down seen (press: %d, %d heights)" % (r.returncode, len(steps)), file=sys.stderr)
        return out
    out.append((len(steps), steps[-1][0] - steps[0][0], after[0][0] - before[0][0], after[0][1] - before[0][1],
                after[1][0] - before[1][0]))
    # The box, not the application's one-pixel window that carries its title too.
    box = next((w for w in d.search("^About") if (d.geometry(w) or (0, 0, 0))[2] > 1), None)
    if box is None:
        print("  no About box to roll up", file=sys.stderr)
        return out
    bx, by = d.geometry(box)[:2]
    box = hex(box)
    # The last height shown is 2: Wine hides a window of height 0.
    watcher = subprocess.Popen([probe, "watch", box, "10000", "2"], env=d.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    time.sleep(0.2)  # the watcher reports the present size first
    before = usage([pid, server])
    subprocess.run([benchprobe, "click", str(bx + 107), str(by + 124)], env=d.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)  # "Da !"
    text, _ = watcher.communicate(timeout=30)
    time.sleep(0.05)
    after = usage([pid, server])
    steps = [[float(v) for v in line.split()] for line in text.decode().splitlines()][1:]
    if steps:
        out.append((len(steps), steps[-1][0] - steps[0][0], after[0][0] - before[0][0],
                    after[0][1] - before[0][1], after[1][0] - before[1][0]))
    return out


def start_to_docked(d, benchprobe, argv, icons, log, env=None, roll=None, probe=None):
    """ms from the spawn to the last icon docked, or None with the reason on
    stderr; with `roll` (a list), the About box's rolls are appended to it."""
    if not tray_emptied(d):
        print("  %d icons still docked from the last run" % len(d.icons()), file=sys.stderr)
        return None
    waiter = subprocess.Popen([benchprobe, "dock", str(icons), "60000"], env=d.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    assert waiter.stdout.readline().strip() == b"ready"
    t0 = now_ms()
    with open(log, "wb") as out:
        p = subprocess.Popen(argv, env=env or d.env, stdout=out, stderr=out, stdin=subprocess.DEVNULL)
    line = waiter.stdout.readline().split()
    waiter.wait()
    ms = float(line[0]) - t0 if line else None
    time.sleep(0.5)
    problem = None
    if not line:
        problem = waiter.stderr.read().decode(errors="replace").strip()
    elif p.poll() is not None:
        problem = "the program ended by itself (exit code %d)" % p.returncode
    elif sorted(i[0] for i in d.icons()) != sorted(int(x, 16) for x in line[1:]):
        problem = "the tray holds other icons than the %d counted" % icons
    elif roll is not None:
        # The 32-bit program runs in a process of its own beside the loader's.
        roll.extend(rolls(d, benchprobe, probe, d.program_pid(argv[1]), wine_server(d.prefix)))
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    if problem:
        print("  %s: see %s" % (problem, log), file=sys.stderr)
        return None
    return ms


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"), help="the native build (benchprobe)")
    ap.add_argument("--windows", default=os.path.join(ROOT, "build", "windows"), help="the 32-bit Windows build")
    ap.add_argument("--win64", metavar="BUILD", help="a build for 64-bit Windows, timed too")
    ap.add_argument("--reps", type=int, default=9)
    ap.add_argument("--vs", metavar="EXE", help="another build of trezvanik.exe, timed in the same run (a "
                                                "before/after pair)")
    ap.add_argument("--no-roll", dest="roll", action="store_false",
                    help="do not open the About box after each start of trezvanik.exe")
    ap.add_argument("--winedebug", default="-all", help="WINEDEBUG of the timed programs, e.g. err+all")
    a = ap.parse_args()
    subprocess.run(["cmake", "--build", a.build, "--target", "bench_tools", "x11probe"], check=True,
                   stdout=subprocess.DEVNULL)
    benchprobe = os.path.join(a.build, "bench", "benchprobe")
    probe = os.path.join(a.build, "tests", "e2e", "x11probe")
    work = tempfile.mkdtemp(prefix="trez-wine-bench-")
    prefix = os.path.join(work, "prefix")
    ours = [os.path.join(a.windows, "app", "trezvanik.exe")]
    floor = [os.path.join(a.windows, "bench", "win32_floor.exe"), "8"]
    # (name, argv, how 32-bit code runs): one loader folder serves the
    # emulated rows in the same prefix as the native ones.
    ways = [w for w in ("native", "qemu") if w == wine32.mode() or (w == "qemu" and shutil.which("qemu-i386"))]
    programs = []
    for way in ways:
        mark = ", emulated by qemu-i386" if way == "qemu" else ""
        programs += [("trezvanik.exe (32-bit%s)" % mark, ours, way), ("bare Win32 client (32-bit%s)" % mark, floor, way)]
    if a.win64:
        programs += [("trezvanik.exe (64-bit)", [os.path.join(a.win64, "app", "trezvanik.exe")], "native"),
                     ("bare Win32 client (64-bit)", [os.path.join(a.win64, "bench", "win32_floor.exe"), "8"], "native")]
    print("uptime before: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    make_prefix(prefix)
    top = wine32.folder(prefix)
    if "qemu" in ways:
        wine32.make_folder(top, "qemu")
    if a.vs:
        programs.append(("trezvanik.exe (--vs)", [os.path.abspath(a.vs)], ways[0]))
    results = {name: [] for name, _, _ in programs}
    roll_runs = {name: [] for name, _, _ in programs}
    try:
        with WineDesktop(probe, prefix, work) as d:
            d.start_x()
            d.start_tray()
            d.env["WINEDEBUG"] = a.winedebug
            # Warm: the server and explorer.exe up, as on a running desktop.
            subprocess.Popen(["wineserver", "-p"], env=d.env).wait()
            d.spawn("desktop", [d.loader, floor[0], "0"])
            start_to_docked(d, benchprobe, [d.loader] + floor, 8, os.path.join(work, "warm.log"))
            for rep in range(a.reps):
                # Each program first in turn, the others after it in both orders.
                order = programs[rep % len(programs):] + programs[:rep % len(programs)]
                if rep // len(programs) % 2:
                    order = order[:1] + order[:0:-1]
                for name, argv, way in order:
                    log = os.path.join(work, "%s-%s-%d.log" % (os.path.basename(argv[0]), way, rep + 1))
                    env = dict(d.env, **wine32.env(way))
                    if way == "native":
                        env.pop("WINELOADERNOEXEC", None)
                    roll = [] if name.startswith("trezvanik") and a.roll else None
                    ms = start_to_docked(d, benchprobe, [wine32.loader(top, way)] + argv, 8, log, env, roll, probe)
                    if roll:
                        roll_runs[name].append(roll)
                    results[name].append(ms)
                    print("rep %d %-45s %s" % (rep + 1, name, ms), file=sys.stderr)
    finally:
        remove_prefix(prefix)
        wine32.remove_folder(top)
    failed = any(x is None for v in results.values() for x in v)
    if failed or a.winedebug != "-all":
        print("Wine's output of each run: " + work, file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)
    print("uptime after: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    print("| program under Wine | start → 8 icons docked, ms (min / median) |\n|---|---|")
    for name, _, _ in programs:
        v = [x for x in results[name] if x is not None]
        lost = len(results[name]) - len(v)
        print("| %s | %s%s |" % (name, "%.1f / %.1f" % (min(v), statistics.median(v)) if v else "–",
                                 " (%d of %d runs failed)" % (lost, len(results[name])) if lost else ""))
    for name, _, _ in programs:
        runs = [r for r in roll_runs[name] if len(r) == 2]
        if not runs:
            continue
        print("\nAbout box, %s, %d runs (min / median; from the press to the last height; 75 timer periods = "
              "1171.9 ms; rolling up, Wine shows no height 0):\n" % (name, len(runs)))
        print("| roll | heights | first to last height, ms | processor time, ms | context switches "
              "| wineserver's processor time, ms |\n|---|---|---|---|---|---|")
        for i, roll in enumerate(("down", "up")):
            col = lambda k: [r[i][k] for r in runs]
            mm = lambda v, spec: (spec + " / " + spec) % (min(v), statistics.median(v))
            print("| %s | %s | %s | %s | %s | %s |" % (roll, "/".join(sorted({"%d" % n for n in col(0)})),
                                                    mm(col(1), "%.0f"), mm(col(2), "%.1f"), mm(col(3), "%d"),
                                                    mm(col(4), "%.1f")))

    def ratio(x, y):
        x, y = [v for v in results[x] if v], [v for v in results[y] if v]
        return x and y and (min(x) / min(y), statistics.median(x) / statistics.median(y))
    print()
    for n in range(0, len(programs) - (1 if a.vs else 0), 2):
        ours, floor = programs[n][0], programs[n + 1][0]
        pairs = [o / f for o, f in zip(results[ours], results[floor]) if o and f]
        if pairs:
            print("%s / the bare client: %.2f (minima), %.2f (medians), %.2f (median of the %d pairs)." % (
                (ours,) + ratio(ours, floor) + (statistics.median(pairs), len(pairs))))
    ours = programs[0][0]
    if a.vs and ratio(programs[-1][0], ours):
        print("The --vs build / ours: %.2f (minima), %.2f (medians)." % ratio(programs[-1][0], ours))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
