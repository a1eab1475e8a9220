#!/usr/bin/python3
"""A GTK window with the kinds of field the everyday mode must tell apart on Wayland: a plain field,
a password field, a PIN field (masked, as PIN fields are) and a text of several lines ("notes").
Driven over standard input, one command a line, each answered with one line:

  focus NAME   gives the field the keyboard focus (plain, password, pin, notes)  -> ok
  text NAME    the field's text                                             -> the text
  caret NAME   where GTK draws the field's text cursor, in the window       -> X Y HEIGHT
               (GTK 3 only; "error" with GTK 4)
  clicks NAME  how many mouse presses the field got (GTK 3 only)            -> N
  bounds NAME  the field's rectangle in the window                         -> X Y WIDTH HEIGHT
  quit

It prints "ready PID" once its window is on the screen. --gtk4 builds it with GTK 4."""
import os
import sys

import gi

GTK4 = "--gtk4" in sys.argv
gi.require_version("Gtk", "4.0" if GTK4 else "3.0")
from gi.repository import GLib, Gtk, Pango  # noqa: E402

fields = {}
clicks = {}


def entry(purpose, masked):
    widget = Gtk.Entry()
    widget.set_input_purpose(purpose)
    widget.set_visibility(not masked)
    widget.set_hexpand(True)
    return widget


def on_line(channel, condition):
    line = sys.stdin.readline()
    if not line:
        quit_app()
        return False
    command, _, name = line.strip().partition(" ")
    widget = fields.get(name)
    if command == "quit":
        quit_app()
        return False
    if command == "focus" and widget:
        window.present()
        widget.grab_focus()
        print("ok", flush=True)
    elif command == "text" and isinstance(widget, Gtk.TextView):
        buffer = widget.get_buffer()
        print(buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), False), flush=True)
    elif command == "text" and widget:
        print(widget.get_text() if not GTK4 else widget.get_buffer().get_text(), flush=True)
    elif command == "caret" and widget and not GTK4:
        # GTK's own word on where the cursor is drawn, to check a placement against.
        layout_x, layout_y = widget.get_layout_offsets()
        index = widget.text_index_to_layout_index(len(widget.get_text()[: widget.get_position()].encode()))
        strong, _ = widget.get_layout().get_cursor_pos(index)
        x, y = widget.translate_coordinates(window, layout_x + strong.x // Pango.SCALE,
                                            layout_y + strong.y // Pango.SCALE)
        print(f"{x} {y} {strong.height // Pango.SCALE}", flush=True)
    elif command == "bounds" and widget:
        if GTK4:
            _, bounds = widget.compute_bounds(window)
            x, y = bounds.get_x(), bounds.get_y()
            width, height = bounds.get_width(), bounds.get_height()
        else:
            x, y = widget.translate_coordinates(window, 0, 0)
            width, height = widget.get_allocated_width(), widget.get_allocated_height()
        print(f"{round(x)} {round(y)} {round(width)} {round(height)}", flush=True)
    elif command == "clicks" and widget and not GTK4:
        print(clicks.get(name, 0), flush=True)
    else:
        print("error", flush=True)
    return True


def quit_app():
    if GTK4:
        loop.quit()
    else:
        Gtk.main_quit()


if not GTK4:
    Gtk.init(None)
window = Gtk.Window(title="Testfelder GTK 4" if GTK4 else "Testfelder GTK 3")
window.set_default_size(620, 280)
grid = Gtk.Grid(row_spacing=8, column_spacing=8)
for margin in ("top", "bottom", "start", "end"):
    getattr(grid, "set_margin_" + margin)(16)
for row, (name, label, purpose, masked) in enumerate(
    [
        ("plain", "Normal", Gtk.InputPurpose.FREE_FORM, False),
        ("password", "Passwort", Gtk.InputPurpose.PASSWORD, True),
        ("pin", "PIN", Gtk.InputPurpose.PIN, True),
    ]
):
    fields[name] = entry(purpose, masked)
    if not GTK4:
        fields[name].connect("button-press-event",
                             lambda _w, _e, n=name: clicks.__setitem__(n, clicks.get(n, 0) + 1) or False)
    grid.attach(Gtk.Label(label=label), 0, row, 1, 1)
    grid.attach(fields[name], 1, row, 1, 1)
# Last, since Tab types into it.
fields["notes"] = Gtk.TextView()
fields["notes"].set_size_request(-1, 60)
grid.attach(Gtk.Label(label="Notizen"), 0, 3, 1, 1)
grid.attach(fields["notes"], 1, 3, 1, 1)

GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_line)


announced = False


def announce(*_):
    # GTK 3 maps the window more than once on some compositors; the test waits for one line.
    global announced
    if not announced:
        announced = True
        print(f"ready {os.getpid()}", flush=True)
    return False


if GTK4:
    window.set_child(grid)
    window.connect("close-request", lambda *_: quit_app())
    window.present()
    GLib.timeout_add(500, announce)
    loop = GLib.MainLoop()
    loop.run()
else:
    window.add(grid)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", announce)
    window.show_all()
    Gtk.main()
