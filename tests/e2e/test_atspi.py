#!/usr/bin/env python3
"""End-to-end tests of the program as screen readers see it: the real
program on Xvfb with a private session bus on which the desktop's
accessibility launcher and registry are started on demand, read and pressed
through pyatspi (atspi_client.py), and called with bad arguments on the
accessibility bus.

    test_atspi.py --exe PATH --probe PATH TEST
Exit 0 pass, 1 fail, 77 when a tool is not installed."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni_hosts  # noqa: E402
from desktop import Desktop, arguments, run, skip_code, tools_missing, wait_for  # noqa: E402
from hosts import stop_process  # noqa: E402
from test_desktop import centre  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "atspi_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # pyatspi is Debian's
LAUNCHER_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"
A11Y = "org.a11y.Bus"

BOX_TITLE = "Trezvanik soviétique !"
# The message icons left to right after the command icon, and their lines.
LINES = ["Ia proksimititski adekwat clik !", "Nié kharratcho smalin iconitski.",
         "Fransouskii invektivitski trioutzk mierditskié !!!", "Davaï smalin diétchisk koumaniesk...",
         "Bouztiékda boudiett niéva...", "Vinzdiouchiou biartch zakdifskoï ?",
         "Boljémoï ! Nié popup menu kradzniaviédié !"]
FAREWELL = ["Nié protestskou ia nié poniémai", "Boljémo 'ié popup menu kradzniaviédié",
            "Vinzdiouchiou biartch zakdifskoi z ty", "bouztiékda boudiett niéva chtoiz porkw ",
            "davaz y smalin xc diétchisk koumaniesk", "fransouskii invektivitski mierditskié",
            "nié kharratcho smalin iconitski davw qa", "Ia proksimititski adekwat clik."]
ERROR_TEXT = "Ne peut rendre modale une fenêtre visible."


# ---- the desktop's accessibility ----

def start_session(d):
    """A private session bus where the accessibility launcher can be started;
    settings in memory, so that nothing is read from or written to a home."""
    services = os.path.join(d.dir, "services")
    os.makedirs(services, exist_ok=True)
    shutil.copy(LAUNCHER_SERVICE, services)
    d.env["GSETTINGS_BACKEND"] = "memory"
    d.env.pop("NO_AT_BRIDGE", None)
    d.env.pop("AT_SPI_BUS_ADDRESS", None)
    sni_hosts.start_bus(d, services)


def set_enabled(d, on):
    """What a desktop does when the user turns a screen reader on or off."""
    sni_hosts.bus_call(d, "--dest=" + A11Y, "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                       "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:" + ("true" if on else "false"))


def a11y_address(d):
    out = sni_hosts.reply_value(sni_hosts.bus_call(d, "--dest=" + A11Y, "/org/a11y/bus", A11Y + ".GetAddress"))
    return out.split('"')[1] if '"' in out else None


def a11y_call(d, dest, path, method, *args):
    """One call on the accessibility bus; its reply or error as text."""
    r = subprocess.run(["dbus-send", "--bus=" + a11y_address(d), "--print-reply", "--dest=" + dest, path, method]
                       + list(args), env=d.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    return r.stdout.decode("utf-8", "replace")


def a11y_connections(d, pid):
    """The process's connections on the accessibility bus."""
    reply = sni_hosts.reply_value(a11y_call(d, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.ListNames"))
    names = [n for n in reply.split('"')[1::2] if n.startswith(":")]
    return [n for n in names if sni_hosts.reply_value(a11y_call(
        d, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
        "string:" + n)) == "uint32 %d" % pid]


def launcher_pid(d):
    out = sni_hosts.reply_value(sni_hosts.bus_call(d, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                                   "string:" + A11Y))
    return int(out.split()[-1]) if out.startswith("uint32") else None


def stop_launcher(d):
    """Ends the launcher and the accessibility bus it started, as a crash would."""
    pid = launcher_pid(d)
    if pid is None:
        return
    children = subprocess.run(["pgrep", "-P", str(pid)], stdout=subprocess.PIPE).stdout.split()
    for p in [pid] + [int(c) for c in children]:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_for("the launcher to go", lambda: not sni_hosts.has_owner(d, A11Y))


def client(d, *argv):
    r = subprocess.run([SYSTEM_PYTHON, CLIENT] + [str(a) for a in argv], env=d.env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60)
    if r.returncode != 0:
        raise AssertionError("atspi_client %s failed: %s" % (argv, r.stderr.decode(errors="replace")))
    return json.loads(r.stdout.decode().strip().splitlines()[-1])


def tree(d, pid):
    return client(d, "tree", pid)


def windows_when(d, pid, what, predicate, timeout=15):
    """The program's windows as a reader sees them, once `predicate` holds."""
    def look():
        t = tree(d, pid)
        return t["found"] and predicate(t["windows"]) and [t["windows"]]
    return wait_for(what, look, timeout, interval=0.2)[0]


def press(d, pid, window, name):
    """Presses the button named `name` of the reader's window `window`."""
    kids = tree(d, pid)["windows"][window]["children"]
    index = [k["name"] for k in kids].index(name)
    r = client(d, "press", pid, window, index)
    assert r == {"pressed": True, "name": name}, r


class Listener:
    """A reader's event stream: atspi_client.py listen, read on a thread."""

    def __init__(self, d, pid):
        self.events = []
        self.dir = d.dir
        self.proc = subprocess.Popen([SYSTEM_PYTHON, CLIENT, "listen", str(pid)], env=d.env, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(d.dir, "listener.log"), "wb"))
        d.procs["listener"] = self.proc
        threading.Thread(target=self._read, daemon=True).start()
        wait_for("the listener", lambda: any(e["type"] == "listening" for e in self.events))

    def _read(self):
        with open(os.path.join(self.dir, "events.jsonl"), "w") as log:  # for a failure's post-mortem
            for line in self.proc.stdout:
                log.write(line.decode())
                log.flush()
                self.events.append(json.loads(line))

    def seen(self, what, match, timeout=10):
        return wait_for(what, lambda: [e for e in self.events if match(e)], timeout)


def start(d, exe, enabled, **env):
    start_session(d)
    if enabled:
        set_enabled(d, True)
    d.start_tray()
    d.env.update(env)
    prog = d.start_program(exe)
    icons = d.settled_icons(prog.pid)
    return prog, icons


def no_connection_for_a_while(d, pid, seconds=1.5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        assert a11y_connections(d, pid) == [], "the program is on the accessibility bus"
        time.sleep(0.3)


# ---- tests ----

def test_walkthrough(d, exe):
    """Off at start: no connection. Turned on: a reader reads every dialog,
    hears the focus come to its button, and presses the buttons."""
    prog, icons = start(d, exe, enabled=False)
    # The program's look at the state started the launcher; it said off.
    wait_for("the launcher", lambda: sni_hosts.has_owner(d, A11Y))
    no_connection_for_a_while(d, prog.pid)

    set_enabled(d, True)
    t = wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"] and tree(d, prog.pid))
    assert t["windows"] == [] and t["toolkit"] == "trezvanik", t
    events = Listener(d, prog.pid)

    # Each message icon: the box, its caption, the icon's line and "Da !".
    for icon, line in zip(icons[1:], LINES):
        d.click(*centre(icon))
        [box] = windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
        assert (box["role"], box["name"]) == ("dialog", BOX_TITLE), box
        assert {"active", "modal", "showing", "visible", "enabled"} <= set(box["states"]), box
        label, button = box["children"]
        assert (label["role"], label["name"], label["text"], label["count"]) == ("label", line, line, len(line)), label
        assert (button["role"], button["name"], button["actions"]) == ("push button", "Da !", ["press"]), button
        assert {"focused", "focusable", "showing"} <= set(button["states"]), button
        bx, by, bw, bh = box["extents"]
        assert (bw, bh) == (224, 92) and button["extents"] == [bx + 80, by + 56, 75, 25], (box, button)
        press(d, prog.pid, 0, "Da !")
        windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])
    # The focus event for the button each time the box showed.
    events.seen("seven focus events on Da", lambda e: e["type"] == "object:state-changed:focused" and
                e["detail1"] == 1 and e["name"] == "Da !" and e["role"] == "push button" and
                sum(1 for x in events.events if x.get("name") == "Da !" and x["detail1"] == 1 and
                    x["type"] == "object:state-changed:focused") == 7)
    events.seen("the box activated", lambda e: e["type"] == "window:activate" and e["name"] == BOX_TITLE)
    # A reader that keeps a copy of the tree (as Orca does) read each
    # showing's own line, never the line of the showing before.
    shown = [e["children"][0] for e in events.events if e["type"] == "window:create" and e.get("children")]
    assert shown == LINES, shown

    # Refused while the box is open: the error box, an alert over it.
    d.click(*centre(icons[1]))
    windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    d.click(*centre(icons[2]))
    box, alert = windows_when(d, prog.pid, "the error box", lambda ws: len(ws) == 2)
    assert alert["role"] == "alert", alert
    assert ERROR_TEXT in [c.get("text") for c in alert["children"]], alert
    assert "enabled" not in box["states"], "the box under the error box takes input"
    events.seen("the focus on OK", lambda e: e["type"] == "object:state-changed:focused" and e["detail1"] == 1 and
                e["role"] == "push button" and e["name"] == "OK")
    press(d, prog.pid, 1, "OK")
    windows_when(d, prog.pid, "the error box to close", lambda ws: len(ws) == 1)
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])

    # The farewell dialog: no name for its blank caption, eight lines in
    # order, and "Smalin" ends the program.
    d.click(*centre(icons[0]), button=3)
    [farewell] = windows_when(d, prog.pid, "the farewell dialog", lambda ws: len(ws) == 1)
    assert (farewell["role"], farewell["name"]) == ("dialog", ""), farewell
    assert [c["text"] for c in farewell["children"] if c["role"] == "label"] == FAREWELL, farewell
    press(d, prog.pid, 0, "Smalin")
    assert prog.wait(10) == 0
    d.procs.pop("program", None)


