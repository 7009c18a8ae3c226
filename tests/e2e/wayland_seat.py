"""Gives a wlroots compositor's seat a pointer and a keyboard where it has
no input devices (sway's headless backend): a client that holds a virtual
pointer (zwlr_virtual_pointer_v1) and a virtual keyboard
(zwp_virtual_keyboard_v1). With both held, `swaymsg seat seat0 cursor ...`
clicks where it says. Speaks the wire protocol itself: neither protocol's
description is packaged.

    python3 wayland_seat.py        (WAYLAND_DISPLAY, XDG_RUNTIME_DIR set)

prints "ready" once both devices exist, then reads commands on stdin:
"key CODE" presses and releases an evdev key code; "token" asks the
compositor for an activation token (xdg_activation_v1, no serial: what a
tray host hands an item) and prints "token VALUE"; end of input ends it."""

import array
import os
import socket
import struct
import sys
import tempfile

# A keymap the compositor compiles from the system's xkb data.
KEYMAP = b"""xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buf = b""

    def new_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def send(self, obj, opcode, payload=b"", fds=()):
        msg = struct.pack("<IHH", obj, opcode, 8 + len(payload)) + payload
        anc = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        self.sock.sendmsg([msg], anc)

    def events(self):
        """Reads until at least one whole message: (object, opcode, payload)."""
        while True:
            if len(self.buf) >= 8:
                obj, opcode, size = struct.unpack("<IHH", self.buf[:8])
                if len(self.buf) >= size:
                    payload, self.buf = self.buf[8:size], self.buf[size:]
                    return obj, opcode, payload
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("the compositor closed the connection")
            self.buf += data

    def roundtrip(self, on_event):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            obj, opcode, payload = self.events()
            if obj == callback:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError("protocol error: %r" % payload)
            on_event(obj, opcode, payload)


def string_arg(s):
    b = s.encode() + b"\0"
    return struct.pack("<I", len(b)) + b + b"\0" * (-len(b) % 4)


def main():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
    c = Connection(path)
    registry = c.new_id()
    c.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_ = {}

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            gname, length = struct.unpack("<II", payload[:8])
            iface = payload[8:8 + length - 1].decode()
            version = struct.unpack("<I", payload[8 + ((length + 3) & ~3):][:4])[0]
            globals_.setdefault(iface, (gname, version))
    c.roundtrip(on_global)

    def bind(iface, version):
        if iface not in globals_:
            sys.exit("the compositor offers no " + iface)
        new = c.new_id()
        c.send(registry, 0, struct.pack("<I", globals_[iface][0]) + string_arg(iface) +
               struct.pack("<II", min(version, globals_[iface][1]), new))
        return new
    seat = bind("wl_seat", 1)
    pointers = bind("zwlr_virtual_pointer_manager_v1", 1)
    keyboards = bind("zwp_virtual_keyboard_manager_v1", 1)
    pointer = c.new_id()
    c.send(pointers, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    keyboard = c.new_id()
    c.send(keyboards, 0, struct.pack("<II", seat, keyboard))  # create_virtual_keyboard
    with tempfile.TemporaryFile() as f:
        f.write(KEYMAP)
        f.flush()
        c.send(keyboard, 0, struct.pack("<II", 1, len(KEYMAP)), fds=[f.fileno()])  # keymap, xkb_v1
        c.roundtrip(lambda *e: None)
    print("ready", flush=True)
    t = 0
    activation = None
    for line in sys.stdin:
        words = line.split()
        if words == ["token"]:
            activation = activation or bind("xdg_activation_v1", 1)
            token = c.new_id()
            c.send(activation, 1, struct.pack("<I", token))  # get_activation_token
            c.send(token, 3)  # commit
            while True:
                obj, opcode, payload = c.events()
                if obj == token and opcode == 0:  # done
                    length = struct.unpack("<I", payload[:4])[0]
                    print("token " + payload[4:4 + length - 1].decode(), flush=True)
                    break
                if obj == 1 and opcode == 0:
                    raise RuntimeError("protocol error: %r" % payload)
        elif len(words) == 2 and words[0] == "key":
            for state in (1, 0):
                t += 10
                c.send(keyboard, 1, struct.pack("<III", t, int(words[1]), state))  # key
            c.roundtrip(lambda *e: None)
            print("done", flush=True)


if __name__ == "__main__":
    main()
