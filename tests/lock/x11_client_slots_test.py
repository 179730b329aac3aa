#!/usr/bin/env python3
"""The prompt can start when another client has taken every client slot the X server has left.

usage: x11_client_slots_test.py KLVR

Xvfb takes 64 clients here. With the lock running, another client opens connections until the server
refuses one; a key must still bring the prompt, and the password open the lock.
Exit status 77 (skipped) without Xvfb, xdotool or python3-xlib.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib_modules import xdisplay, xerror  # noqa: E402
from onlooker import Onlooker  # noqa: E402
from x_checks import Saver, check, finish, missing, wait, xdotool  # noqa: E402
import xvfb  # noqa: E402

SETTINGS = "[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=1\nLegacyMask=1\nSight=0\n"  # the password "1"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if missing("Xvfb", "xdotool"):
        return 77
    with xvfb.Xvfb("640x480", ["-maxclients", "64"]) as server:
        if not server.display:
            print("skipped: Xvfb did not start")
            return 77
        look = Onlooker(server.display)
        lock = Saver(sys.argv[1], server, SETTINGS)
        taken = []
        try:
            if not wait(lambda: look.cover() is not None, 10):
                check("the lock covers", False, lock.end())
                return finish()
            time.sleep(1.5)  # its drawing connected
            for _ in range(80):
                try:
                    taken.append(xdisplay.Display(server.display))
                except (xerror.DisplayError, xerror.DisplayConnectionError, ConnectionError, OSError):
                    break
            check("another client took every slot left", 0 < len(taken) < 80, f"{len(taken)} connections")
            # xdotool needs a slot of its own to type: one is given back for it.
            taken.pop().close()
            xdotool(server, "key", "a")
            shown = wait(lambda: look.find("Enter Password") is not None, 10)
            check("a key still brings the prompt", shown)
            time.sleep(0.3)
            xdotool(server, "key", "1", "Return")
            check("and the password opens the lock", wait(lambda: not lock.running(), 5)
                  and lock.process.returncode == 0, f"running {lock.running()}")
        finally:
            for d in taken:
                d.close()
            lock.end()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