def test_switched(d, exe):
    """The program follows the desktop's switch, and never connects when the
    user said no (NO_AT_BRIDGE=1)."""
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    assert len(a11y_connections(d, prog.pid)) == 1
    set_enabled(d, False)
    wait_for("the connection to go", lambda: a11y_connections(d, prog.pid) == [])
    set_enabled(d, True)
    wait_for("the program back", lambda: tree(d, prog.pid)["found"])
    d.stop("program")

    d.env["NO_AT_BRIDGE"] = "1"
    prog = d.start_program(exe)
    d.settled_icons(prog.pid)
    no_connection_for_a_while(d, prog.pid)
    d.click(*centre(d.settled_icons(prog.pid)[1]))
    d.wait_window("^Trezvanik sovi")
    no_connection_for_a_while(d, prog.pid, 0.5)


ROOT = "/org/a11y/atspi/accessible/root"
ACC = "org.a11y.atspi.Accessible"


class Watcher:
    """A reader that keeps a copy of the tree (atspi_client.py watch): the
    windows in its copy, and whether each still answers."""

    def __init__(self, d, pid):
        self.looks = []
        self.proc = subprocess.Popen([SYSTEM_PYTHON, CLIENT, "watch", str(pid)], env=d.env, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(d.dir, "watcher.log"), "wb"))
        d.procs["watcher"] = self.proc
        threading.Thread(target=lambda: [self.looks.append(json.loads(line)) for line in self.proc.stdout],
                         daemon=True).start()

    def until(self, what, predicate, timeout=15):
        """The copy's windows once `predicate` holds for them."""
        def fresh():
            return self.looks and self.looks[-1]["found"] and predicate(self.looks[-1]["windows"]) and \
                [self.looks[-1]["windows"]]
        try:
            return wait_for(what, fresh, timeout, interval=0.1)[0]
        except AssertionError:
            raise AssertionError("%s; the reader's copy: %s" % (what, self.looks[-1:]))


