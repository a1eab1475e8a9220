#!/usr/bin/python3
"""The everyday mode on GNOME under Wayland, for real and headless: gnome-shell with a virtual
monitor, IBus with the Tastora engine from the build tree, a GTK 3 (or 4) window with a plain, a
password and a PIN field and a text of several lines, and the program's input-method route
(tastora-imf-listen). Keys are typed through mutter's remote-desktop interface, as a keyboard would
type them. GTK 4's single-line fields do not count here: mutter passes a PIN field on as a plain
one, and GTK 4 tells the accessibility bus of no hidden entry. The program's standard error
(program.log) has a line for each field it read: what the accessibility bus and IBus said of it.

Runs as an ordinary user inside its own session bus (gnome-shell refuses root):
  dbus-run-session -- gnome_session.py BUILD_DIR OUT_DIR [--gtk4]
tests/wayland/run-gnome sets that up. Prints one line per check and "N passed, N failed"."""
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib

from session_kit import Lines, check, check_fields_and_pause, read, run, start, wait_until

BUILD, OUT = sys.argv[1], sys.argv[2]
GTK4 = "--gtk4" in sys.argv
HERE = os.path.dirname(os.path.abspath(__file__))
RUNTIME = os.environ["XDG_RUNTIME_DIR"]
os.makedirs(OUT, exist_ok=True)

# evdev key codes
KEY = {c: k for k, c in {
    1: "Esc", 15: "Tab", 29: "Ctrl", 56: "Alt", 42: "Shift",
    2: "1", 3: "2", 4: "3", 5: "4",
    16: "q", 17: "w", 18: "e", 19: "r", 20: "t", 21: "y", 22: "u", 23: "i", 24: "o", 25: "p",
    30: "a", 31: "s", 32: "d", 33: "f", 34: "g", 35: "h", 36: "j", 37: "k", 38: "l",
    44: "z", 45: "x", 46: "c", 47: "v", 48: "b", 49: "n", 50: "m",
}.items()}



def log(name):
    return os.path.join(OUT, name)


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def wait_name(bus, name, timeout=60):
    until = time.time() + timeout
    while time.time() < until:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", (name,)), None, 0, -1, None)
        if reply.unpack()[0]:
            return True
        time.sleep(0.3)
    return False


class Keyboard:
    """Mutter's remote-desktop session: evdev key codes, as a real keyboard sends them."""

    def __init__(self, bus):
        self.bus = bus
        reply = bus.call_sync("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                              "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
                              GLib.VariantType("(o)"), 0, -1, None)
        self.path = reply.unpack()[0]
        self.call("Start", None)
        # The first key of a session can be lost.
        self.tap(KEY["Shift"])

    def call(self, method, args):
        self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", self.path,
                           "org.gnome.Mutter.RemoteDesktop.Session", method, args, None, 0, -1, None)

    def key(self, code, pressed):
        self.call("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))
        time.sleep(0.04)

    def tap(self, code):
        self.key(code, True)
        self.key(code, False)

    def type(self, text):
        for char in text:
            self.tap(KEY[char])

    def chord(self, *names):
        for name in names:
            self.key(KEY[name], True)
        for name in reversed(names):
            self.key(KEY[name], False)


def screenshot(bus, path):
    # gnome-shell lets only a few names take screenshots; this one is on its list.
    Gio.bus_own_name_on_connection(bus, "org.gnome.Screenshot", 0, None, None)
    time.sleep(0.3)
    reply = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                          "org.gnome.Shell.Screenshot", "Screenshot",
                          GLib.Variant("(bbs)", (False, False, path)), None, 0, 10000, None)
    return reply.unpack()[0]


