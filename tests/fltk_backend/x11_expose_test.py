#!/usr/bin/env python3
"""A picture that is always whole, under Xvfb: the saver's first present covers all of its window
(a daemon's white window shows no white), and a window mapped over the saver and unmapped again
leaves no trace: the screenshot after it is the saver's own frame from before, pixel for pixel. Full
screen, in a daemon's window (XSCREENSAVER_WINDOW) and in one named by --window-id. The object stands
still and there are no sparkles, so the frame does not change by itself. Exit 77 (skipped) without
Xvfb or ImageMagick's import.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb import DaemonSaver, PlainWindow, Xvfb, screenshot  # noqa: E402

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
            rgb = b""
            for _ in range(50):
                time.sleep(0.2)
                if not saver.running():
                    return [f"{how}: the saver ended: {saver.errors()}"]
                rgb = screenshot(display)[2]
                if lit(rgb) > 20 and whites(rgb) == 0:
                    break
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


def main():
    klvr = sys.argv[1]
    if not all(shutil.which(t) for t in ("Xvfb", "import")):
        print("no Xvfb or import: skipped")
        return 77
    faults = []
    for how in ("full screen", "daemon window", "--window-id"):
        faults += run_case(klvr, how)
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
