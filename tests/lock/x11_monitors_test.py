#!/usr/bin/env python3
"""The protected saver on a screen of several monitors, under Xorg's dummy driver.

usage: x11_monitors_test.py KLVR

Two monitors of different sizes (a strip of the screen on neither): one drawing window on each,
exactly its monitor; an object lit on each, nothing lit where no monitor shows; the password prompt
centred on the monitor the pointer is on; monitors changed while it runs (three now) covered again.
Then the saver unguarded on the same screen: a drawing on each monitor as well, a move within the
slack leaves it running, a longer one ends it, and so does a key.
Exit status 77 (skipped) without the dummy server, xdotool or python3-xlib.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib_modules import X, xdisplay, xerror  # noqa: E402
import xorg_dummy

W, H = 800, 400
TWO = [("L", 0, 0, 500, 400), ("R", 500, 0, 300, 300)]  # 500..800 x 300..400 on neither
THREE = [("L", 0, 0, 500, 400), ("T", 500, 0, 300, 200), ("B", 500, 200, 200, 200)]  # 700..800 x 200..400
SETTINGS = "[ScreenSaver.Kelvaroon]\nObjects=1 0\nUsePW=1\nLegacyMask=1\nSight=0\n"
UNGUARDED = "[ScreenSaver.Kelvaroon]\nObjects=1 0\nUsePW=0\n"

failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else f" ({detail})"), flush=True)
    failures += not ok


def wait(done, limit=5.0, step=0.05):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(step)
    return done()


class Look:
    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.d.set_error_handler(lambda *_: None)
        self.root = self.d.screen().root
        self.overlay = self.root.composite_get_overlay_window().overlay_window

    def lit(self):
        """Is each pixel of the screen not black, row by row."""
        data = self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF).data
        return [bool(v & 0xFFFFFF) for v in array.array("I", data[:W * H * 4])]

    def find(self, name):
        for top in (self.overlay, self.root):
            stack = [top]
            while stack:
                w = stack.pop()
                try:
                    if w.get_wm_name() == name:
                        return w
                    stack.extend(w.query_tree().children)
                except xerror.XError:
                    continue
        return None

    def placed(self, w):
        """(x, y, w, h) of a window on the screen."""
        g = w.get_geometry()
        at = w.translate_coords(self.root, 0, 0)
        return (-at.x, -at.y, g.width, g.height)

    def drawings(self):
        """Where the cover's drawing windows are: its children with no name (the prompt has one)."""
        cover = self.find("klvr-lock")
        if cover is None:
            return []
        found = []
        try:
            for w in cover.query_tree().children:
                if w.get_wm_name() is None and w.get_attributes().map_state == X.IsViewable:
                    found.append(self.placed(w))
        except xerror.XError:
            return []
        return sorted(found)


def lit_in(lit, area):
    x, y, w, h = area
    return sum(sum(lit[row * W + x:row * W + x + w]) for row in range(y, y + h))


def outside(lit, monitors):
    inside = [False] * (W * H)
    for x, y, w, h in monitors:
        for row in range(y, y + h):
            inside[row * W + x:row * W + x + w] = [True] * w
    return sum(1 for on, covered in zip(lit, inside) if on and not covered)


def covered(look, monitors, what):
    want = sorted(m[1:] for m in monitors)
    placed = wait(lambda: look.drawings() == want, 6)
    check(f"{what}: one drawing window on each monitor, exactly its monitor", placed, f"{look.drawings()} for {want}")
    areas = [m[1:] for m in monitors]
    lit = []
    shown = wait(lambda: all(lit_in(lit := look.lit(), a) > 200 for a in areas), 6)
    check(f"{what}: an object drawn on each monitor", shown, [lit_in(lit, a) for a in areas])
    stray = max(outside(look.lit(), areas) for _ in range(5))
    check(f"{what}: nothing drawn where no monitor shows", stray == 0, f"{stray} pixels")


def prompt_on(look, server, monitor, pointer):
    x, y = pointer
    moves = [0]

    def asked():
        # A move while the last prompt is still going asks nothing: moved again until one shows.
        box = look.find("Enter Password")
        if box is not None and look.placed(box)[2] > 1:
            return True
        moves[0] += 1
        step = 20 * (moves[0] % 2)
        subprocess.run(["xdotool", "mousemove", str(x + step), str(y + step)], env=server.env(), timeout=20)
        return False

    wait(asked, 10, 0.3)
    box = look.find("Enter Password")
    where = look.placed(box) if box else None
    mx, my, mw, mh = monitor[1:]
    inside = where is not None and where[0] >= mx and where[1] >= my and where[0] + where[2] <= mx + mw \
        and where[1] + where[3] <= my + mh
    centred = inside and abs(where[0] * 2 + where[2] - (mx * 2 + mw)) <= 2
    check(f"the prompt centred on {monitor[0]}, where the pointer is", inside and centred, f"{where} on {monitor}")
    subprocess.run(["xdotool", "key", "Escape"], env=server.env(), timeout=20)
    check("the prompt goes with Esc", wait(lambda: look.find("Enter Password") is None, 5))


def start(klvr, server, settings):
    folder = tempfile.mkdtemp(prefix="klvr-monitors-")
    os.makedirs(os.path.join(folder, "klvr"))
    with open(os.path.join(folder, "klvr", "KLVR.INI"), "w") as f:
        f.write(settings)
    process = subprocess.Popen([klvr], env=server.env(XDG_CONFIG_HOME=folder), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    return folder, process


def end(folder, process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    shutil.rmtree(folder, ignore_errors=True)


def protected(klvr, server):
    folder, lock = start(klvr, server, SETTINGS)
    try:
        look = Look(server.display)
        covered(look, TWO, "two monitors")
        prompt_on(look, server, TWO[1], (640, 100))
        prompt_on(look, server, TWO[0], (100, 100))
        server.set_monitors(THREE)
        covered(look, THREE, "a monitor more while it runs")
        check("the lock still runs", lock.poll() is None)
    finally:
        end(folder, lock)


def unguarded(klvr, server):
    server.set_monitors(TWO)
    for ender in (["key", "a"], ["mousemove", "300", "200"]):
        subprocess.run(["xdotool", "mousemove", "100", "100"], env=server.env(), timeout=20)
        folder, saver = start(klvr, server, UNGUARDED)
        try:
            look = Look(server.display)
            covered(look, TWO, "unguarded, two monitors")
            subprocess.run(["xdotool", "mousemove", "102", "103"], env=server.env(), timeout=20)
            time.sleep(0.3)
            check("unguarded: a move within the slack leaves it running", saver.poll() is None)
            subprocess.run(["xdotool", *ender], env=server.env(), timeout=20)
            check(f"unguarded: ended by {ender[0]}", wait(lambda: saver.poll() is not None, 5) and saver.returncode == 0,
                  saver.poll())
            check("unguarded: the cover goes with it", wait(lambda: look.find("klvr-lock") is None, 5))
        finally:
            end(folder, saver)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    missing = xorg_dummy.available() or (None if shutil.which("xdotool") else "xdotool is missing")
    if missing:
        print("skipped: " + missing)
        return 77
    with xorg_dummy.DummyXorg(W, H) as server:
        if not server.display:
            print("skipped: Xorg with the dummy driver did not start")
            return 77
        server.set_monitors(TWO)
        if sorted(server.monitors()) != sorted(m[1:] for m in TWO):
            print(f"skipped: the dummy server did not take the monitors ({server.monitors()})")
            return 77
        protected(sys.argv[1], server)
        unguarded(sys.argv[1], server)
    print("all passed" if failures == 0 else f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
