"""What the Python X tests share besides the server: counting checks, waiting for a condition, the
saver started with settings of its own, its child processes, and xdotool.

Import it with the folder on the path, as xvfb.py says; the script returns finish() last.
"""
import os
import shutil
import subprocess
import tempfile
import time

failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok or detail == "" else f" ({detail})"), flush=True)
    failures += not ok


def fail(what):
    check(what, False)


def finish():
    """The closing line; the exit status."""
    print("all passed" if failures == 0 else f"{failures} failed")
    return 1 if failures else 0


def missing(*programs):
    """Whether one of `programs` is not on the PATH; the first such is named in a skip line."""
    for program in programs:
        if shutil.which(program) is None:
            print(f"skipped: {program} is missing")
            return True
    return False


def wait(done, limit, step=0.01):
    """Whether done() came true within `limit` seconds, asked every `step`."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(step)
    return done()


def stop(process, grace=10):
    """Ends `process` if it still runs: SIGTERM, then SIGKILL after `grace` seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def child_running(pid, word):
    """The first child of `pid` with `word` in its command line, or None."""
    for c in children(pid):
        try:
            with open(f"/proc/{c}/cmdline", "rb") as f:
                if word.encode() in f.read():
                    return c
        except OSError:
            pass
    return None


def xdotool(server, *args):
    subprocess.run(["xdotool", *args], env=server.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=20)


class Saver:
    """klvr on `server` with a settings folder of its own (XDG_CONFIG_HOME): `settings` as its KLVR.INI,
    none when None. `args` follow the program, `wrapper` comes before it, `env` is added to the
    server's environment. Its error output is kept in a file; end() stops it and gives that text."""

    def __init__(self, klvr, server, settings=None, args=(), env=None, wrapper=()):
        self.folder = tempfile.mkdtemp(prefix="klvr-x-")
        os.makedirs(os.path.join(self.folder, "klvr"))
        if settings is not None:
            with open(os.path.join(self.folder, "klvr", "KLVR.INI"), "w") as f:
                f.write(settings)
        self.stderr = open(os.path.join(self.folder, "stderr"), "w+")
        self.process = subprocess.Popen([*wrapper, klvr, *args],
                                        env=server.env(XDG_CONFIG_HOME=self.folder, **(env or {})),
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)

    def running(self):
        return self.process.poll() is None

    def errors(self):
        """What it wrote on its error output so far."""
        self.stderr.flush()
        with open(self.stderr.name) as f:
            return f.read()

    def end(self):
        """Stops it (once), removes its folder; what it wrote on its error output."""
        if self.stderr.closed:
            return ""
        stop(self.process, 5)
        text = self.errors()
        self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        return text