def registry_pid(d):
    """The accessibility registry's process, started by a question if need be."""
    a11y_call(d, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer.Ping")
    out = sni_hosts.reply_value(a11y_call(d, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                          "string:org.a11y.atspi.Registry"))
    return int(out.split()[-1])


def test_late_registry(d, exe):
    """A registry slow to take the application (a loaded machine starting
    it): the About box, opened before the registry answered and closed
    after, leaves a reader's copy of the tree, and a box shown later comes
    into it; no window the copy lists fails to answer."""
    start_session(d)
    set_enabled(d, True)
    registry = registry_pid(d)
    os.kill(registry, signal.SIGSTOP)
    try:
        d.start_tray()
        prog = d.start_program(exe)
        icons = d.settled_icons(prog.pid)
        wait_for("the program on the accessibility bus", lambda: a11y_connections(d, prog.pid))
        d.click(*centre(icons[0]))
        d.wait_window("^About")
        time.sleep(1)
    finally:
        os.kill(registry, signal.SIGCONT)
    windows_when(d, prog.pid, "the About box", lambda ws: [w["name"] for w in ws] == ["About..."])
    reader = Watcher(d, prog.pid)
    reader.until("the reader to read the About box", lambda ws: ws and "extents" in ws[0])
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the About box to close", lambda ws: ws == [], timeout=20)
    reader.until("the About box to leave the reader's copy", lambda ws: ws == [])
    d.click(*centre(icons[1]))
    [box] = reader.until("the message box in the reader's copy", lambda ws: len(ws) == 1 and "extents" in ws[0])
    assert box["name"] == BOX_TITLE, box
    press(d, prog.pid, 0, "Da !")
    reader.until("the message box to leave the reader's copy", lambda ws: ws == [])


def test_hostile(d, exe):
    """Bad arguments, unknown objects and methods, an action on a window that
    has since hidden, and the accessibility bus dying: error replies, the
    program going on, and back on the bus when the bus comes back."""
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    d.click(*centre(icons[1]))
    [box] = windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    [name] = a11y_connections(d, prog.pid)
    children = a11y_call(d, name, ROOT, ACC + ".GetChildren")
    window = children.split('object path "')[1].split('"')[0]
    label, button = window + "_0", window + "_1"
    bad = [
        (window, ACC + ".GetChildAtIndex", ["int32:99"], "InvalidArgs"),
        (ROOT, ACC + ".GetChildAtIndex", ["int32:-1"], "InvalidArgs"),
        (window, ACC + ".GetChildAtIndex", ["string:x"], "InvalidArgs"),
        (label, "org.a11y.atspi.Text.GetTextAtOffset", ["int32:0", "uint32:99"], "InvalidArgs"),
        (button, "org.a11y.atspi.Action.DoAction", ["int32:7"], "InvalidArgs"),
        (button, "org.a11y.atspi.Action.DoAction", ["int32:-1"], "InvalidArgs"),
        (label, "org.a11y.atspi.Action.DoAction", ["int32:0"], "Unknown"),
        (window, "org.a11y.atspi.Component.GetExtents", ["uint32:9"], "InvalidArgs"),
        (window, ACC + ".NoSuchMethod", [], "UnknownMethod"),
        (window, "org.example.NoSuchInterface.Get", [], "Unknown"),
        (window + "_99", ACC + ".GetRole", [], "UnknownObject"),
        ("/org/a11y/atspi/accessible/4294967296", ACC + ".GetRole", [], "UnknownObject"),
        ("/org/a11y/atspi/accessible/007", ACC + ".GetRole", [], "UnknownObject"),
    ]
    for path, method, args, error in bad:
        out = a11y_call(d, name, path, method, *args)
        assert "Error org.freedesktop.DBus.Error." + error in out or (error == "Unknown" and "Error" in out
                                                                     and "Unknown" in out), (path, method, out)
    # Points at the end of the 32-bit range, counted from the window: nothing
    # there, and no sum of the point and the window's place wraps round.
    far = ["int32:2147483647", "int32:2147483647", "uint32:1"]
    out = a11y_call(d, name, window, "org.a11y.atspi.Component.GetAccessibleAtPoint", *far)
    assert "/org/a11y/atspi/null" in out, out
    out = a11y_call(d, name, button, "org.a11y.atspi.Component.Contains", *far)
    assert "boolean false" in out, out
    out = a11y_call(d, name, label, "org.a11y.atspi.Text.GetOffsetAtPoint", *far)
    assert sni_hosts.reply_value(out) == "int32 -1", out
    # Offsets beyond the text are cut to it.
    out = a11y_call(d, name, label, "org.a11y.atspi.Text.GetText", "int32:-5", "int32:1000")
    assert '"%s"' % LINES[0] in out, out
    out = a11y_call(d, name, label, "org.a11y.atspi.Text.GetTextAtOffset", "int32:1000", "uint32:0")
    assert sni_hosts.reply_value(out) == 'string "" int32 %d int32 %d' % ((len(LINES[0]),) * 2), out

    # Pressed after it closed: an error, and nothing happens.
    d.key("Return")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])
    out = a11y_call(d, name, button, "org.a11y.atspi.Action.DoAction", "int32:0")
    assert "Error org.freedesktop.DBus.Error.UnknownObject" in out, out
    assert tree(d, prog.pid)["windows"] == [] and prog.poll() is None

    # The accessibility bus dies: the program goes on without it.
    stop_launcher(d)
    d.click(*centre(icons[1]))
    box = d.wait_window("^Trezvanik sovi")
    d.key("Return")
    d.wait_hidden(box)
    assert prog.poll() is None
    # The desktop starts it again: the program is back on the new bus.
    set_enabled(d, True)
    wait_for("the program back on the new bus", lambda: tree(d, prog.pid)["found"], timeout=20)
    d.click(*centre(icons[1]))
    windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])


