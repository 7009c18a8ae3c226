#!/usr/bin/python3
"""A storm of method calls on the accessibility bus, as a careless or hostile
client sends them: random paths (the tree's, past its ends, and strangers),
interfaces, members and argument types. Every call must be answered, by a
reply or an error the program chose (never a timeout or a dropped
connection). Debian's python3 (python3-dbus).

    atspi_storm.py ADDRESS NAME PID CALLS SEED   (ATSPI_STORM_PRESSES=0: no DoAction)

Prints one JSON line at the end: counts, reply times, the program's memory
(VmRSS, KiB) and processor time (ms) at each tenth, and what went wrong."""

import json
import os
import random
import sys
import time

import dbus

PREFIX = "/org/a11y/atspi/accessible/"
IFACES = {
    "org.a11y.atspi.Accessible": ["GetChildAtIndex", "GetChildren", "GetIndexInParent", "GetRelationSet", "GetRole",
                                  "GetRoleName", "GetLocalizedRoleName", "GetState", "GetAttributes",
                                  "GetApplication", "GetInterfaces"],
    "org.a11y.atspi.Application": ["GetLocale"],
    "org.a11y.atspi.Component": ["Contains", "GetAccessibleAtPoint", "GetExtents", "GetPosition", "GetSize",
                                 "GetLayer", "GetMDIZOrder", "GrabFocus", "GetAlpha", "ScrollTo"],
    "org.a11y.atspi.Text": ["GetText", "GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset",
                            "GetStringAtOffset", "GetCharacterAtOffset", "GetAttributes", "GetDefaultAttributes",
                            "GetDefaultAttributeSet", "GetNSelections", "SetCaretOffset", "GetCharacterExtents",
                            "GetRangeExtents", "GetOffsetAtPoint", "GetSelection", "AddSelection"],
    "org.a11y.atspi.Action": ["GetDescription", "GetName", "GetLocalizedName", "GetKeyBinding", "GetActions",
                              "DoAction"],
    "org.a11y.atspi.Cache": ["GetItems"],
    "org.freedesktop.DBus.Properties": ["Get", "GetAll", "Set"],
    "org.freedesktop.DBus.Introspectable": ["Introspect"],
    "org.freedesktop.DBus.Peer": ["Ping", "GetMachineId"],
    "org.example.Nothing": ["Nothing"],
}
# The right signature, for calls that get past the first check.
RIGHT = {"GetChildAtIndex": "i", "Contains": "iiu", "GetAccessibleAtPoint": "iiu", "GetExtents": "u",
         "GetPosition": "u", "GetText": "ii", "GetTextBeforeOffset": "iu", "GetTextAtOffset": "iu",
         "GetTextAfterOffset": "iu", "GetStringAtOffset": "iu", "GetCharacterAtOffset": "i", "GetAttributes": "i",
         "SetCaretOffset": "i", "GetCharacterExtents": "iu", "GetRangeExtents": "iiu", "GetOffsetAtPoint": "iiu",
         "GetName": "i", "GetDescription": "i", "GetLocalizedName": "i", "GetKeyBinding": "i", "DoAction": "i",
         "GetLocale": "u", "ScrollTo": "u", "GetSelection": "i", "AddSelection": "ii"}
PROPERTY_NAMES = ["Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "Id", "ToolkitName",
                  "Version", "AtspiVersion", "CharacterCount", "CaretOffset", "NActions", "Nothing", ""]
SIGNATURES = ["", "i", "u", "s", "b", "d", "ii", "iu", "iiu", "iiiu", "ss", "ssv", "v", "as", "a{sv}", "(so)",
              "ai", "x", "y", "n", "q", "o", "g", "h", "(ii)", "a(so)", "iii", "iuu", "uuuu"]
INTS = [0, 1, 2, 3, -1, -2, 7, 99, 1000, 2 ** 31 - 1, -2 ** 31]
# ATSPI_STORM_PRESSES=0: no presses at all (a dialog kept open for good).
NO_PRESS = os.environ.get("ATSPI_STORM_PRESSES") == "0"
# A clean error is the program's own answer: a timeout or a lost
# connection means it hung or died.
UNCLEAN = {"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
           "org.freedesktop.DBus.Error.Disconnected", "org.freedesktop.DBus.Error.ServiceUnknown",
           "org.freedesktop.DBus.Error.NameHasNoOwner"}


def value(rng, code):
    if code in "iunxq":
        v = rng.choice(INTS)
        if code in "uq" or (code == "y"):
            v = abs(v) % (2 ** 16 if code == "q" else 2 ** 32)
        if code == "n":
            v = max(-2 ** 15, min(2 ** 15 - 1, v))
        return v
    if code == "y":
        return rng.randrange(256)
    if code == "b":
        return rng.random() < 0.5
    if code == "d":
        return rng.choice([0.0, -1.5, 1e300, float("inf")])
    if code == "s":
        return rng.choice(["", "org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "Name", "CaretOffset",
                           "é" * rng.randrange(1, 50), "x" * rng.choice([1, 1000, 100000])])
    if code == "o":
        return rng.choice(["/", PREFIX + "root", "/org/a11y/atspi/null"])
    if code == "g":
        return rng.choice(["", "i", "a{sv}"])
    return None


