#!/usr/bin/python3
"""The everyday mode on a wlroots desktop under Wayland, for real and headless: sway without
devices, Fcitx 5 with the Tastora addon from the build tree (the user's input method stays the
German keyboard), a GTK 3 (or 4) window with a plain, a password and a PIN field and a text of
several lines talking to Fcitx through the text-input protocol, and the program's input-method
route (tastora-imf-listen). Keys are typed by a virtual keyboard with a German keymap, by position,
as a keyboard would type them. sway 1.7 draws no input-method panel, so the program draws the hint
itself as a bubble on the layer shell, placed by sway's window geometry and the caret from the
accessibility bus (by the field's rectangle where GTK 4 tells no caret); screenshots show it. The
program's standard error (program.log) has a line for each field it read: what the accessibility
bus and Fcitx said of it.

Runs as an ordinary user inside its own session bus (sway refuses root):
  dbus-run-session -- sway_session.py BUILD_DIR OUT_DIR [--gtk4]
tests/wayland/run-sway sets that up. Prints one line per check and "N passed, N failed"."""
import glob
import json
import os
import re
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

SCREEN = (1280, 800)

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

    def click(self, x, y):
        self.ask(f"click {x} {y} {SCREEN[0]} {SCREEN[1]}")

    def chord(self, *names):
        for name in names:
            self.ask(f"down {KEY[name]}")
        for name in reversed(names):
            self.ask(f"up {KEY[name]}")


def screen(path=None):
    """The screen's pixels as rows of (r, g, b) bytes, from grim's PPM; also saved as a PNG."""
    if path:
        subprocess.run(["grim", path], check=False)
    data = subprocess.run(["grim", "-t", "ppm", "-"], capture_output=True, check=False).stdout
    fields = data.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b"P6":
        return None
    width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
    return width, height, pixels


# The bubble's amber dot (#fbbf24) while the bubble is (nearly) fully shown: red above 200, green
# between 150 and 215, blue below 90. Nothing else on this screen has that colour.
AMBER = re.compile(rb"(?=[\xc9-\xff][\x97-\xd6][\x00-\x59])")