WALK = os.path.join(HERE, "atspi_walk.py")
STORM = os.path.join(HERE, "atspi_storm.py")


class Walks:
    """The reader that asks everything (atspi_walk.py), walking again and
    again on a process of its own while the test acts."""

    def __init__(self, d, name, seconds=0):
        argv = [SYSTEM_PYTHON, WALK, a11y_address(d), name] + ([str(seconds)] if seconds else [])
        self.proc = subprocess.Popen(argv, env=d.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def results(self):
        out, err = self.proc.communicate(timeout=120)
        assert self.proc.returncode == 0, err.decode(errors="replace")
        walks = [json.loads(line) for line in out.decode().splitlines()]
        problems = [p for w in walks for p in w["problems"]]
        assert walks and not problems, problems[:10]
        return walks


def walk(d, name):
    """One whole walk now; the windows it found, as (role, name, children)."""
    [w] = Walks(d, name).results()
    return w["windows"]


def test_walk(d, exe):
    """A reader that asks every object everything, at every moment: with
    nothing shown, during each dialog, while the About box rolls, under an
    error box, the moment a box hides, and through "Smalin"."""
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    [name] = a11y_connections(d, prog.pid)
    assert walk(d, name) == []

    # The About box while it rolls down: the walks meet it at every height.
    walks = Walks(d, name, seconds=2.5)
    d.click(*centre(icons[0]))
    seen = [w["windows"] for w in walks.results()]
    assert [["dialog", "About...", 4]] in seen, seen
    # Shown: its objects answer, the ones the roll has not uncovered too.
    assert walk(d, name) == [["dialog", "About...", 4]]
    # Under an error box (a further click on the command icon).
    d.click(*centre(icons[0]))
    windows_when(d, prog.pid, "the error box", lambda ws: len(ws) == 2)
    assert walk(d, name) == [["dialog", "About...", 4], ["alert", "trezvanik", 3]]
    press(d, prog.pid, 1, "OK")
    windows_when(d, prog.pid, "the error box to close", lambda ws: len(ws) == 1)
    # The roll-up and the hiding, walked through.
    walks = Walks(d, name, seconds=2.5)
    press(d, prog.pid, 0, "Da !")
    walks.results()
    windows_when(d, prog.pid, "the About box to close", lambda ws: ws == [])
    assert walk(d, name) == []

    # The message box, and the moment it hides.
    d.click(*centre(icons[1]))
    windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    assert walk(d, name) == [["dialog", BOX_TITLE, 2]]
    walks = Walks(d, name, seconds=1.5)
    time.sleep(0.3)
    d.key("Return")
    walks.results()
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])

    # The farewell dialog, and "Smalin" while walking: the program goes with
    # its objects, and every error says so.
    d.click(*centre(icons[0]), button=3)
    windows_when(d, prog.pid, "the farewell dialog", lambda ws: len(ws) == 1)
    assert walk(d, name) == [["dialog", "", 9]]
    walks = Walks(d, name, seconds=2)
    time.sleep(0.3)
    press(d, prog.pid, 0, "Smalin")
    assert prog.wait(10) == 0
    d.procs.pop("program", None)
    walks.results()
    assert walk(d, name) == []


