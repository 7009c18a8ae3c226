"""A minimal GTK 3 tray program: N Gtk.StatusIcon icons; a left click on one
opens a small stay-on-top dialog with a line of text and a button, as the
program does.

    /usr/bin/python3 gtk_tray.py N"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gtk  # noqa: E402

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1

dialog = Gtk.Window(title="Peer dialog")
dialog.set_keep_above(True)
dialog.set_resizable(False)
dialog.set_default_size(224, 92)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
box.pack_start(Gtk.Label(label="A line of text"), True, True, 0)
ok = Gtk.Button(label="OK")
ok.connect("clicked", lambda *_: dialog.hide())
box.pack_start(ok, False, False, 0)
dialog.add(box)
dialog.connect("delete-event", lambda *_: dialog.hide() or True)


def activate(_icon):
    if not dialog.get_visible():
        dialog.show_all()


icons = []
for i in range(n):
    pix = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 32, 32)
    pix.fill(0xC81E1EFF + (i << 16))
    icon = Gtk.StatusIcon.new_from_pixbuf(pix)
    icon.set_tooltip_text("peer %d" % i)
    icon.connect("activate", activate)
    icons.append(icon)
Gtk.main()
