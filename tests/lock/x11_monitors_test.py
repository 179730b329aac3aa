#!/usr/bin/env python3
"""The protected saver on a screen of several monitors, under Xorg's dummy driver.

usage: x11_monitors_test.py KLVR

Two monitors of different sizes (a strip of the screen on neither): one drawing window on each,
exactly its monitor; an object lit on each, nothing lit where no monitor shows; the password prompt
centred on the monitor the pointer is on; monitors changed while it runs (three now) covered again; many monitors made by another client, tiny
ones among them, give sixteen drawings at most.
Then the saver unguarded on the same screen: a drawing on each monitor as well, a move within the
slack leaves it running, a longer one ends it, and so does a key. Last, on a server whose screen can
grow: the screen made larger while locked (as a monitor plugged in does) is covered whole, the Composite
overlay window the cover stands in included.
Exit status 77 (skipped) without the dummy server, xdotool or python3-xlib.
"""
import array
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib_modules import X, xerror  # noqa: E402
from onlooker import Onlooker  # noqa: E402
from x_checks import Saver, check, child_running, children, finish, wait, xdotool  # noqa: E402
import xorg_dummy  # noqa: E402

W, H = 800, 400
TWO = [("L", 0, 0, 500, 400), ("R", 500, 0, 300, 300)]  # 500..800 x 300..400 on neither
THREE = [("L", 0, 0, 500, 400), ("T", 500, 0, 300, 200), ("B", 500, 200, 200, 200)]  # 700..800 x 200..400
SETTINGS = "[ScreenSaver.Kelvaroon]\nObjects=1 0\nUsePW=1\nLegacyMask=1\nSight=0\n"
UNGUARDED = "[ScreenSaver.Kelvaroon]\nObjects=1 0\nUsePW=0\n"
POLL = 0.05  # each look takes the whole screen's image


class Look(Onlooker):
    def lit(self):
        """Is each pixel of the screen not black, row by row."""
        data = self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF).data
        return [bool(v & 0xFFFFFF) for v in array.array("I", data[:W * H * 4])]

    def placed(self, w):
        """(x, y, w, h) of a window on the screen."""
        g = w.get_geometry()
        at = w.translate_coords(self.root, 0, 0)
        return (-at.x, -at.y, g.width, g.height)

    def drawings(self):
        """Where the cover's drawing windows are: its children with no name (the prompt has one)."""
        cover = self.cover()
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
    placed = wait(lambda: look.drawings() == want, 6, POLL)
    check(f"{what}: one drawing window on each monitor, exactly its monitor", placed, f"{look.drawings()} for {want}")
    areas = [m[1:] for m in monitors]
    lit = []
    shown = wait(lambda: all(lit_in(lit := look.lit(), a) > 200 for a in areas), 6, POLL)
    check(f"{what}: an object drawn on each monitor", shown, [lit_in(lit, a) for a in areas])
    stray = max(outside(look.lit(), areas) for _ in range(5))
    check(f"{what}: nothing drawn where no monitor shows", stray == 0, f"{stray} pixels")


def prompt_on(look, server, monitor, pointer, relative=None, keep=False):
    """The prompt asked for by moves of the pointer to `pointer`, or by moves `relative` to where it is
    (through a pointer device, as a mouse moves it, rather than by a warp); left showing with `keep`."""
    moves = [0]

    def asked():
        # A move while the last prompt is still going asks nothing: moved again until one shows.
        box = look.find("Enter Password")
        if box is not None and look.placed(box)[2] > 1:
            return True
        moves[0] += 1
        step = 20 * (moves[0] % 2)
        if relative:
            dx, dy = relative if moves[0] == 1 else (step * 2 - 20, step * 2 - 20)
            xdotool(server, "mousemove_relative", "--", str(dx), str(dy))
        else:
            xdotool(server, "mousemove", str(pointer[0] + step), str(pointer[1] + step))
        return False

    wait(asked, 10, 0.3)
    box = look.find("Enter Password")
    where = look.placed(box) if box else None
    mx, my, mw, mh = monitor[1:]
    inside = where is not None and where[0] >= mx and where[1] >= my and where[0] + where[2] <= mx + mw \
        and where[1] + where[3] <= my + mh
    centred = inside and abs(where[0] * 2 + where[2] - (mx * 2 + mw)) <= 2
    check(f"the prompt centred on {monitor[0]}, where the pointer is", inside and centred, f"{where} on {monitor}")
    if keep:
        return
    xdotool(server, "key", "Escape")
    check("the prompt goes with Esc", wait(lambda: look.find("Enter Password") is None, 5, POLL))


