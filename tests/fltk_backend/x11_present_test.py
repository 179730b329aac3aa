#!/usr/bin/env python3
"""The saver's picture on a real X server (Xvfb), through shared memory and without it.

Each case checks a screenshot: the virtual screen shown at scale 3 with every virtual pixel a uniform
3 x 3 square at the right offset, black margins, a lit object; whether the saver holds a shared
segment; and, full screen, that a mouse movement still ends it at once. Exit 77 (skipped) without
Xvfb, xdotool or ImageMagick's import.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT, SCALE = 1922, 1442, 3  # virtual 640 x 480, one black display pixel left and above
OX, OY = 1, 1


def start_xvfb(extra):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                             "-nolisten", "tcp", "-noreset"] + extra, pass_fds=[write_fd],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while (c := os.read(read_fd, 1)) and c != b"\n":
        number += c
    os.close(read_fd)
    return xvfb, ":" + number.decode() if number else None


def daemon_window(display):
    """A window covering the screen, made and held by this process as a daemon would."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XRootWindow.restype = ctypes.c_ulong
    x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(display.encode())
    window = x11.XCreateSimpleWindow(dpy, x11.XRootWindow(dpy, 0), 0, 0, WIDTH, HEIGHT, 0, 0, 0xFFFFFF)
    x11.XMapRaised(dpy, window)
    x11.XSync(dpy, 0)
    return dpy, window


def shot(display, work):
    path = os.path.join(work, "shot.rgb")
    subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + path],
                   env=dict(os.environ, DISPLAY=display), check=True, timeout=20)
    with open(path, "rb") as f:
        return f.read()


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


def run_case(name, klvr, work, xvfb_extra=(), daemon=False, wrapper=(), want_shared=True):
    xvfb, display = start_xvfb(list(xvfb_extra))
    faults = []
    saver = None
    try:
        if not display:
            return [f"{name}: Xvfb did not start"]
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"))
        args = [klvr]
        if daemon:
            _, window = daemon_window(display)
            env["XSCREENSAVER_WINDOW"] = hex(window)
            args.append("-root")
        saver = subprocess.Popen(list(wrapper) + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        rgb = b""
        for _ in range(60):
            time.sleep(0.2)
            if saver.poll() is not None:
                return [f"{name}: the saver ended with status {saver.returncode}: {saver.stderr.read().decode()}"]
            rgb = shot(display, work)
            if lit_in_middle(rgb) > 200:
                break
        else:
            return [f"{name}: the saver showed nothing"]
        time.sleep(0.5)
        if fault := picture_faults(shot(display, work)):
            faults.append(f"{name}: {fault}")
        pid = saver.pid
        if wrapper:  # the saver is the wrapper's child
            children = open(f"/proc/{pid}/task/{pid}/children").read().split()
            pid = int(children[0]) if children else pid
        if holds_shared_segment(pid) != want_shared:
            faults.append(f"{name}: {'no' if want_shared else 'a'} shared segment held")
        if not daemon:
            subprocess.run(["xdotool", "mousemove", "10", "10"], env=env, timeout=10)
            try:
                saver.wait(3)
            except subprocess.TimeoutExpired:
                faults.append(f"{name}: the saver did not end on a mouse movement")
        print(f"{name}: {'FAIL' if faults else 'ok'}", flush=True)
        return faults
    finally:
        if saver and saver.poll() is None:
            saver.kill()
            saver.wait()
        xvfb.kill()
        xvfb.wait()


def main():
    klvr = sys.argv[1]
    if not all(shutil.which(t) for t in ("Xvfb", "xdotool", "import")):
        print("no Xvfb, xdotool or import: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="klvr-present-")
    os.makedirs(os.path.join(work, "config", "klvr"))
    try:
        faults = []
        faults += run_case("shared memory, full screen", klvr, work)
        faults += run_case("without MIT-SHM, full screen", klvr, work, xvfb_extra=["-extension", "MIT-SHM"],
                           want_shared=False)
        faults += run_case("shared memory, daemon window", klvr, work, daemon=True)
        faults += run_case("without MIT-SHM, daemon window", klvr, work, daemon=True,
                           xvfb_extra=["-extension", "MIT-SHM"], want_shared=False)
        # In an IPC namespace of its own the saver's segment is out of the server's reach: the attach
        # fails with an X error, which must leave it drawing the plain way.
        if shutil.which("unshare") and subprocess.run(["unshare", "--ipc", "true"]).returncode == 0:
            faults += run_case("attach refused, full screen", klvr, work, wrapper=["unshare", "--ipc"],
                               want_shared=False)
        else:
            print("no IPC namespaces here: the refused attach is not tried")
        for f in faults:
            print("FAIL:", f)
        return 1 if faults else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
