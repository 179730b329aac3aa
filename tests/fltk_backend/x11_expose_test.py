#!/usr/bin/env python3
"""A picture that is always whole, under Xvfb: the saver's first present covers all of its window
(a daemon's white window shows no white), and a window mapped over the saver and unmapped again
leaves no trace: the screenshot after it is the saver's own frame from before, pixel for pixel. Full
screen, in a daemon's window (XSCREENSAVER_WINDOW) and in one named by --window-id. The object stands
still and there are no sparkles, so the frame does not change by itself. And a saver whose window is
never shown (another client keeps the Composite overlay window mapped over it) waits for that only a
while: then a key ends it. Exit 77 (skipped) without Xvfb or ImageMagick's import.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_checks import Saver, wait  # noqa: E402
from xvfb import DaemonSaver, PlainWindow, Xvfb, screenshot, wait_for_picture  # noqa: E402

WIDTH, HEIGHT = 800, 600  # scale 1: the virtual screen is the display
WHITE = b"\xff\xff\xff"
SETTINGS = "[ScreenSaver.Kelvaroon]\nObjects=1 0\nAttitude=0 0 0 0\nMovement=0 0 0\nSize=10\n"


def box(display, x, y, w, h):
    """A plain white window of our own at x, y, w, h, to map and unmap over the saver."""
    return PlainWindow(display, 0xFFFFFF, (x, y, w, h), mapped=False)


def lit(rgb):
    return sum(1 for i in range(0, len(rgb), 3 * 97) if rgb[i:i + 3] != b"\0\0\0")


def whites(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == WHITE)


def differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def run_case(klvr, how):
    with Xvfb(f"{WIDTH}x{HEIGHT}") as xvfb:
        if not xvfb.display:
            return [f"{how}: Xvfb did not start"]
        display = xvfb.display
        saver = DaemonSaver(how, klvr, xvfb, SETTINGS)
        middle = corner = None
        faults = []
        try:
            if wait_for_picture(saver, display, lambda rgb: lit(rgb) > 20 and whites(rgb) == 0, 50) is None:
                return [f"{how}: the saver ended: {saver.errors()}"]
            time.sleep(0.5)
            frame = screenshot(display)[2]
            if len(frame) != WIDTH * HEIGHT * 3:
                return [f"{how}: no screenshot"]
            if whites(frame):
                faults.append(f"{how}: {whites(frame)} pixels still show the window's white background")
            if lit(frame) < 20:
                faults.append(f"{how}: no object drawn")
            # Over the middle (the object) and a corner (black), one after the other.
            middle = box(display, WIDTH // 2 - 150, HEIGHT // 2 - 100, 300, 200)
            corner = box(display, 0, 0, 120, 90)
            for b in (middle, corner, middle):
                b.map()
                time.sleep(0.3)
                b.unmap()
                time.sleep(0.4)
                after = screenshot(display)[2]
                if n := differing(frame, after):
                    faults.append(f"{how}: {n} pixels differ from the saver's frame after a window went")
                    break
            if not saver.running():
                faults.append(f"{how}: the saver ended while the windows came and went")
            print(f"{how}: {'FAIL' if faults else 'ok'}", flush=True)
            return faults
        finally:
            for b in (middle, corner):
                if b:
                    b.close()
            saver.end()


class OverlayHolder:
    """Another client that maps the Composite overlay window (as a compositor does) and stays; None
    when the server or the library has no Composite."""

    def __new__(cls, display):
        try:
            x11 = ctypes.CDLL("libX11.so.6")
            composite = ctypes.CDLL("libXcomposite.so.1")
        except OSError:
            return None
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        composite.XCompositeQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                       ctypes.POINTER(ctypes.c_int)]
        composite.XCompositeGetOverlayWindow.restype = ctypes.c_ulong
        composite.XCompositeGetOverlayWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        d = x11.XOpenDisplay(display.encode())
        event, error = ctypes.c_int(), ctypes.c_int()
        if not d or not composite.XCompositeQueryExtension(d, ctypes.byref(event), ctypes.byref(error)):
            return None
        self = super().__new__(cls)
        self.x11, self.d = x11, d
        composite.XCompositeGetOverlayWindow(d, x11.XDefaultRootWindow(d))
        x11.XSync(d, 0)
        return self

    def close(self):
        self.x11.XCloseDisplay(self.d)


def overlay_held(klvr):
    """The saver under an overlay window another client keeps mapped: it never gets its expose, and a
    key still ends it once the wait for it is over."""
    if shutil.which("xdotool") is None:
        print("overlay held: skipped (no xdotool)")
        return []
    with Xvfb(f"{WIDTH}x{HEIGHT}") as xvfb:
        if not xvfb.display:
            return ["overlay held: Xvfb did not start"]
        holder = OverlayHolder(xvfb.display)
        if holder is None:
            print("overlay held: skipped (no Composite)")
            return []
        saver = Saver(klvr, xvfb, SETTINGS)
        try:
            time.sleep(2.5)  # started, and past its wait for the expose
            if not saver.running():
                return [f"overlay held: the saver ended by itself: {saver.errors()}"]
            started = time.monotonic()
            subprocess.run(["xdotool", "key", "a"], env=xvfb.env(), timeout=20)
            if not wait(lambda: not saver.running(), 5):
                return ["overlay held: a key did not end the saver"]
            print(f"overlay held: ok (ended {time.monotonic() - started:.2f} s after a key)", flush=True)
            return []
        finally:
            saver.end()
            holder.close()


def window_gone(klvr, how):
    """The daemon destroys the window it gave: the saver ends, quietly, with status 0 (before, it
    stayed, waiting for the window to be mapped again)."""
    with Xvfb(f"{WIDTH}x{HEIGHT}") as xvfb:
        if not xvfb.display:
            return [f"{how}, its window destroyed: Xvfb did not start"]
        saver = DaemonSaver(how, klvr, xvfb, SETTINGS)
        try:
            if not wait_for_picture(saver, xvfb.display, lambda rgb: lit(rgb) > 20, 50):
                return [f"{how}, its window destroyed: no picture first ({saver.errors()})"]
            saver.window.close()
            saver.window = None
            if not wait(lambda: not saver.running(), 5):
                return [f"{how}, its window destroyed: the saver still runs"]
            status, errors = saver.process.returncode, saver.errors()
            print(f"{how}, its window destroyed: {'ok' if status == 0 and not errors else 'FAIL'}")
            return [] if status == 0 and not errors else [f"{how}, its window destroyed: status {status}, {errors!r}"]
        finally:
            saver.end()


def inner_unmapped(klvr, how):
    """Another client unmaps the window of ours inside the daemon's: it is mapped again and the
    picture is whole again, as the saver's own frame."""
    if shutil.which("xdotool") is None or shutil.which("xwininfo") is None:
        print(f"{how}, our window unmapped: skipped (no xdotool or xwininfo)")
        return []
    with Xvfb(f"{WIDTH}x{HEIGHT}") as xvfb:
        if not xvfb.display:
            return [f"{how}, our window unmapped: Xvfb did not start"]
        saver = DaemonSaver(how, klvr, xvfb, SETTINGS)
        try:
            if not wait_for_picture(saver, xvfb.display, lambda rgb: lit(rgb) > 20 and whites(rgb) == 0, 50):
                return [f"{how}, our window unmapped: no whole picture first ({saver.errors()})"]
            time.sleep(0.5)
            frame = screenshot(xvfb.display)[2]
            env = dict(os.environ, DISPLAY=xvfb.display)
            tree = subprocess.run(["xwininfo", "-children", "-id", hex(saver.window.id)], env=env,
                                  capture_output=True, text=True).stdout
            children = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
            if len(children) != 1:
                return [f"{how}, our window unmapped: {len(children)} windows inside the daemon's, not 1"]
            subprocess.run(["xdotool", "windowunmap", children[0]], env=env, check=False)
            time.sleep(0.6)
            n = differing(frame, screenshot(xvfb.display)[2])
            print(f"{how}, our window unmapped: {'ok' if n == 0 and saver.running() else 'FAIL'}")
            if not saver.running():
                return [f"{how}, our window unmapped: the saver ended: {saver.errors()}"]
            return [] if n == 0 else [f"{how}, our window unmapped: {n} pixels differ from the saver's frame"]
        finally:
            saver.end()


def main():
    klvr = sys.argv[1]
    if not all(shutil.which(t) for t in ("Xvfb", "import")):
        print("no Xvfb or import: skipped")
        return 77
    faults = []
    for how in ("full screen", "daemon window", "--window-id"):
        faults += run_case(klvr, how)
    faults += overlay_held(klvr)
    for how in ("daemon window", "--window-id"):
        faults += window_gone(klvr, how)
    faults += inner_unmapped(klvr, "--window-id")
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