def protected(klvr, server):
    lock = Saver(klvr, server, SETTINGS)
    try:
        look = Look(server.display)
        covered(look, TWO, "two monitors")
        prompt_on(look, server, TWO[1], (640, 100))
        prompt_on(look, server, TWO[0], (100, 100))
        prompt_on(look, server, TWO[1], None, relative=(560, 0))  # from (100, 100) on L
        # A mouse moved to the screen's right edge, the pointer warped back to L, the prompt ended and
        # the mouse moved right again, in a few milliseconds: the moves count from the warp, not from
        # where the mouse's own pointer stopped at the edge.
        prompt_on(look, server, TWO[0], (100, 100), keep=True)
        xdotool(server, "mousemove_relative", "--", "700", "0", "mousemove", "100", "100", "key", "Escape",
                "mousemove_relative", "--", "560", "0")
        wait(lambda: look.find("Enter Password") is None, 3, POLL)
        prompt_on(look, server, TWO[1], None, relative=(20, 0))  # from (660, 100) on R
        server.set_monitors(THREE)
        covered(look, THREE, "a monitor more while it runs")
        check("the lock still runs", lock.running())
    finally:
        lock.end()


def flooded(klvr, server):
    """Monitors any client can add, many and tiny: drawings on the real two and the largest of the
    rest, sixteen in all, each a process of the lock's; the password still opens it."""
    tiny = [(f"t{i}", 500 + i * 9, 385, 10, 10) for i in range(30)]
    small = [(f"s{i}", 500 + i * 11, 310, 64, 64) for i in range(20)]
    server.set_monitors(TWO + tiny + small)
    want = [m[1:] for m in TWO + small[:14]]
    lock = Saver(klvr, server, SETTINGS)
    try:
        look = Look(server.display)
        placed = wait(lambda: look.drawings() == sorted(want), 10, POLL)
        check("many monitors: drawings on the real ones and the largest of the rest, 16 in all", placed,
              f"{len(look.drawings())} drawings")
        time.sleep(1.5)  # the list is read again each second: nothing more comes
        drawings = [c for c in children(lock.process.pid) if c != child_running(lock.process.pid, "klvr-prompt")]
        check("and 16 drawing processes", len(drawings) == 16 and look.drawings() == sorted(want),
              f"{len(drawings)} children")
        xdotool(server, "key", "a")
        shown = wait(lambda: look.find("Enter Password") is not None, 10, POLL)
        check("many monitors: a prompt", shown)
        time.sleep(0.3)
        xdotool(server, "type", "1")
        xdotool(server, "key", "Return")
        check("and the password opens the lock", wait(lambda: not lock.running(), 5) and lock.process.returncode == 0,
              f"running {lock.running()}")
    finally:
        lock.end()
        server.set_monitors(TWO)


def unguarded(klvr, server):
    server.set_monitors(TWO)
    for ender in (["key", "a"], ["mousemove", "300", "200"]):
        xdotool(server, "mousemove", "100", "100")
        saver = Saver(klvr, server, UNGUARDED)
        try:
            look = Look(server.display)
            covered(look, TWO, "unguarded, two monitors")
            xdotool(server, "mousemove", "102", "103")
            time.sleep(0.3)
            check("unguarded: a move within the slack leaves it running", saver.running())
            xdotool(server, *ender)
            check(f"unguarded: ended by {ender[0]}", wait(lambda: not saver.running(), 5, POLL)
                  and saver.process.returncode == 0, saver.process.poll())
            check("unguarded: the cover goes with it", wait(lambda: look.cover() is None, 5, POLL))
        finally:
            saver.end()


def grown(klvr):
    """The screen grows under the lock: no pixel of a magenta desktop window shows on the new area."""
    room = (2 * W, 2 * H)
    with xorg_dummy.DummyXorg(W, H, room) as server:
        if not server.display:
            print("skipped: Xorg with the dummy driver did not start")
            return
        look = Look(server.display)
        if look.root.get_geometry().width != W:
            print("skipped: the dummy server did not take the smaller size")
            return
        desktop = look.root.create_window(0, 0, room[0], room[1], 0, X.CopyFromParent, background_pixel=0xFF00FF)
        desktop.map()
        look.d.sync()

        def magenta():
            g = look.root.get_geometry()
            data = look.root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
            words = array.array("I", data[:len(data) // 4 * 4])
            return sum(1 for v in words if v & 0xFFFFFF == 0xFF00FF)

        lock = Saver(klvr, server, SETTINGS)
        try:
            check("before the change: covered", wait(lambda: look.cover() is not None and magenta() == 0, 10, POLL))
            server.xrandr("--fb", f"{room[0]}x{room[1]}")
            check("the screen grew", look.root.get_geometry().width == room[0])
            covered_again = wait(lambda: magenta() == 0, 3, POLL)
            check("a larger screen while locked: covered whole", covered_again, f"{magenta()} desktop pixels")
            time.sleep(0.3)
            check("and it stays covered", magenta() == 0 and lock.running(), f"{magenta()} desktop pixels")
            if look.overlay is not None:
                g = look.overlay.get_geometry()
                check("the overlay window spans the new screen", (g.width, g.height) == room, f"{g.width}x{g.height}")
        finally:
            lock.end()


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
        flooded(sys.argv[1], server)
        unguarded(sys.argv[1], server)
    grown(sys.argv[1])
    return finish()


if __name__ == "__main__":
    sys.exit(main())