def test_focus(d, exe):
    """GrabFocus gives a button's window the keys, and the keys press the
    button; anything else refuses. A label's characters, range and caret."""
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    [name] = a11y_connections(d, prog.pid)
    d.click(*centre(icons[1]))
    [box] = windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    xid = d.wait_window("^Trezvanik sovi")
    window = a11y_call(d, name, ROOT, ACC + ".GetChildren").split('object path "')[1].split('"')[0]
    label, button = window + "_0", window + "_1"
    comp = "org.a11y.atspi.Component"
    for path, answer in ((window, "false"), (label, "false"), (button, "true")):
        out = a11y_call(d, name, path, comp + ".GrabFocus")
        assert sni_hosts.reply_value(out) == "boolean " + answer, (path, out)
    # The keys elsewhere (the tray's window), then taken back by the reader.
    tray = d.run("xdotool", "search", "--onlyvisible", "--class", "trayer").split()[0]
    d.run("xdotool", "windowfocus", "--sync", tray)
    a11y_call(d, name, button, comp + ".GrabFocus")
    wait_for("the box to have the keys", lambda: d.run("xdotool", "getwindowfocus").strip() == str(xid))
    d.key("Return")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])

    # The label: each character inside the label, left to right; the range
    # is the label; the caret goes where it is put and is told.
    d.click(*centre(icons[1]))
    [box] = windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    lx, ly, lw, lh = box["children"][0]["extents"]
    text = "org.a11y.atspi.Text"
    boxes = []
    for i in range(len(LINES[0])):
        out = sni_hosts.reply_value(a11y_call(d, name, label, text + ".GetCharacterExtents", "int32:%d" % i,
                                              "uint32:0"))
        boxes.append([int(v) for v in re.findall(r"int32 (-?\d+)", out)])
    assert boxes[0][0] == lx and boxes[-1][0] + boxes[-1][2] == lx + lw, (boxes, box)
    assert all(b[1] == ly and b[3] == lh and b[2] > 0 for b in boxes), boxes
    assert all(a[0] + a[2] == b[0] for a, b in zip(boxes, boxes[1:])), boxes
    out = a11y_call(d, name, label, text + ".GetRangeExtents", "int32:0", "int32:-1", "uint32:0")
    assert [int(v) for v in re.findall(r"int32 (-?\d+)", out)] == [0, 0, 0, 0], out
    out = a11y_call(d, name, label, text + ".GetRangeExtents", "int32:0", "int32:%d" % len(LINES[0]), "uint32:1")
    bx, by = box["extents"][:2]
    assert [int(v) for v in re.findall(r"int32 (-?\d+)", out)] == [lx - bx, ly - by, lw, lh], out
    events = Listener(d, prog.pid)
    out = a11y_call(d, name, label, text + ".SetCaretOffset", "int32:5")
    assert sni_hosts.reply_value(out) == "boolean true", out
    assert "int32 5" in a11y_call(d, name, label, "org.freedesktop.DBus.Properties.Get", "string:" + text,
                                  "string:CaretOffset")
    events.seen("the caret's move", lambda e: e["type"] == "object:text-caret-moved" and e["detail1"] == 5)
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])


