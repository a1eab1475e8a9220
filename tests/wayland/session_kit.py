"""What the headless desktop sessions of the Wayland route's tests share: checks that print one
line each, children in their own process groups (ended together at the close), and a child whose
output lines are read as they come."""
import os
import queue
import signal
import subprocess
import sys
import threading
import time

processes = []
results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f"  ({detail})"), flush=True)


def start(command, log_path, **kwargs):
    process = subprocess.Popen(command, stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               start_new_session=True, **kwargs)
    processes.append(process)
    return process


class Lines:
    """A child whose output lines are read as they come."""

    def __init__(self, command, log_path, env=None, transcript=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(log_path, "w"), text=True, env=env,
                                        start_new_session=True)
        processes.append(self.process)
        self.lines = queue.Queue()
        self.seen = []
        # Every line as it came, for reading after a failed run.
        self.transcript = open(transcript, "w") if transcript else None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if self.transcript:
                self.transcript.write(f"{time.monotonic():.3f} {line}")
                self.transcript.flush()
            self.lines.put(line.rstrip("\n"))

    def wait_for(self, predicate, timeout=10):
        until = time.time() + timeout
        while time.time() < until:
            try:
                line = self.lines.get(timeout=max(0.05, until - time.time()))
            except queue.Empty:
                break
            self.seen.append(line)
            if predicate(line):
                return line
        return None

    def drain(self, settle=0.6):
        time.sleep(settle)
        out = []
        while not self.lines.empty():
            out.append(self.lines.get())
        self.seen += out
        return out

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def ask(self, line):
        self.drain(0)
        self.send(line)
        return self.wait_for(lambda _: True)


def read(path):
    return open(path).read() if os.path.exists(path) else ""


def wait_until(predicate, timeout):
    until = time.time() + timeout
    while time.time() < until:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def keys_in(lines):
    return [line for line in lines if line.startswith("key ")]


def codes_in(lines):
    return [line.split('"code":"')[1].split('"')[0] for line in keys_in(lines)]


def check_fields_and_pause(app, keyboard, program, tab_code, on_key_y, after_plain=None,
                           plain_counts=True):
    """The privacy cases both desktops must pass, from the plain field on: keys counted there, none
    from the password and PIN fields reached by Tab, counted in the text of several lines, none while
    paused, counted again after it; the typed text arrives unchanged in every field. Where a plain
    field cannot be told from a PIN field (plain_counts false) nothing counts in it either, and the
    pause is tried in the text of several lines. Ends the program side at the end and returns the
    field the pause was tried in."""
    program.drain()
    keyboard.type("hallo")
    lines = program.drain(1.0)
    codes = codes_in(lines)
    if plain_counts:
        check("keys in the plain field reach the program", codes == ["KeyH", "KeyA", "KeyL", "KeyL", "KeyO"], lines)
    else:
        check("no keys from the plain field (it looks like a PIN field here)", not keys_in(lines), lines)
    if after_plain:
        after_plain()
    text = app.ask("text plain")
    check("typed text arrives in the plain field", text == "hallo", text)

    for field, typed in (("password", "geheim"), ("pin", "1234")):
        name = "PIN" if field == "pin" else field
        keyboard.tap(tab_code)
        time.sleep(1)
        program.drain()
        keyboard.type(typed)
        lines = program.drain(1.0)
        check(f"no keys from the {name} field", not keys_in(lines), lines)
        text = app.ask(f"text {field}")
        check(f"typed text arrives in the {name} field", text == typed, text)

    # No toolkit hides a text of several lines: it counts on every desktop.
    app.ask("focus notes")
    time.sleep(1.2)
    program.drain()
    keyboard.type("notes")
    lines = program.drain(1.0)
    check("keys in the text of several lines reach the program",
          codes_in(lines) == ["KeyN", "KeyO", "KeyT", "KeyE", "KeyS"], lines)
    text = app.ask("text notes")
    check("typed text arrives in the text of several lines", text == "notes", text)

    counting = "plain" if plain_counts else "notes"
    app.ask(f"focus {counting}")
    time.sleep(1.2)
    program.drain()
    keyboard.chord("Ctrl", "Alt", "p")
    check("Ctrl+Alt+P pauses", program.wait_for(lambda l: l == "paused on", 3) is not None, program.seen[-5:])
    keyboard.type("x")
    lines = program.drain(1.0)
    check("nothing counts while paused", not keys_in(lines), lines)
    keyboard.chord("Ctrl", "Alt", "p")
    check("Ctrl+Alt+P resumes", program.wait_for(lambda l: l == "paused off", 3) is not None, program.seen[-5:])
    time.sleep(0.3)
    keyboard.type(on_key_y)
    lines = program.drain(1.0)
    check("keys count again after the pause (by position: KeyY)",
          any('"code":"KeyY"' in line for line in keys_in(lines)), lines)

    program.process.stdin.close()
    program.process.wait(timeout=10)
    return counting


def run(main):
    """Runs the session, ends every child it started and exits with the checks' verdict."""
    try:
        main()
    except Exception as error:  # a broken session is a failed check, not a hanging one
        check("the session runs", False, repr(error))
    finally:
        for process in reversed(processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        time.sleep(1)
        for process in processes:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed", flush=True)
    sys.exit(0 if results and all(results) else 1)
