#!/usr/bin/env python3
"""What an AT-SPI call costs the program: its processor time per call (user
and system, from /proc), for a few calls a reader makes all the time, on the
farewell dialog (the largest window), on the message box alone and under
ten error boxes (a call asks one window: the others must not cost it
anything), and for whole walks (atspi_walk.py).

    atspi_bench.py --exe PATH --probe PATH [--calls N] [--runs R]

Runs are alternated and repeated; min and median are reported. The client
runs in its own process (Debian's python3 with python3-dbus)."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)
import test_atspi as T  # noqa: E402
from desktop import Desktop, wait_for  # noqa: E402
from test_desktop import centre  # noqa: E402

CLIENT = r"""
import sys, time, dbus
address, name, path, iface, member, sig, n = sys.argv[1:8]
args = [int(a) for a in sys.argv[8:]]
bus = dbus.bus.BusConnection(address)
start = time.monotonic()
for _ in range(int(n)):
    bus.call_blocking(name, path, iface, member, sig, args, timeout=10)
print(time.monotonic() - start)
"""

ACC = "org.a11y.atspi.Accessible"


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def measure(d, pid, name, call, n):
    """Processor time of the program per call, in microseconds, and the
    client's wall time per call."""
    path, iface, member, sig, *args = call
    before = cpu_ms(pid)
    r = subprocess.run([T.SYSTEM_PYTHON, "-c", CLIENT, T.a11y_address(d), name, path, iface, member, sig, str(n)]
                       + [str(a) for a in args], env=d.env, stdout=subprocess.PIPE, check=True)
    cpu = cpu_ms(pid) - before
    return cpu * 1000.0 / n, float(r.stdout) * 1e6 / n


def walk_cost(d, pid, name, seconds):
    before = cpu_ms(pid)
    walks = T.Walks(d, name, seconds=seconds).results()
    calls = sum(w["calls"] for w in walks)
    return (cpu_ms(pid) - before) * 1000.0 / calls, calls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--calls", type=int, default=3000)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    d = Desktop(os.path.abspath(a.probe))
    results = {}
    try:
        d.start_x()
        prog, icons = T.start(d, os.path.abspath(a.exe), enabled=True)
        wait_for("the program on the bus", lambda: T.tree(d, prog.pid)["found"])
        [name] = T.a11y_connections(d, prog.pid)

        def window():
            return T.a11y_call(d, name, T.ROOT, ACC + ".GetChildren").split('object path "')[1].split('"')[0]

        def calls(w):
            return {
                "root GetChildren": (T.ROOT, ACC, "GetChildren", ""),
                "window GetState": (w, ACC, "GetState", ""),
                "label Name": (w + "_0", "org.freedesktop.DBus.Properties", "Get", "ss"),
                "label GetExtents": (w + "_0", "org.a11y.atspi.Component", "GetExtents", "u", 0),
                "label GetText": (w + "_0", "org.a11y.atspi.Text", "GetText", "ii", 0, -1),
                "label GetCharacterExtents": (w + "_0", "org.a11y.atspi.Text", "GetCharacterExtents", "iu", 3, 0),
            }

        def run_set(label, w):
            table = calls(w)
            per = {k: [] for k in table}
            for _ in range(a.runs):
                for k, c in table.items():  # alternated
                    if c[2] == "Get":
                        c = c + ("org.a11y.atspi.Accessible", "Name")
                        per[k].append(measure_props(d, prog.pid, name, c, a.calls))
                    else:
                        per[k].append(measure(d, prog.pid, name, c, a.calls))
            cost, walked = walk_cost(d, prog.pid, name, 3)
            results[label] = {k: {"cpu_us_min": round(min(v[0] for v in runs), 1),
                                  "cpu_us_median": round(statistics.median(v[0] for v in runs), 1),
                                  "client_us_median": round(statistics.median(v[1] for v in runs), 1)}
                              for k, runs in per.items()}
            results[label]["walk"] = {"cpu_us_per_call": round(cost, 1), "calls": walked}
            print(json.dumps({label: results[label]}), flush=True)

        # The farewell dialog: nine children.
        d.click(*centre(icons[0]), button=3)
        T.windows_when(d, prog.pid, "the farewell dialog", lambda ws: len(ws) == 1)
        run_set("farewell dialog", window())
        T.press(d, prog.pid, 0, "Smalin")
        prog.wait(10)
        d.procs.pop("program", None)

        prog = d.start_program(os.path.abspath(a.exe))
        icons = d.settled_icons(prog.pid)
        wait_for("the program on the bus", lambda: T.tree(d, prog.pid)["found"])
        [name] = T.a11y_connections(d, prog.pid)
        d.click(*centre(icons[1]))
        T.windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
        box = window()
        run_set("message box alone", box)
        for _ in range(10):
            d.click(*centre(icons[1]))  # refused: an error box each
        T.windows_when(d, prog.pid, "ten error boxes", lambda ws: len(ws) == 11, timeout=60)
        run_set("message box under 10 error boxes", box)
    finally:
        d.close()
    print(json.dumps(results, indent=1))


def measure_props(d, pid, name, call, n):
    path, iface, member, sig, *rest = call
    script = CLIENT.replace("args = [int(a) for a in sys.argv[8:]]", "args = sys.argv[8:]")
    before = cpu_ms(pid)
    r = subprocess.run([T.SYSTEM_PYTHON, "-c", script, T.a11y_address(d), name, path, iface, member, sig, str(n)]
                       + [str(x) for x in rest[-2:]], env=d.env, stdout=subprocess.PIPE, check=True)
    cpu = cpu_ms(pid) - before
    return cpu * 1000.0 / n, float(r.stdout) * 1e6 / n


if __name__ == "__main__":
    main()