def program_memory(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def sanitized(pid):
    """True when the program runs with the address sanitizer's runtime."""
    with open("/proc/%d/maps" % pid) as f:
        return "libasan" in f.read()


def test_storm(d, exe, calls=10000):
    """Random calls from a real client on the accessibility bus, among clicks
    that open and close the dialogs: every call answered or refused cleanly,
    memory flat, and the dialogs still work afterwards."""
    calls = int(os.environ.get("TREZ_STORM_CALLS", calls))
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    [name] = a11y_connections(d, prog.pid)
    # Each dialog once before: what a first showing allocates for good (the
    # About box's pictures, fonts) is no growth.
    d.click(*centre(icons[1]))
    windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    d.click(*centre(icons[1]))
    windows_when(d, prog.pid, "the error box", lambda ws: len(ws) == 2)
    press(d, prog.pid, 1, "OK")
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])
    d.click(*centre(icons[0]))
    windows_when(d, prog.pid, "the About box", lambda ws: len(ws) == 1)
    time.sleep(1.5)
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the About box to close", lambda ws: ws == [], timeout=20)
    storm = subprocess.Popen([SYSTEM_PYTHON, STORM, a11y_address(d), name, str(prog.pid), str(calls),
                              os.environ.get("TREZ_STORM_SEED", "30")], env=d.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    d.procs["storm"] = storm
    # The user meanwhile: message boxes, the About box, error boxes.
    rounds = 0
    while storm.poll() is None:
        icon = icons[1 + rounds % 7]
        d.click(*centre(icon))
        time.sleep(0.3)
        if rounds % 3 == 0:
            d.click(*centre(icon))  # refused: an error box
            time.sleep(0.3)
            d.key("Return")
            time.sleep(0.2)
        d.key("Return")
        time.sleep(0.2)
        if rounds % 4 == 1:
            d.click(*centre(icons[0]))
            time.sleep(1.5)
            d.key("Return")
            time.sleep(1.2)
        rounds += 1
    out, err = storm.communicate()
    d.procs.pop("storm", None)
    assert storm.returncode == 0, err.decode(errors="replace")
    result = json.loads(out.decode().splitlines()[-1])
    print(json.dumps(result))
    assert prog.poll() is None, "the program died"
    assert result["unclean"] == [], result["unclean"]
    assert result["sent"] >= calls * 0.9, result
    # Memory flat: what the last two thirds of the storm added, against a
    # leak of a hundred bytes a call (error boxes come and go meanwhile).
    # Under the address sanitizer freed memory waits in its quarantine, so
    # the resident size says nothing there; its leak check at exit does.
    rss = result["rss_kib"]
    if not sanitized(prog.pid):
        assert rss[-1] - rss[len(rss) // 3] <= 640, rss
    # The dialogs still work, read and pressed by a reader: whatever the
    # last clicks left open is closed from the top.
    def closed():
        ws = tree(d, prog.pid)["windows"]
        if not ws:
            return True
        kids = [c["name"] for c in ws[-1]["children"]]
        try:
            client(d, "press", prog.pid, len(ws) - 1, kids.index("OK" if "OK" in kids else "Da !"))
        except AssertionError:
            pass  # it went meanwhile
        time.sleep(1.5)  # the About box rolls up
        return False
    wait_for("every box closed", closed, timeout=30)
    d.click(*centre(icons[2]))
    [box] = windows_when(d, prog.pid, "the message box", lambda ws: len(ws) == 1)
    assert box["children"][0]["text"] == LINES[1], box
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])