def main():
    system_bus = os.path.join(RUNTIME, "system-bus")
    # gnome-shell aborts without a system bus; an empty one of our own is enough.
    start(["dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
           f"--address=unix:path={system_bus}", "--nofork"], log("system-bus.log"))
    engine_log = os.path.join(OUT, "engine-hints.log")
    os.environ.update({
        "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={system_bus}",
        "IBUS_ADDRESS_FILE": os.path.join(RUNTIME, "ibus-address"),
        # The system folder first: IBus needs its own configuration component from there.
        "IBUS_COMPONENT_PATH": "/usr/share/ibus/component:" + os.path.join(BUILD, "ibus-component"),
        "TASTORA_ENGINE_LOG": engine_log,
        "XDG_SESSION_TYPE": "wayland",
    })
    time.sleep(0.5)
    subprocess.run(["dbus-update-activation-environment", "DBUS_SYSTEM_BUS_ADDRESS",
                    "IBUS_ADDRESS_FILE", "IBUS_COMPONENT_PATH", "TASTORA_ENGINE_LOG",
                    "XDG_RUNTIME_DIR"], check=True)
    subprocess.run(["gsettings", "set", "org.gnome.desktop.input-sources", "sources",
                    "[('ibus', 'tastora-de')]"], check=True)
    # On a loaded machine a release can come late enough for the client's own key repeat.
    subprocess.run(["gsettings", "set", "org.gnome.desktop.peripherals.keyboard", "repeat", "false"],
                   check=True)
    # IBus before the shell, with a fresh registry: a cached one hides a new component.
    start(["ibus-daemon", "--cache=refresh", "--panel=disable", "--verbose"], log("ibus.log"))
    time.sleep(1)
    start(["gnome-shell", "--wayland", "--headless", "--no-x11", "--virtual-monitor", "1280x800",
           "--wayland-display=wayland-tastora"], log("gnome-shell.log"))
    bus = session_bus()
    if not (wait_name(bus, "org.gnome.Mutter.RemoteDesktop") and wait_name(bus, "org.gnome.Shell.Screenshot")):
        check("gnome-shell starts", False, "see gnome-shell.log")
        return
    time.sleep(2)
    keyboard = Keyboard(bus)
    keyboard.tap(KEY["Esc"])  # GNOME starts in the overview
    time.sleep(1)

    app_env = dict(os.environ, WAYLAND_DISPLAY="wayland-tastora", GDK_BACKEND="wayland")
    app = Lines(["/usr/bin/python3", os.path.join(HERE, "fields.py")] + (["--gtk4"] if GTK4 else []),
                log("fields.log"), env=app_env)
    check("the field window opens", app.wait_for(lambda l: l.startswith("ready"), 30) is not None)
    time.sleep(1.5)

    program = Lines([os.path.join(BUILD, "tests/imf/tastora-imf-listen")], log("program.log"),
                    transcript=log("program-lines.log"))
    check("the program listens", program.wait_for(lambda l: l == "ready", 15) is not None,
          read(log("program.log")))
    # The tip has no answer; the engine may have connected already.
    program.send("tip Übe heute „ä“")
    app.ask("focus pin")
    time.sleep(0.5)
    check("the engine connects", "engine connected" in program.seen or
          program.wait_for(lambda l: l == "engine connected", 15) is not None, program.seen)

    # Focus comes to a field that counts (under GTK 4 the text of several lines): the hint shows
    # under the caret.
    app.ask("focus notes" if GTK4 else "focus plain")
    check("the hint is the engine's auxiliary text",
          wait_until(lambda: "hint Tastora\n" in read(engine_log), 6), read(engine_log))
    time.sleep(0.5)  # the shell draws it
    check("screenshot taken", screenshot(bus, os.path.join(OUT, "hint.png")))
    # Shown for 3.2 s, then hidden by the program.
    check("the hint is hidden again",
          wait_until(lambda: read(engine_log).split("hint Tastora\n", 1)[-1].startswith("hint hidden"), 6),
          read(engine_log))

    if GTK4:
        # The privacy cases start in the plain field.
        app.ask("focus plain")
        time.sleep(1.2)
    paused_in = check_fields_and_pause(
        app, keyboard, program, KEY["Tab"], "y", plain_counts=not GTK4,
        after_plain=lambda: screenshot(bus, os.path.join(OUT, "typed.png")))
    time.sleep(1.5)
    keyboard.type("welt")
    time.sleep(0.5)
    # Focusing the plain field selected "hallo", so "x" replaced it (the text of several lines keeps
    # what it had); the German layout of the engine made the key labelled Y on a US board type "z".
    text = app.ask(f"text {paused_in}")
    expected = ("notes" if paused_in == "notes" else "") + "xzwelt"
    check("typing is unchanged without the program", text == expected, text)


run(main)
