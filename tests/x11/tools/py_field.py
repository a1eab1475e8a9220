#!/usr/bin/python3
"""A GTK 3 window with one text field, run by the Python interpreter: the program the X server
and the accessibility bus report is "python3", so only the window's class (WM_CLASS, here
"tastora-probe" / "Py_field.py") or the application's name on the accessibility bus
("tastora-probe") can tell it from every other Python program. Same line protocol as
gtk_fields.c: "ready PID" once shown; "focus normal" -> ok; "quit" or the end of standard input
ends it.
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname("tastora-probe")
window = Gtk.Window(title="Tastora Probe")
entry = Gtk.Entry()
window.add(entry)
window.set_default_size(300, 60)
window.move(40, 500)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line or line.strip() == "quit":
        Gtk.main_quit()
        return False
    if line.strip() == "focus normal":
        window.present()
        entry.grab_focus()
        print("ok", flush=True)
    else:
        print("error", flush=True)
    return True


def on_mapped(*_):
    print(f"ready {os.getpid()}", flush=True)


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
window.connect("map-event", on_mapped)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
