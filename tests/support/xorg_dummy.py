"""An X server whose screen can be split into monitors: Xorg with the dummy video driver (bookworm's
Xvfb ignores `xrandr --setmonitor` and stacks its Xinerama heads at one origin). It runs with a config,
a log and a display number of its own (-displayfd), needs no console and no input devices.

    with xorg_dummy.DummyXorg(800, 400) as server:
        if server.display: server.set_monitors([("L", 0, 0, 500, 400), ("R", 500, 0, 300, 300)])
"""
import os
import shutil
import subprocess
import tempfile

from xvfb import XServer

XORG = "/usr/lib/xorg/Xorg"
DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"

CONFIG = """Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "{w}x{h}" 26.00 {w} {w1} {w2} {w3} {h} {h1} {h2} {h3}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {vw} {vh}
    Modes "{w}x{h}"
  EndSubSection
EndSection
"""


def available():
    """Why the dummy server cannot run here, or None."""
    for path in (XORG, DRIVER):
        if not os.path.exists(path):
            return f"{path} is missing (xserver-xorg-core, xserver-xorg-video-dummy)"
    if shutil.which("xrandr") is None:
        return "xrandr is missing (x11-xserver-utils)"
    return None


class DummyXorg(XServer):
    """`room`: (w, h) the screen may grow to with `xrandr --fb`; it starts at `width` x `height`."""

    def __init__(self, width, height, room=None):
        self.folder = tempfile.mkdtemp(prefix="klvr-xorg-")
        config = os.path.join(self.folder, "xorg.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(w=width, w1=width + 32, w2=width + 112, w3=width + 224, h=height, h1=height + 3,
                                  h2=height + 13, h3=height + 24, vw=room[0] if room else width,
                                  vh=room[1] if room else height))
        super().__init__([XORG, "-config", config, "-configdir", self.folder, "-noreset", "-nolisten", "tcp",
                          "+extension", "RANDR", "-logfile", os.path.join(self.folder, "log")],
                         stdin=subprocess.DEVNULL)
        if room and self.display:
            self.xrandr("--fb", f"{width}x{height}")

    def xrandr(self, *args):
        return subprocess.run(["xrandr", *args], env=self.env(), capture_output=True, text=True, timeout=20)

    def output(self):
        """The first connected output's name."""
        for line in self.xrandr("--query").stdout.splitlines():
            if " connected" in line:
                return line.split()[0]
        return None

    def set_monitors(self, monitors):
        """Replaces RandR's monitors with `monitors`: (name, x, y, w, h) each; the first takes the
        output, the rest are monitors of no output."""
        for line in self.xrandr("--listmonitors").stdout.splitlines()[1:]:
            name = line.split()[1].lstrip("+*")
            self.xrandr("--delmonitor", name)
        output = self.output()
        for i, (name, x, y, w, h) in enumerate(monitors):
            self.xrandr("--setmonitor", name, f"{w}/100x{h}/100+{x}+{y}", output if i == 0 and output else "none")

    def monitors(self):
        """(x, y, w, h) of each monitor RandR lists."""
        found = []
        for line in self.xrandr("--listmonitors").stdout.splitlines()[1:]:
            geometry = line.split()[2]
            size, x, y = geometry.split("+")
            w, h = (int(part.split("/")[0]) for part in size.split("x"))
            found.append((int(x), int(y), w, h))
        return found

    def stop(self):
        super().stop()
        shutil.rmtree(self.folder, ignore_errors=True)
