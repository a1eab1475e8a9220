#!/usr/bin/python3
"""The everyday mode on a wlroots desktop under Wayland, for real and headless: sway without
devices, Fcitx 5 with the Tastora addon from the build tree (the user's input method stays the
German keyboard), a GTK 3 (or 4) window with a plain, a password and a PIN field talking to Fcitx through
the text-input protocol, and the program's input-method route (tastora-imf-listen). Keys are typed
by a virtual keyboard with a German keymap, by position, as a keyboard would type them.

Runs as an ordinary user inside its own session bus (sway refuses root):
  dbus-run-session -- sway_session.py BUILD_DIR OUT_DIR [--gtk4]
tests/wayland/run-sway sets that up. Prints one line per check and "N passed, N failed"."""
import glob
import os
import subprocess
import sys
import time

from session_kit import Lines, check, check_fields_and_pause, read, run, start, wait_until

BUILD, OUT = sys.argv[1], sys.argv[2]
GTK4 = "--gtk4" in sys.argv
RUNTIME = os.environ["XDG_RUNTIME_DIR"]
HOME = os.environ["HOME"]
HERE = os.path.dirname(os.path.abspath(__file__))
os.makedirs(OUT, exist_ok=True)

# evdev key codes
KEY = {
    "Tab": 15, "Ctrl": 29, "Alt": 56, "1": 2, "2": 3, "3": 4, "4": 5,
    "q": 16, "w": 17, "e": 18, "r": 19, "t": 20, "z": 21, "u": 22, "i": 23, "o": 24, "p": 25,
    "a": 30, "s": 31, "d": 32, "f": 33, "g": 34, "h": 35, "j": 36, "k": 37, "l": 38,
    "y": 44, "x": 45, "c": 46, "v": 47, "b": 48, "n": 49, "m": 50,
}

# The user's own input method: the German keyboard, nothing else.
PROFILE = """[Groups/0]
Name=Default
Default Layout=de
DefaultIM=keyboard-de

[Groups/0/Items/0]
Name=keyboard-de
Layout=

[GroupOrder]
0=Default
"""


def log(name):
    return os.path.join(OUT, name)


class Keyboard(Lines):
    def __init__(self, env):
        super().__init__([os.path.join(BUILD, "tests/wayland/tastora-virtual-keyboard"), "de"],
                         log("keyboard.log"), env=env)
        if self.wait_for(lambda l: l == "ready", 10) is None:
            raise RuntimeError("the virtual keyboard did not start: " + read(log("keyboard.log")))

    def tap(self, code):
        self.ask(f"tap {code}")

    def type(self, text):
        self.ask("tap " + " ".join(str(KEY[c]) for c in text))

    def chord(self, *names):
        for name in names:
            self.ask(f"down {KEY[name]}")
        for name in reversed(names):
            self.ask(f"up {KEY[name]}")


def wayland_socket(timeout=20):
    until = time.time() + timeout
    while time.time() < until:
        sockets = [s for s in glob.glob(os.path.join(RUNTIME, "wayland-*")) if not s.endswith(".lock")]
        if sockets:
            return os.path.basename(sockets[0])
        time.sleep(0.2)
    return None


def main():
    config = log("sway.conf")
    with open(config, "w") as out:
        out.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n")
    start(["sway", "-c", config], log("sway.log"),
          env=dict(os.environ, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman"))
    display = wayland_socket()
    if display is None:
        check("sway starts", False, read(log("sway.log"))[-2000:])
        return
    os.environ["WAYLAND_DISPLAY"] = display
    os.environ["XDG_SESSION_TYPE"] = "wayland"

    os.makedirs(os.path.join(HOME, ".config/fcitx5"), exist_ok=True)
    with open(os.path.join(HOME, ".config/fcitx5/profile"), "w") as out:
        out.write(PROFILE)
    engine_log = log("engine-hints.log")
    fcitx_env = dict(os.environ, TASTORA_ENGINE_LOG=engine_log,
                     FCITX_ADDON_DIRS="/usr/lib/x86_64-linux-gnu/fcitx5:" + os.path.join(BUILD, "fcitx5-addon"),
                     XDG_DATA_DIRS=os.path.join(BUILD, "fcitx5-data") + ":/usr/share")
    start(["fcitx5", "--verbose=default=4,key_trace=5"], log("fcitx5.log"), env=fcitx_env)
    check("Fcitx 5 loads the addon",
          wait_until(lambda: "Loaded addon tastora" in read(log("fcitx5.log")), 20),
          read(log("fcitx5.log"))[-2000:])

    app_env = dict(os.environ, GDK_BACKEND="wayland", GTK_IM_MODULE="wayland")
    app = Lines(["/usr/bin/python3", os.path.join(HERE, "fields.py")] + (["--gtk4"] if GTK4 else []),
                log("fields.log"), env=app_env)
    check("the field window opens", app.wait_for(lambda l: l.startswith("ready"), 30) is not None)
    keyboard = Keyboard(dict(os.environ))
    time.sleep(1)

    program = Lines([os.path.join(BUILD, "tests/imf/tastora-imf-listen")], log("program.log"),
                    transcript=log("program-lines.log"))
    check("the program listens", program.wait_for(lambda l: l == "ready", 15) is not None,
          read(log("program.log")))
    program.send("tip Übe heute „ä“")
    app.ask("focus pin")
    check("the addon connects", "engine connected" in program.seen or
          program.wait_for(lambda l: l == "engine connected", 15) is not None, program.seen)

    # Focus comes to the plain field: the hint goes to Fcitx's input panel.
    app.ask("focus plain")
    check("the hint is the input panel's auxiliary text",
          wait_until(lambda: "hint Tastora\n" in read(engine_log), 6), read(engine_log))
    # sway 1.7 draws no input-method popup, so the panel stays invisible here; the screen shows the
    # fields as they were at the hint.
    subprocess.run(["grim", log("screen.png")], check=False)
    check("the hint is hidden again",
          wait_until(lambda: read(engine_log).split("hint Tastora\n", 1)[-1].startswith("hint hidden"), 6),
          read(engine_log))

    check_fields_and_pause(app, keyboard, program, KEY["Tab"], "z")
    time.sleep(1.5)
    app.ask("focus plain")  # selects what is there, so the next keys replace it
    keyboard.type("welt")
    time.sleep(0.5)
    text = app.ask("text plain")
    check("typing is unchanged without the program", text == "welt", text)


run(main)
