#!/usr/bin/python3
"""An assistive client for the end-to-end tests: reads a program's windows
through pyatspi as a screen reader does, presses its buttons through the
Action interface, and prints the events it hears. Run with Debian's own
python3 (pyatspi is a Debian package).

    atspi_client.py tree PID            the program's tree as one JSON line
    atspi_client.py press PID W C       action 0 of child C of window W
    atspi_client.py listen PID          one JSON line per event, until killed
    atspi_client.py watch PID           the windows in the library's copy of the
                                        tree, and whether each answers a call,
                                        one JSON line every 0.3 s until killed
"""

import json
import sys
import time

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def states(acc):
    return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())


def node(acc):
    out = {"role": acc.getRoleName(), "name": acc.name, "states": states(acc)}
    ifaces = acc.get_interfaces()
    if "Component" in ifaces:
        out["extents"] = list(acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    if "Text" in ifaces:
        t = acc.queryText()
        out["text"] = t.getText(0, -1)
        out["count"] = t.characterCount
    if "Action" in ifaces:
        a = acc.queryAction()
        out["actions"] = [a.getName(i) for i in range(a.nActions)]
    return out


def tree(pid):
    # A window that closes while we walk it leaves its children unknown to
    # the program half-way through; a reader reads again, and so do we. An
    # object that stays unknown across reads is a fault and is raised.
    for attempt in range(5):
        try:
            return walk(pid)
        except Exception as e:
            if not (isinstance(e, Gone) or "Unknown object" in str(e)) or attempt == 4:
                raise
            time.sleep(0.1)


class Gone(Exception):
    """A child listed a moment ago is no longer in the library's copy."""


def child(parent, i):
    c = parent.getChildAtIndex(i)
    if c is None:
        raise Gone("child %d of %s" % (i, parent.name))
    return c


def walk(pid):
    app = application(pid)
    if app is None:
        return {"found": False}
    windows = []
    for i in range(app.childCount):
        w = child(app, i)
        entry = node(w)
        entry["children"] = [node(child(w, j)) for j in range(w.childCount)]
        windows.append(entry)
    return {"found": True, "name": app.name, "toolkit": app.get_toolkit_name(), "windows": windows}


def press(pid, window, child):
    app = application(pid)
    button = app.getChildAtIndex(window).getChildAtIndex(child)
    name = button.name  # the window may be gone once pressed
    return {"pressed": bool(button.queryAction().doAction(0)), "name": name}


def listen(pid):
    def on_event(ev):
        try:
            src = ev.source
            if src is None or src.get_process_id() != pid:
                return
            data = ev.any_data if isinstance(ev.any_data, (str, int)) else None
            out = {"type": ev.type, "role": src.getRoleName(), "name": src.name, "detail1": ev.detail1, "data": data}
            if ev.type == "window:create":
                # Read while events are handled: from the library's copy of
                # the tree, as a screen reader reads it.
                out["children"] = [src.getChildAtIndex(i).name for i in range(src.childCount)]
            print(json.dumps(out), flush=True)
        except Exception as e:  # an object gone while we looked
            print(json.dumps({"type": ev.type, "error": str(e)}), flush=True)

    pyatspi.Registry.registerEventListener(
        on_event, "object:state-changed:focused", "object:state-changed:active", "window:create", "window:destroy",
        "window:activate", "window:deactivate", "object:children-changed", "object:property-change:accessible-name",
        "object:text-caret-moved")
    print(json.dumps({"type": "listening"}), flush=True)
    pyatspi.Registry.start()


def watch(pid):
    from gi.repository import GLib

    def look():
        app = application(pid)
        windows = []
        for i in range(app.childCount if app is not None else 0):
            w = app.getChildAtIndex(i)
            entry = {"name": w.name if w is not None else None}
            try:
                entry["extents"] = list(w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
            except Exception as e:
                entry["error"] = str(e)
            windows.append(entry)
        print(json.dumps({"found": app is not None, "windows": windows}), flush=True)
        return True

    # Events keep the copy, as they do a screen reader's.
    pyatspi.Registry.registerEventListener(lambda ev: None, "window:create", "window:destroy",
                                           "object:children-changed")
    GLib.timeout_add(300, look)
    pyatspi.Registry.start()


def main():
    cmd, pid = sys.argv[1], int(sys.argv[2])
    if cmd == "tree":
        print(json.dumps(tree(pid)))
    elif cmd == "press":
        print(json.dumps(press(pid, int(sys.argv[3]), int(sys.argv[4]))))
    elif cmd == "listen":
        listen(pid)
    elif cmd == "watch":
        watch(pid)
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
