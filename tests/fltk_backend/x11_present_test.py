#!/usr/bin/env python3
"""The saver's picture on a real X server (Xvfb), through shared memory and without it.

Each case checks a screenshot: the virtual screen shown at scale 3 with every virtual pixel a uniform
3 x 3 square at the right offset, black margins, a lit object; whether the saver holds a shared
segment; and, full screen, that a mouse movement still ends it at once. Exit 77 (skipped) without
Xvfb, xdotool or ImageMagick's import.
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_checks import children  # noqa: E402
from xvfb import DaemonSaver, Xvfb, screenshot, wait_for_picture  # noqa: E402

WIDTH, HEIGHT, SCALE = 1922, 1442, 3  # virtual 640 x 480, one black display pixel left and above
OX, OY = 1, 1


def shot(display):
    return screenshot(display)[2]


def pixel(rgb, x, y):
    i = (y * WIDTH + x) * 3
    return rgb[i:i + 3]


def lit_in_middle(rgb):
    if len(rgb) != WIDTH * HEIGHT * 3:
        return 0
    return sum(1 for y in range(HEIGHT // 2 - 150, HEIGHT // 2 + 150, 5)
               for x in range(WIDTH // 2 - 150, WIDTH // 2 + 150, 5) if pixel(rgb, x, y) != b"\0\0\0")


def picture_faults(rgb):
    """What is wrong with the picture's layout, or None."""
    black = b"\0\0\0"
    if len(rgb) != WIDTH * HEIGHT * 3:
        return "no screenshot of the whole screen"
    for x in range(WIDTH):
        if pixel(rgb, x, 0) != black:
            return f"top margin lit at {x}"
    for y in range(HEIGHT):
        if pixel(rgb, 0, y) != black:
            return f"left margin lit at {y}"
    width = WIDTH - OX - 640 * SCALE
    height = HEIGHT - OY - 480 * SCALE
    if width != 1 or height != 1:
        return "the display size does not leave one margin pixel"
    for x in range(WIDTH):
        if pixel(rgb, x, HEIGHT - 1) != black:
            return f"bottom margin lit at {x}"
    for y in range(HEIGHT):
        if pixel(rgb, WIDTH - 1, y) != black:
            return f"right margin lit at {y}"
    stride = WIDTH * 3
    for vy in range(480):
        top = (OY + vy * SCALE) * stride
        for vx in range(640):
            i = top + (OX + vx * SCALE) * 3
            p = rgb[i:i + 3]
            for dy in range(SCALE):
                row = i + dy * stride
                if rgb[row:row + 3 * SCALE] != p * SCALE:
                    return f"virtual pixel {vx},{vy} is not one colour"
    return None


def holds_shared_segment(pid):
    with open(f"/proc/{pid}/maps") as f:
        return any("/SYSV" in line for line in f)


def run_case(name, klvr, how="full screen", xvfb_extra=(), wrapper=(), want_shared=True):
    with Xvfb(f"{WIDTH}x{HEIGHT}", xvfb_extra) as xvfb:
        if not xvfb.display:
            return [f"{name}: Xvfb did not start"]
        display = xvfb.display
        saver = DaemonSaver(how, klvr, xvfb, None, wrapper)
        faults = []
        try:
            shown = wait_for_picture(saver, display, lambda rgb: lit_in_middle(rgb) > 200, 60)
            if shown is None:
                return [f"{name}: the saver ended with status {saver.process.returncode}: {saver.errors()}"]
            if not shown:
                return [f"{name}: the saver showed nothing"]
            time.sleep(0.5)
            if fault := picture_faults(shot(display)):
                faults.append(f"{name}: {fault}")
            pid = saver.process.pid
            if wrapper:  # the saver is the wrapper's child
                pid = next(iter(children(pid)), pid)
            if holds_shared_segment(pid) != want_shared:
                faults.append(f"{name}: {'no' if want_shared else 'a'} shared segment held")
            if how == "full screen":
                subprocess.run(["xdotool", "mousemove", "10", "10"], env=xvfb.env(), timeout=10)
                try:
                    saver.process.wait(3)
                except subprocess.TimeoutExpired:
                    faults.append(f"{name}: the saver did not end on a mouse movement")
            print(f"{name}: {'FAIL' if faults else 'ok'}", flush=True)
            return faults
        finally:
            saver.end()


def main():
    klvr = sys.argv[1]
    if not all(shutil.which(t) for t in ("Xvfb", "xdotool", "import")):
        print("no Xvfb, xdotool or import: skipped")
        return 77
    faults = []
    faults += run_case("shared memory, full screen", klvr)
    faults += run_case("without MIT-SHM, full screen", klvr, xvfb_extra=["-extension", "MIT-SHM"], want_shared=False)
    faults += run_case("shared memory, daemon window", klvr, "daemon window")
    faults += run_case("without MIT-SHM, daemon window", klvr, "daemon window", xvfb_extra=["-extension", "MIT-SHM"],
                       want_shared=False)
    # In an IPC namespace of its own the saver's segment is out of the server's reach: the attach
    # fails with an X error, which must leave it drawing the plain way.
    if shutil.which("unshare") and subprocess.run(["unshare", "--ipc", "true"]).returncode == 0:
        faults += run_case("attach refused, full screen", klvr, wrapper=["unshare", "--ipc"], want_shared=False)
    else:
        print("no IPC namespaces here: the refused attach is not tried")
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
