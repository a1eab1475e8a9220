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