def dot_pixels(shot):
    """The places of the bubble's amber dot, in screen pixels."""
    width, _, pixels = shot
    return [(m.start() // 3 % width, m.start() // 3 // width)
            for m in AMBER.finditer(pixels) if m.start() % 3 == 0]


def wait_for_dots(timeout=6):
    since = time.time()
    while time.time() - since < timeout:
        shot = screen()
        dots = dot_pixels(shot) if shot else []
        if dots:
            return dots
    return []


def focused_window_origin():
    """Where sway shows the focused window's contents: node rect plus window_rect."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True,
                                     check=False).stdout or "{}")
    stack = [tree]
    while stack:
        node = stack.pop()
        if node.get("focused"):
            return node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"]
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return None


def bubble_shown():
    """Waits for the hint's bubble and saves the screen with it: the middle of its dot, the dot's
    pixels and when it was seen; None when it did not show."""
    dots = wait_for_dots()
    shown_at = time.time()
    screen(log("bubble.png"))
    check("the hint shows as a bubble", bool(dots), "no amber dot on the screen within 6 s")
    if not dots:
        return None
    return sum(p[0] for p in dots) / len(dots), sum(p[1] for p in dots) / len(dots), dots, shown_at


def check_bubble(app, keyboard, engine_log):
    """The hint as the program's bubble: shown beside the text cursor of the plain field, on the
    cursor's line, alone on the screen, gone again after its time; nothing to the input panel."""
    caret = app.ask("caret plain")
    origin = focused_window_origin()
    check("GTK and sway tell where the cursor is", caret not in (None, "error") and origin is not None,
          f"{caret} {origin}")
    if caret in (None, "error") or origin is None:
        return
    x, y, height = (int(v) for v in caret.split())
    cursor_x, cursor_top = origin[0] + x, origin[1] + y
    cursor_middle = cursor_top + height / 2

    shown = bubble_shown()
    if not shown:
        return
    dot_x, dot_y, dots, shown_at = shown
    # The pill starts 28 pixels right of the cursor (and 2 in); its dot is the first thing in it.
    check("the bubble sits beside the text cursor, on its line",
          cursor_x + 28 < dot_x < cursor_x + 28 + 24 and abs(dot_y - cursor_middle) <= 4,
          f"dot at ({dot_x:.0f}, {dot_y:.0f}), cursor at ({cursor_x}, {cursor_top}) height {height}")
    check("one bubble, nothing of it elsewhere",
          max(p[0] for p in dots) - min(p[0] for p in dots) < 10 and
          max(p[1] for p in dots) - min(p[1] for p in dots) < 10, dots[:5] + dots[-5:])

    gone = False
    while time.time() - shown_at < 6 and not gone:
        shot = screen()
        gone = shot is not None and not dot_pixels(shot)
    stayed = time.time() - shown_at
    check("the bubble goes again after its time (about 3 s)", gone and stayed > 2, f"{stayed:.1f} s")
    check("the input panel gets no second hint", "hint " not in read(engine_log), read(engine_log))

    # The next field focused gets the next hint (the tip); a click on it lands in the field below.
    app.ask("focus pin")
    time.sleep(0.5)
    before = app.ask("clicks plain")
    app.ask("focus plain")
    dots = wait_for_dots()
    screen(log("bubble-tip.png"))
    check("the next hint shows as a bubble too", bool(dots), "no amber dot within 6 s")
    if not dots:
        return
    # On the pill's text, right of its dot.
    x = round(sum(p[0] for p in dots) / len(dots)) + 30
    y = round(sum(p[1] for p in dots) / len(dots))
    keyboard.click(x, y)
    time.sleep(0.3)
    after = app.ask("clicks plain")
    check("a click on the bubble goes to the field below it",
          before.isdigit() and after == str(int(before) + 1), f"{before} -> {after}")


def check_bubble_by_field(app):
    """GTK 4.8 tells the accessibility bus no caret in an entry: the hint as the program's bubble is
    placed by the field's rectangle instead, below its right end, as where no caret is known."""
    bounds = app.ask("bounds plain")
    origin = focused_window_origin()
    check("GTK and sway tell where the field is", bounds not in (None, "error") and origin is not None,
          f"{bounds} {origin}")
    if bounds in (None, "error") or origin is None:
        return
    x, y, width, height = (int(v) for v in bounds.split())
    left, right, bottom = origin[0] + x, origin[0] + x + width, origin[1] + y + height
    shown = bubble_shown()
    if not shown:
        return
    dot_x, dot_y, _, _ = shown
    # The bubble is 30 pixels high and 4 below the field; its dot sits near its left end.
    check("the bubble sits below the field's right end",
          (left + right) / 2 < dot_x < right and bottom < dot_y < bottom + 34,
          f"dot at ({dot_x:.0f}, {dot_y:.0f}), field from {left} to {right}, bottom {bottom}")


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
        out.write(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\nxwayland disable\n")
    start(["sway", "-c", config], log("sway.log"),
          env=dict(os.environ, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman"))
    display = wayland_socket()
    if display is None:
        check("sway starts", False, read(log("sway.log"))[-2000:])
        return
    os.environ["WAYLAND_DISPLAY"] = display
    os.environ["XDG_SESSION_TYPE"] = "wayland"
    # What sway gives the programs it starts, for the program and swaymsg here.
    sockets = glob.glob(os.path.join(RUNTIME, "sway-ipc.*.sock"))
    check("sway's IPC socket is there", bool(sockets), os.listdir(RUNTIME))
    if sockets:
        os.environ["SWAYSOCK"] = sockets[0]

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
    program.send("hints every")
    app.ask("focus pin")
    check("the addon connects", "engine connected" in program.seen or
          program.wait_for(lambda l: l == "engine connected", 15) is not None, program.seen)

    # Focus comes to the plain field: the hint shows beside its text cursor.
    app.ask("focus plain")
    if GTK4:
        check_bubble_by_field(app)
    else:
        check_bubble(app, keyboard, engine_log)

    check_fields_and_pause(app, keyboard, program, KEY["Tab"], "z")
    time.sleep(1.5)
    app.ask("focus plain")  # selects what is there, so the next keys replace it
    keyboard.type("welt")
    time.sleep(0.5)
    text = app.ask("text plain")
    check("typing is unchanged without the program", text == "welt", text)


run(main)
