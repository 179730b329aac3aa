#!/usr/bin/env python3
"""A picture that is always whole, under Xvfb: the saver's first present covers all of its window
(a daemon's white window shows no white), and a window mapped over the saver and unmapped again
leaves no trace: the screenshot after it is the saver's own frame from before, pixel for pixel. Full
screen, in a daemon's window (XSCREENSAVER_WINDOW) and in one named by --window-id. The object stands
still and there are no sparkles, so the frame does not change by itself. Exit 77 (skipped) without
Xvfb or ImageMagick's import.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb import DaemonWindow, Xvfb, screenshot  # noqa: E402

WIDTH, HEIGHT = 800, 600  # scale 1: the virtual screen is the display
WHITE = b"\xff\xff\xff"


class Box:
    """A plain white window of our own at x, y, w, h, to map and unmap over the saver."""

    def __init__(self, display, x, y, w, h):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XRootWindow.restype = ctypes.c_ulong
        x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        for name in ("XMapRaised", "XUnmapWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        root = x11.XRootWindow(self.dpy, x11.XDefaultScreen(self.dpy))
        self.id = x11.XCreateSimpleWindow(self.dpy, root, x, y, w, h, 0, 0, 0xFFFFFF)

    def map(self):
        self.x11.XMapRaised(self.dpy, self.id)
        self.x11.XSync(self.dpy, 0)

    def unmap(self):
        self.x11.XUnmapWindow(self.dpy, self.id)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def lit(rgb):
    return sum(1 for i in range(0, len(rgb), 3 * 97) if rgb[i:i + 3] != b"\0\0\0")


def whites(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == WHITE)


def differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def run_case(name, klvr, work, how):
    xvfb = Xvfb(f"{WIDTH}x{HEIGHT}")
    display = xvfb.display
    saver = window = box = None
    faults = []
    try:
        if not display:
            return [f"{name}: Xvfb did not start"]
        env = xvfb.env(XDG_CONFIG_HOME=os.path.join(work, "config"))
        args = [klvr]
        if how != "full screen":
            window = DaemonWindow(display, background=0xFFFFFF)
            if how == "daemon window":
                env["XSCREENSAVER_WINDOW"] = hex(window.id)
                args.append("-root")
            else:
                args += ["--window-id", str(window.id)]
        saver = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        rgb = b""
        for _ in range(50):
            time.sleep(0.2)
            if saver.poll() is not None:
                return [f"{name}: the saver ended: {saver.stderr.read().decode()}"]
            rgb = screenshot(display)[2]
            if lit(rgb) > 20 and whites(rgb) == 0:
                break
        time.sleep(0.5)
        frame = screenshot(display)[2]
        if len(frame) != WIDTH * HEIGHT * 3:
            return [f"{name}: no screenshot"]
        if whites(frame):
            faults.append(f"{name}: {whites(frame)} pixels still show the window's white background")
        if lit(frame) < 20:
            faults.append(f"{name}: no object drawn")
        # Over the middle (the object) and a corner (black), one after the other.
        box = Box(display, WIDTH // 2 - 150, HEIGHT // 2 - 100, 300, 200)
        corner = Box(display, 0, 0, 120, 90)
        for b in (box, corner, box):
            b.map()
            time.sleep(0.3)
            b.unmap()
            time.sleep(0.4)
            after = screenshot(display)[2]
            if n := differing(frame, after):
                faults.append(f"{name}: {n} pixels differ from the saver's frame after a window went")
                break
        corner.close()
        if saver.poll() is not None:
            faults.append(f"{name}: the saver ended while the windows came and went")
        print(f"{name}: {'FAIL' if faults else 'ok'}", flush=True)
        return faults
    finally:
        if box:
            box.close()
        if saver and saver.poll() is None:
            saver.kill()
            saver.wait()
        if window:
            window.close()
        xvfb.stop()


def main():
    klvr = sys.argv[1]
    if not all(shutil.which(t) for t in ("Xvfb", "import")):
        print("no Xvfb or import: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="klvr-expose-")
    os.makedirs(os.path.join(work, "config", "klvr"))
    with open(os.path.join(work, "config", "klvr", "KLVR.INI"), "w") as f:
        f.write("[ScreenSaver.Kelvaroon]\nObjects=1 0\nAttitude=0 0 0 0\nMovement=0 0 0\nSize=10\n")
    try:
        faults = []
        for how in ("full screen", "daemon window", "--window-id"):
            faults += run_case(how, klvr, work, how)
        for f in faults:
            print("FAIL:", f)
        return 1 if faults else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
