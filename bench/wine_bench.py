#!/usr/bin/env python3
"""Start → icons registered under Wine: the Windows program next to the bare
Win32 client (bench/win32_floor.c: one Shell_NotifyIconA per icon, 8 icons,
nothing else), alternated, on one Xvfb with trayer as the tray.

    cmake --preset windows && cmake --build --preset windows --target trezvanik win32_floor
    python3 bench/wine_bench.py [--reps 9]

Wine's explorer.exe docks every icon it is given as an X window of its own
into trayer, so "registered" is heard the same way as on Linux: the
ReparentNotify of the 8th icon, by a client listening from before the
spawn. The Wine server and explorer.exe are running before the first timed
start (both programs find them warm); each program is ended before the
next starts, and only icons docked after its spawn are counted."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
from wine_desktop import WineDesktop, make_prefix, remove_prefix, wine_loader  # noqa: E402


def now_ms():
    return time.monotonic() * 1000.0


def start_to_docked(d, benchprobe, argv, icons):
    waiter = subprocess.Popen([benchprobe, "dock", str(icons), "60000"], env=d.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    assert waiter.stdout.readline().strip() == b"ready"
    t0 = now_ms()
    p = subprocess.Popen(argv, env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    line = waiter.stdout.readline().split()
    waiter.wait()
    ms = float(line[0]) - t0 if line else None
    time.sleep(0.5)
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    return ms


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"), help="the native build (benchprobe)")
    ap.add_argument("--windows", help="the Windows build (default: build/windows, or build/wine64 where Wine "
                                      "runs no 32-bit code)")
    ap.add_argument("--reps", type=int, default=9)
    a = ap.parse_args()
    # A machine whose kernel runs no 32-bit code runs the 64-bit build, as the
    # Wine tests do (cmake -B build/wine64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake).
    runs32 = subprocess.run(["/usr/lib/wine/wine", "--version"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0
    arch = "win32" if runs32 else "win64"
    a.windows = a.windows or os.path.join(ROOT, "build", "windows" if runs32 else "wine64")
    subprocess.run(["cmake", "--build", a.build, "--target", "bench_tools", "x11probe"], check=True,
                   stdout=subprocess.DEVNULL)
    benchprobe = os.path.join(a.build, "bench", "benchprobe")
    probe = os.path.join(a.build, "tests", "e2e", "x11probe")
    programs = [("trezvanik.exe", [os.path.join(a.windows, "app", "trezvanik.exe")]),
                ("bare Win32 client", [os.path.join(a.windows, "bench", "win32_floor.exe"), "8"])]
    work = tempfile.mkdtemp(prefix="trez-wine-bench-")
    prefix = os.path.join(work, "prefix")
    print("uptime before: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    make_prefix(prefix, arch)
    results = {name: [] for name, _ in programs}
    try:
        with WineDesktop(probe, prefix, arch, work) as d:
            d.start_x()
            d.start_tray()
            # Warm: the server and explorer.exe up, as on a running desktop.
            subprocess.Popen(["wineserver", "-p"], env=d.env).wait()
            start_to_docked(d, benchprobe, [wine_loader(arch)] + programs[1][1], 8)
            for rep in range(a.reps):
                order = programs if rep % 2 == 0 else programs[::-1]
                for name, argv in order:
                    ms = start_to_docked(d, benchprobe, [wine_loader(arch)] + argv, 8)
                    results[name].append(ms)
                    print("rep %d %-18s %s" % (rep + 1, name, ms), file=sys.stderr)
    finally:
        remove_prefix(prefix, arch)
    print("uptime after: " + open("/proc/loadavg").read().strip(), file=sys.stderr)
    print("| program under Wine | start → 8 icons docked, ms (min / median) |\n|---|---|")
    for name, _ in programs:
        v = [x for x in results[name] if x is not None]
        print("| %s | %s |" % (name, "%.1f / %.1f" % (min(v), statistics.median(v)) if v else "–"))
    ours, floor = results[programs[0][0]], results[programs[1][0]]
    pairs = [o / f for o, f in zip(ours, floor) if o and f]
    if pairs:
        print("\nOurs / the bare client: %.2f (medians), %.2f (median of the %d pairs)." % (
            statistics.median([x for x in ours if x]) / statistics.median([x for x in floor if x]),
            statistics.median(pairs), len(pairs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