def spoken(path):
    """What Orca said, from its debug log, in order. A line is the text in
    quotes, then maybe a voice, then the voice's settings in braces."""
    said = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if "SPEECH OUTPUT: '" in line:
                text = line.split("SPEECH OUTPUT: '", 1)[1].rstrip("\n")
                said.append(re.sub(r"'( voice=\S+)?(\{.*\})?$", "", text))
    return said


def test_orca(d, exe):
    """Orca, headless, with no speech server: its log has what it would say.
    Opening the message box makes it say the caption, the line and the
    button; what it says for the other dialogs is kept for the record."""
    prog, icons = start(d, exe, enabled=True)
    wait_for("the program among the applications", lambda: tree(d, prog.pid)["found"])
    log = os.path.join(d.dir, "orca-debug.out")
    if os.path.exists(log):  # a kept folder's earlier run
        os.remove(log)
    d.spawn("orca", [SYSTEM_PYTHON, os.path.join(HERE, "orca_logged.py"), log,
                     "--user-prefs", os.path.join(d.dir, "orca-prefs")])
    wait_for("Orca to listen", lambda: os.path.exists(log) and
             "ORCA: Starting ATSPI registry." in open(log, errors="replace").read(), timeout=90, interval=0.5)
    record = []

    def hear(what, expected, act):
        """Acts, then waits until Orca has said all of `expected`."""
        before = len(spoken(log))
        act()
        said = wait_for("Orca to say " + what, lambda: (lambda new: all(e in new for e in expected) and new)(
            " ".join(spoken(log)[before:])), timeout=30, interval=0.3)
        time.sleep(1)  # whatever else it says for the same dialog
        record.append((what, spoken(log)[before:]))
        return said

    # Clicks sent to the icons alone: Orca follows the pointer device, and
    # a click it heard could come to it after the dialog it opened.
    def click(icon, button=1):
        return lambda: d.run(d.probe, "send-click", str(icon[0]), str(button))

    hear("the message box", [BOX_TITLE, LINES[0], "Da ! push button"], click(icons[1]))
    hear("the error box", [ERROR_TEXT], click(icons[2]))
    press(d, prog.pid, 1, "OK")
    windows_when(d, prog.pid, "the error box to close", lambda ws: len(ws) == 1)
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the box to close", lambda ws: ws == [])
    hear("the About box", ["About... dialog", "Da ! push button"], click(icons[0]))
    press(d, prog.pid, 0, "Da !")
    windows_when(d, prog.pid, "the About box to close", lambda ws: ws == [])
    hear("the farewell dialog", FAREWELL[:1] + FAREWELL[-1:] + ["Smalin push button"], click(icons[0], 3))
    with open(os.path.join(d.dir, "orca-speech.txt"), "w") as f:
        for what, lines in record:
            f.write("%s:\n%s\n" % (what, "".join("  %s\n" % line for line in lines)))
    print(open(os.path.join(d.dir, "orca-speech.txt")).read())
    press(d, prog.pid, 0, "Smalin")
    assert prog.wait(10) == 0
    d.procs.pop("program", None)


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


def missing():
    tools = [t for t in ("dbus-daemon", "dbus-send", "pgrep") if not shutil.which(t)]
    if not os.path.exists(LAUNCHER_SERVICE):
        tools.append("at-spi2-core")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        tools.append("python3-pyatspi")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        tools.append("python3-dbus")
    return tools_missing() + tools


def main():
    a = arguments(sorted(TESTS)).parse_args()
    skip = skip_code(missing() + (["orca"] if a.test == "orca" and not shutil.which("orca") else []))
    if skip is not None:
        return skip
    d = Desktop(os.path.abspath(a.probe), a.keep)

    def body():
        d.start_x()
        try:
            TESTS[a.test](d, os.path.abspath(a.exe))
        finally:
            stop_process(d.procs.pop("listener", None))
            stop_process(d.procs.pop("watcher", None))
            d.stop("program")
            stop_launcher(d)

    return run(d, body)


if __name__ == "__main__":
    sys.exit(main())
