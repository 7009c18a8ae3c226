#!/usr/bin/python3
"""A reader that asks everything: from the application's root, every object,
every method and property of every interface the object lists, checked
against each other. Talks to the program directly on the accessibility bus
(no library's copy of the tree). Debian's python3 (python3-dbus).

    atspi_walk.py ADDRESS NAME [SECONDS]   walks again and again for SECONDS
                                            (once without), one JSON line each

An error is right only for an object that went away during the walk: its
window no longer listed, or the child index past the window's children."""

import json
import sys
import time

import dbus

ACC = "org.a11y.atspi.Accessible"
APP = "org.a11y.atspi.Application"
COMP = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
ACTION = "org.a11y.atspi.Action"
PROPS = "org.freedesktop.DBus.Properties"
PREFIX = "/org/a11y/atspi/accessible/"
ROOT = PREFIX + "root"
ROLES = {2: "alert", 16: "dialog", 27: "image", 29: "label", 43: "push button", 75: "application"}
STATE_FOCUSABLE, STATE_FOCUSED, STATE_ENABLED = 11, 12, 8
SCREEN, WINDOW = 0, 1


class Gone(Exception):
    """A call failed cleanly on an object that may have gone."""


class Walker:
    def __init__(self, bus, name):
        self.bus, self.name = bus, name
        self.calls = 0
        self.problems = []
        self.gone = 0
        self.windows = []  # (role, name, children) of each window walked whole

    def call(self, path, interface, member, *args, signature=None):
        self.calls += 1
        obj = self.bus.get_object(self.name, path, introspect=False)
        try:
            return obj.get_dbus_method(member, interface)(*args, signature=signature, timeout=10)
        except dbus.DBusException as e:
            raise Gone("%s %s.%s: %s: %s" % (path, interface, member, e.get_dbus_name(), e.get_dbus_message()))

    def prop(self, path, interface, name):
        return self.call(path, PROPS, "Get", interface, name, signature="ss")

    def problem(self, path, what):
        self.problems.append("%s: %s" % (path, what))

    def check(self, path, cond, what):
        if not cond:
            self.problem(path, what)

    # ---- the walk ----

    def listed(self, path):
        """Whether the object is still in the tree, asked anew."""
        try:
            if not self.bus.name_has_owner(self.name):
                return False  # the program has gone, and the root with it
            if path == ROOT:
                return True
            windows = [str(p) for _, p in self.call(ROOT, ACC, "GetChildren")]
            tail = path[len(PREFIX):]
            window = PREFIX + tail.split("_")[0]
            if window not in windows:
                return False
            if "_" not in tail:
                return True
            return int(tail.split("_")[1]) < int(self.prop(window, ACC, "ChildCount"))
        except Gone:
            return False

    def walk(self):
        self.visit(ROOT, None, -1)

    def visit(self, path, parent, index):
        try:
            self.visit_unchecked(path, parent, index)
        except Gone as e:
            if self.listed(path):
                self.problem(path, "error for a listed object: %s" % e)
            else:
                self.gone += 1

    def visit_unchecked(self, path, parent, index):
        ifaces = [str(i) for i in self.call(path, ACC, "GetInterfaces")]
        self.check(path, ACC in ifaces, "no Accessible in %s" % ifaces)
        # Every property of every interface listed, two ways.
        props = {}
        for iface in ifaces:
            props[iface] = self.call(path, PROPS, "GetAll", iface, signature="s")
            for key, value in props[iface].items():
                if self.prop(path, iface, key) != value:
                    # Asked again: the tree may have changed between the two.
                    again = self.call(path, PROPS, "GetAll", iface, signature="s")[key]
                    self.check(path, self.prop(path, iface, key) == again, "%s.%s differs" % (iface, key))
        a = props[ACC]
        role = int(self.call(path, ACC, "GetRole"))
        self.check(path, role in ROLES, "role %d" % role)
        self.check(path, str(self.call(path, ACC, "GetRoleName")) == ROLES.get(role), "role name")
        self.call(path, ACC, "GetLocalizedRoleName")
        states = [int(w) for w in self.call(path, ACC, "GetState")]
        self.check(path, len(states) == 2, "state words %s" % states)
        has = lambda bit: bool(states[bit // 32] >> (bit % 32) & 1)  # noqa: E731
        self.call(path, ACC, "GetAttributes")
        self.call(path, ACC, "GetRelationSet")
        app = self.call(path, ACC, "GetApplication")
        self.check(path, (str(app[0]), str(app[1])) == (self.name, ROOT), "application %s" % (app,))
        got_parent = a["Parent"]
        if parent is not None:
            self.check(path, (str(got_parent[0]), str(got_parent[1])) == (self.name, parent), "parent %s" % (got_parent,))
            self.check(path, int(self.call(path, ACC, "GetIndexInParent")) == index, "index in parent")
        kids = [(str(n), str(p)) for n, p in self.call(path, ACC, "GetChildren")]
        at = [self.call(path, ACC, "GetChildAtIndex", i, signature="i") for i in range(len(kids))]
        # The application's windows may come and go while it is asked; a
        # window's children never change.
        if path != ROOT or [(str(n), str(p)) for n, p in self.call(path, ACC, "GetChildren")] == kids:
            count = int(self.prop(path, ACC, "ChildCount") if path == ROOT else a["ChildCount"])
            self.check(path, len(kids) == count, "ChildCount %s, children %d" % (count, len(kids)))
            for i, kid in enumerate(kids):
                self.check(path, (str(at[i][0]), str(at[i][1])) == kid, "child %d" % i)
        if path == ROOT:
            self.check(path, role == 75 and APP in ifaces, "the root is no application")
            self.call(path, APP, "GetLocale", 0, signature="u")
        if COMP in ifaces:
            self.component(path, parent, role, has)
        if TEXT in ifaces:
            self.text(path, a)
        if ACTION in ifaces:
            self.action(path, props[ACTION])
        for i, (_, kid) in enumerate(kids):
            self.visit(kid, path, i)
        if parent == ROOT:
            self.windows.append([ROLES.get(role), str(a["Name"]), len(kids)])

    def component(self, path, parent, role, has):
        ext = [int(v) for v in self.call(path, COMP, "GetExtents", SCREEN, signature="u")]
        x, y, w, h = ext
        pos = [int(v) for v in self.call(path, COMP, "GetPosition", SCREEN, signature="u")]
        size = [int(v) for v in self.call(path, COMP, "GetSize")]
        rel = [int(v) for v in self.call(path, COMP, "GetExtents", WINDOW, signature="u")]
        # A rolling box changes its height between two questions.
        still = [int(v) for v in self.call(path, COMP, "GetExtents", SCREEN, signature="u")] == ext
        self.check(path, not still or (pos == [x, y] and size == [w, h] and w >= 0 and h >= 0),
                   "extents %s %s %s" % (ext, pos, size))
        if parent is not None and parent != ROOT:
            wx, wy = [int(v) for v in self.call(parent, COMP, "GetPosition", SCREEN, signature="u")]
            self.check(path, rel == [x - wx, y - wy, w, h], "window extents %s, screen %s" % (rel, ext))
        else:
            self.check(path, not still or rel[2:] == [w, h], "window extents %s, screen %s" % (rel, ext))
        if w > 0 and h > 0:
            self.check(path, bool(self.call(path, COMP, "Contains", x, y, SCREEN, signature="iiu")), "own corner")
        self.check(path, not self.call(path, COMP, "Contains", x - 1, y, SCREEN, signature="iiu"), "left of it")
        hit = self.call(path, COMP, "GetAccessibleAtPoint", x, y, SCREEN, signature="iiu")
        self.check(path, str(hit[1]).startswith(PREFIX) or str(hit[1]) == "/org/a11y/atspi/null", "hit %s" % (hit,))
        self.call(path, COMP, "GetLayer")
        self.call(path, COMP, "GetMDIZOrder")
        self.check(path, float(self.call(path, COMP, "GetAlpha")) == 1.0, "alpha")
        # Only a button that can take the focus takes it; then it has it.
        can = role == 43 and has(STATE_FOCUSABLE) and has(STATE_ENABLED) and has(STATE_FOCUSED)
        took = bool(self.call(path, COMP, "GrabFocus"))
        if role != 43:
            self.check(path, not took, "GrabFocus answered true for role %d" % role)
        elif took:
            states = [int(v) for v in self.call(path, ACC, "GetState")]
            self.check(path, states[STATE_FOCUSED // 32] >> STATE_FOCUSED & 1, "focus grabbed, yet not focused")
        elif can:
            # Refused: right only if the button lost the focus meanwhile.
            states = [int(v) for v in self.call(path, ACC, "GetState")]
            if states[STATE_FOCUSED // 32] >> STATE_FOCUSED & 1:
                self.problem(path, "a focused button refused the focus")

    def text(self, path, a):
        count = int(self.prop(path, TEXT, "CharacterCount"))
        whole = str(self.call(path, TEXT, "GetText", 0, -1, signature="ii"))
        self.check(path, len(whole) == count and whole == str(a["Name"]), "text %r, count %d" % (whole, count))
        x, y, w, h = [int(v) for v in self.call(path, COMP, "GetExtents", SCREEN, signature="u")]
        prev = None
        for i in range(count):
            c = int(self.call(path, TEXT, "GetCharacterAtOffset", i, signature="i"))
            self.check(path, c == ord(whole[i]), "character %d" % i)
            cx, cy, cw, ch = [int(v) for v in self.call(path, TEXT, "GetCharacterExtents", i, SCREEN, signature="iu")]
            self.check(path, cx >= x and cy >= y and cx + cw <= x + w and cy + ch <= y + h and ch > 0,
                       "character %d at %s, outside %s" % (i, (cx, cy, cw, ch), (x, y, w, h)))
            self.check(path, prev is None or cx >= prev, "character %d left of the one before" % i)
            prev = cx
            off = int(self.call(path, TEXT, "GetOffsetAtPoint", cx + cw // 2, cy + ch // 2, SCREEN, signature="iiu"))
            self.check(path, cw == 0 or off == i, "offset at character %d's middle: %d" % (i, off))
        if count:
            rx, ry, rw, rh = [int(v) for v in self.call(path, TEXT, "GetRangeExtents", 0, count, SCREEN,
                                                        signature="iiu")]
            self.check(path, rx >= x and ry >= y and rx + rw <= x + w and ry + rh <= y + h and rw > 0,
                       "range %s outside %s" % ((rx, ry, rw, rh), (x, y, w, h)))
        for boundary in range(7):
            for member in ("GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset"):
                s, start, end = self.call(path, TEXT, member, count // 2, boundary, signature="iu")
                self.check(path, whole[int(start):int(end)] == str(s), "%s %d" % (member, boundary))
        for granularity in range(5):
            s, start, end = self.call(path, TEXT, "GetStringAtOffset", count // 2, granularity, signature="iu")
            self.check(path, whole[int(start):int(end)] == str(s), "GetStringAtOffset %d" % granularity)
        self.call(path, TEXT, "GetAttributes", 0, signature="i")
        self.call(path, TEXT, "GetDefaultAttributes")
        self.call(path, TEXT, "GetDefaultAttributeSet")
        self.check(path, int(self.call(path, TEXT, "GetNSelections")) == 0, "selections")
        # The caret goes where it is put, within the text.
        for want in (count, 0):
            self.check(path, bool(self.call(path, TEXT, "SetCaretOffset", want, signature="i")), "caret refused")
            self.check(path, int(self.prop(path, TEXT, "CaretOffset")) == want, "caret not at %d" % want)
        self.check(path, not self.call(path, TEXT, "SetCaretOffset", count + 1, signature="i"), "caret past the end")

    def action(self, path, props):
        n = int(props["NActions"])
        actions = self.call(path, ACTION, "GetActions")
        self.check(path, len(actions) == n, "GetActions %d, NActions %d" % (len(actions), n))
        for i in range(n):
            name = str(self.call(path, ACTION, "GetName", i, signature="i"))
            self.check(path, name == "press" and str(actions[i][0]) == name, "action %d %r" % (i, name))
            self.call(path, ACTION, "GetLocalizedName", i, signature="i")
            self.call(path, ACTION, "GetDescription", i, signature="i")
            self.call(path, ACTION, "GetKeyBinding", i, signature="i")


def walk_once(bus, name):
    w = Walker(bus, name)
    w.walk()
    return {"calls": w.calls, "gone": w.gone, "problems": w.problems, "windows": w.windows}


def main():
    address, name = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 0
    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + seconds
    while True:
        print(json.dumps(walk_once(bus, name)), flush=True)
        if time.monotonic() >= deadline:
            break


if __name__ == "__main__":
    main()
