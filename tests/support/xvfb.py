"""What the Python display tests and benchmarks share: a private X server (Xvfb, its display number
chosen by the server, kept from resetting when a client leaves), screenshots of it, and plain windows
of libX11, among them one covering the screen as a screen-saver daemon makes one.

Import it with the folder on the path:
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
"""
import ctypes
import os
import subprocess
import time

import x_checks


class XServer:
    """An X server started with `argv` and -displayfd, so that it picks a display number of its own;
    `display` is ":N", or None when the server did not start. Stopped by stop() or at the end of a
    with block."""

    def __init__(self, argv, **popen):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen([*argv, "-displayfd", str(write_fd)], pass_fds=[write_fd],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **popen)
        os.close(write_fd)
        number = b""
        while (c := os.read(read_fd, 1)) and c != b"\n":  # the server writes the number once it listens
            number += c
        os.close(read_fd)
        self.display = ":" + number.decode() if number else None

    def env(self, **more):
        """The environment for a client of this server."""
        return dict(os.environ, DISPLAY=self.display, **more)

    def stop(self):
        x_checks.stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Xvfb(XServer):
    """Xvfb with one screen of `size` ("WxH", 24 bits); `extra` go to the server as they are (for
    example "-extension", "MIT-SHM")."""

    def __init__(self, size, extra=()):
        super().__init__(["Xvfb", "-screen", "0", f"{size}x24", "-nolisten", "tcp", "-noreset", *extra])


def screenshot(display, timeout=20):
    """The whole screen as (width, height, RGB bytes row by row) through ImageMagick's import;
    (0, 0, b"") when it gave no picture."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, timeout=timeout).stdout
    # "P6", width, height and 255, each followed by one blank, then the samples (which may begin with
    # bytes that look like blanks).
    fields, at = [], 0
    for _ in range(4):
        while at < len(ppm) and ppm[at:at + 1].isspace():
            at += 1
        start = at
        while at < len(ppm) and not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        return 0, 0, b""
    width, height = int(fields[1]), int(fields[2])
    rgb = ppm[at + 1:]
    return (width, height, rgb) if len(rgb) == width * height * 3 else (0, 0, b"")


def wait_for_picture(saver, display, shown, tries):
    """Whether shown(rgb) accepts a screenshot of `display` (RGB bytes), one taken every 0.2 s while
    `saver` runs, `tries` at most: True when one did, False when none did, None when the saver ended
    first."""
    for _ in range(tries):
        time.sleep(0.2)
        if not saver.running():
            return None
        if shown(screenshot(display)[2]):
            return True
    return False


class PlainWindow:
    """A window made through libX11 itself (no toolkit) at `area` (x, y, w, h; None: the whole
    screen) with the pixel `background`, mapped at once when `mapped`. `id` is its window id; close()
    lets it go."""

    def __init__(self, display, background=0, area=None, mapped=True):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XRootWindow.restype = ctypes.c_ulong
        x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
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
        if not self.dpy:
            raise OSError(f"cannot open the display {display}")
        screen = x11.XDefaultScreen(self.dpy)
        x, y, width, height = area or (0, 0, x11.XDisplayWidth(self.dpy, screen), x11.XDisplayHeight(self.dpy, screen))
        self.id = x11.XCreateSimpleWindow(self.dpy, x11.XRootWindow(self.dpy, screen), x, y, width, height, 0, 0,
                                          background)
        if mapped:
            self.map()

    def unmap(self):
        self.x11.XUnmapWindow(self.dpy, self.id)
        self.x11.XSync(self.dpy, 0)

    def map(self):
        self.x11.XMapRaised(self.dpy, self.id)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


class DaemonWindow(PlainWindow):
    """A window covering the screen, mapped and held as a daemon makes one for a saver to draw into."""

    def __init__(self, display, background=0):
        super().__init__(display, background)


class DaemonSaver(x_checks.Saver):
    """klvr on `server` as a daemon runs it, `how`: "full screen", in the daemon's window ("daemon
    window": XSCREENSAVER_WINDOW and -root) or in one it names ("--window-id"). The daemon's window is
    white, so that what the saver leaves undrawn shows; end() lets it go too."""

    def __init__(self, how, klvr, server, settings=None, wrapper=()):
        self.window = None
        env, args = {}, []
        if how == "daemon window":
            self.window = DaemonWindow(server.display, background=0xFFFFFF)
            env["XSCREENSAVER_WINDOW"] = hex(self.window.id)
            args.append("-root")
        elif how == "--window-id":
            self.window = DaemonWindow(server.display, background=0xFFFFFF)
            args += ["--window-id", str(self.window.id)]
        elif how != "full screen":
            raise ValueError(f"no such way to run the saver: {how}")
        super().__init__(klvr, server, settings, args, env, wrapper)

    def end(self):
        text = super().end()
        if self.window:
            self.window.close()
        return text