def arguments(rng, sig):
    """Values for a signature of simple codes and a few containers."""
    out = []
    i = 0
    while i < len(sig):
        c = sig[i]
        if sig.startswith("a{sv}", i):
            out.append(dbus.Dictionary({"k": dbus.Int32(1)}, signature="sv"))
            i += 5
        elif sig.startswith("a(so)", i):
            out.append([(":1.1", PREFIX + "root")])
            i += 5
        elif sig.startswith("(so)", i):
            out.append((":1.1", PREFIX + "root"))
            i += 4
        elif sig.startswith("(ii)", i):
            out.append((1, 2))
            i += 4
        elif sig.startswith("as", i):
            out.append(["a", "b"])
            i += 2
        elif sig.startswith("ai", i):
            out.append([1, 2, 3])
            i += 2
        elif c == "v":
            out.append(dbus.Int32(rng.choice(INTS)) if rng.random() < 0.5 else dbus.String("v"))
            i += 1
        elif c == "h":
            out.append(dbus.types.UnixFd(sys.stdin.fileno()))
            i += 1
        else:
            out.append(value(rng, c))
            i += 1
    return out


def paths(bus, name):
    """The tree's paths now, one level deep per window, and their neighbours."""
    try:
        windows = [str(p) for _, p in bus.call_blocking(name, PREFIX + "root", "org.a11y.atspi.Accessible",
                                                        "GetChildren", "", [], timeout=5)]
    except dbus.DBusException:
        windows = []
    out = [PREFIX + "root"]
    for w in windows:
        try:
            count = int(bus.call_blocking(name, w, "org.freedesktop.DBus.Properties", "Get", "ss",
                                          ["org.a11y.atspi.Accessible", "ChildCount"], timeout=5))
        except dbus.DBusException:
            count = 0
        out += [w] * 2 + ["%s_%d" % (w, i) for i in range(count + 1)]
    return out


def stranger(rng):
    return rng.choice(["/", "/org/a11y/atspi/cache", "/org/a11y/atspi/null", PREFIX + "0", PREFIX + "007",
                       PREFIX + "4294967296", PREFIX + "131072_", PREFIX + "131072_-1", PREFIX + "root_0",
                       PREFIX + "131072_2147483648", PREFIX + "abc", PREFIX + "1" * 300, "/org/a11y/atspi",
                       PREFIX + str(rng.randrange(2 ** 32)), PREFIX + "%d_%d" % (131072 + 4 * rng.randrange(40),
                                                                                rng.randrange(12))])


def sample(pid):
    """The program's resident memory (KiB) and processor time (ms)."""
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return rss, ticks * 1000 // 100


def main():
    address, name, pid, calls, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    rng = random.Random(seed)
    bus = dbus.bus.BusConnection(address)
    known = paths(bus, name)
    times, errors, unclean, samples = [], {}, [], []
    replies = 0
    for n in range(calls):
        if n % max(1, calls // 10) == 0:
            samples.append(sample(pid))
        if n % 50 == 0:
            known = paths(bus, name)
        path = rng.choice(known) if rng.random() < 0.8 else stranger(rng)
        iface = rng.choice(list(IFACES))
        member = rng.choice(IFACES[iface]) if rng.random() < 0.9 else rng.choice(["", "x", "GetRole" * 30])
        if member == "DoAction" and (rng.random() < 0.9 or NO_PRESS):
            member = "GetName"  # presses come from the clicks, mostly
        if iface == "org.freedesktop.DBus.Properties" and rng.random() < 0.8:
            sig = "ss" if member == "Get" else "s" if member == "GetAll" else "ssv"
            args = [rng.choice([i for i in IFACES if i.startswith("org.a11y")] + [""])] + \
                ([rng.choice(PROPERTY_NAMES)] if len(sig) > 1 else []) + \
                ([dbus.Int32(rng.choice(INTS)) if rng.random() < 0.7 else dbus.String("x")] if sig == "ssv" else [])
        else:
            sig = RIGHT.get(member, "") if rng.random() < 0.6 else rng.choice(SIGNATURES)
            args = arguments(rng, sig)
        start = time.monotonic()
        try:
            bus.call_blocking(name, path, iface or None, member or "x", sig, args, timeout=10)
            replies += 1
        except dbus.DBusException as e:
            err = e.get_dbus_name() or "?"
            if err in UNCLEAN or not err.startswith("org.freedesktop.DBus.Error."):
                unclean.append("%s %s.%s(%s): %s %s" % (path, iface, member, sig, err, e.get_dbus_message()))
            errors[err] = errors.get(err, 0) + 1
        except (TypeError, ValueError, OverflowError):
            continue  # refused by our own library before it was sent
        times.append(time.monotonic() - start)
        if len(unclean) > 20:
            break
    samples.append(sample(pid))
    times.sort()
    pick = lambda q: round(times[min(len(times) - 1, int(q * len(times)))] * 1000, 3)  # noqa: E731
    print(json.dumps({"sent": len(times), "replies": replies, "errors": errors, "unclean": unclean[:20],
                      "ms": {"median": pick(0.5), "p99": pick(0.99), "max": pick(1.0)},
                      "over_100ms": sum(1 for t in times if t > 0.1), "rss_kib": [s[0] for s in samples],
                      "cpu_ms": [s[1] for s in samples]}), flush=True)


if __name__ == "__main__":
    main()
