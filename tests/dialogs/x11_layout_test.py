#!/usr/bin/env python3
"""The configuration dialog on screen at 96 and 192 dots per inch (scales 1 and 2) under Xvfb: the
group titles "Object Attributes" and "Custom Object Attributes" sit clear of every frame line and
are drawn in the same font; the etched frame lines are as wide as the scale; the help viewer opens at the
dialog's scale, centred over it, from the moment it is first mapped (as xev, watching the root window, saw
it). Exit 77 (skipped) without Xvfb, xwininfo, xev or ImageMagick."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_checks import Saver, fail, finish  # noqa: E402
from xvfb import Xvfb, screenshot  # noqa: E402

KLVR = sys.argv[1]
TEMPLATE_W, TEMPLATE_H = 225, 261  # the configuration dialog, in dialog units
# The two group boxes: left, top, width, in dialog units.
GROUPS = {"Object Attributes": (6, 72, 128), "Custom Object Attributes": (135, 72, 84)}
FRAME = {0x55, 0xF5}  # the etched frame's dark and light lines

def window_geometry(env, name='"Kelvaroon 3D":', with_id=False):
    for _ in range(300):  # a sanitised build on a loaded machine takes its time
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
        for line in tree.splitlines():
            if name in line:
                wid = line.split()[0]
                info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
                fields = {k.strip(): v.strip() for k, _, v in (l.partition(":") for l in info.splitlines()) if v}
                geometry = (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                            int(fields["Width"]), int(fields["Height"]))
                return (int(wid, 16), geometry) if with_id else geometry
        time.sleep(0.1)
    return None


def geometry_at_first_map(log, wid):
    """The place and size (x, y, w, h) the top-level window `wid` had when the server first mapped it,
    from xev's record of the root window's children: where it was created, changed by every configure
    before its first map. None when the log shows no map of it."""
    geometry = None
    for event in log.split("\n\n"):
        kind = event.split(" ", 1)[0]
        ids = [int(v, 16) for v in re.findall(r"\bwindow (0x[0-9a-f]+)", event)]
        if ids[-1:] != [wid]:
            continue
        if kind in ("CreateNotify", "ConfigureNotify"):
            m = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", event)
            geometry = tuple(int(v) for v in m.groups())
        elif kind == "MapNotify":
            return geometry
    return None


def check_scale(size):
    xvfb = Xvfb(size)
    if not xvfb.display:
        fail(size + ": Xvfb did not start")
        return
    env = xvfb.env()
    # Every window the program makes is a child of the root window (no window manager here): xev sees
    # each one created, configured and mapped, in the server's order.
    xev_log = tempfile.TemporaryFile("w+")
    xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=env, stdout=xev_log,
                           stderr=subprocess.DEVNULL)
    time.sleep(0.3)  # xev listens before the program's first window
    klvr = Saver(KLVR, xvfb, None, ["-c"])
    try:
        geometry = window_geometry(env)
        if not geometry:
            fail(size + ": the dialog did not open")
            return
        dx, dy, dw, dh = geometry
        # Drawn when the OK button's label (black) shows: the button lies at 184, 180 (34 x 20 units).
        for _ in range(50):
            time.sleep(0.2)
            width, _, rgb = screenshot(xvfb.display)
            if not rgb:
                continue

            def grey(x, y):
                i = (y * width + x) * 3
                return (rgb[i] * 30 + rgb[i + 1] * 59 + rgb[i + 2] * 11) // 100

            if any(grey(x, y) < 70 for y in range(dy + dh * 184 // TEMPLATE_H, dy + dh * 196 // TEMPLATE_H)
                   for x in range(dx + dw * 190 // TEMPLATE_W, dx + dw * 212 // TEMPLATE_W)):
                break

        unit_x, unit_y = dw / TEMPLATE_W, dh / TEMPLATE_H
        font_height = round(8 * unit_y)  # a vertical dialog unit is an eighth of the font's height
        ink_heights = {}
        for title, (left, top, w) in GROUPS.items():
            gx, gy, gw = dx + round(left * unit_x), dy + round(top * unit_y), round(w * unit_x)
            band = range(gy - 1, gy + font_height + 1)
            inner = range(gx + 3, gx + gw - 3)
            ink = [(x, y) for y in band for x in inner if grey(x, y) < 70]
            if not ink:
                fail(f"{size}: no title drawn for {title}")
                continue
            x0, x1 = min(x for x, _ in ink), max(x for x, _ in ink)
            y0, y1 = min(y for _, y in ink), max(y for _, y in ink)
            ink_heights[title] = y1 - y0 + 1
            # Clear of every frame line: no pixel of the text or of the one-pixel ring around it belongs to
            # a straight run of frame colour (the etched lines' dark and light greys), across or along.
            def run(x, y, step_x, step_y):
                n = 0
                while grey(x + n * step_x, y + n * step_y) in FRAME:
                    n += 1
                return n

            hit = None
            for y in range(y0 - 1, y1 + 2):
                for x in range(x0 - 1, x1 + 2):
                    if grey(x, y) in FRAME and (run(x, y, 1, 0) + run(x, y, -1, 0) - 1 >= 4 or
                                                run(x, y, 0, 1) + run(x, y, 0, -1) - 1 >= 4):
                        hit = (x - dx, y - dy)
                        break
                if hit:
                    break
            if hit:
                fail(f"{size}: a frame line meets the title {title} at {hit}")
            print(f"ok: {size}: {title} measured ({x1 - x0 + 1} x {y1 - y0 + 1} pixels of text)")
        # The etched lines grow with the scale: across a group box's left edge, a run of the dark grey
        # and one of the light grey, each as wide as the scale.
        scale = round(dw / 338)
        for title, (left, top, w) in GROUPS.items():
            gx, y = dx + round(left * unit_x), dy + round((top + 31) * unit_y)
            greys = [grey(x, y) for x in range(gx - 3, gx + 4 * scale + 4)]
            runs = []
            for g in greys:
                if runs and runs[-1][0] == g:
                    runs[-1][1] += 1
                else:
                    runs.append([g, 1])
            lines = [n for g, n in runs if g in FRAME]
            if lines[:2] != [scale, scale]:
                fail(f"{size}: the frame lines of {title} are {lines[:2]} pixels wide, not {scale} each")
            else:
                print(f"ok: {size}: the frame lines of {title} are {scale} pixels wide each")
        if len(set(ink_heights.values())) > 1:
            fail(f"{size}: the titles are drawn in different sizes: {ink_heights}")
        # The help viewer: its window (530 x 385 at scale 1) at the dialog's scale, centred over it.
        if shutil.which("xdotool"):
            scale = round(dw / 338)
            subprocess.run(["xdotool", "search", "--name", "^Kelvaroon 3D$", "windowfocus", "--sync"], env=env)
            subprocess.run(["xdotool", "key", "alt+h"], env=env)
            found = window_geometry(env, "Help", with_id=True)
            if not found:
                fail(f"{size}: the help viewer did not open")
            else:
                help_id, help_geometry = found
                hx, hy, hw, hh = help_geometry
                if (hw, hh) != (530 * scale, 385 * scale):
                    fail(f"{size}: the help viewer is {hw} x {hh}, not {530 * scale} x {385 * scale}")
                if abs(hx + hw // 2 - (dx + dw // 2)) > 1 or abs(hy + hh // 2 - (dy + dh // 2)) > 1:
                    fail(f"{size}: the help viewer at {hx}, {hy} is not centred over the dialog")
                print(f"ok: {size}: help viewer {hw} x {hh} at {hx}, {hy}")
                # Not grown or moved after it was shown: the first map already has the size and place.
                xev_log.flush()
                xev_log.seek(0)
                first = geometry_at_first_map(xev_log.read(), help_id)
                if first is None:
                    fail(f"{size}: xev saw no map of the help viewer")
                elif first != help_geometry:
                    fail(f"{size}: the help viewer was first mapped as {first[2]} x {first[3]} at {first[0]}, "
                         f"{first[1]}, not {hw} x {hh} at {hx}, {hy}")
                else:
                    print(f"ok: {size}: help viewer first mapped {hw} x {hh} at {hx}, {hy}")
                # Resized by the user and asked for again: it keeps the size, centred over the dialog again.
                rw, rh = hw - 100 * scale, hh - 60 * scale
                subprocess.run(["xdotool", "windowsize", "--sync", str(help_id), str(rw), str(rh)], env=env)
                subprocess.run(["xdotool", "windowmove", "--sync", str(help_id), "0", "0"], env=env)
                subprocess.run(["xdotool", "search", "--name", "^Kelvaroon 3D$", "windowfocus", "--sync"], env=env)
                subprocess.run(["xdotool", "key", "alt+h"], env=env)
                again = None
                for _ in range(100):
                    again = window_geometry(env, "Help")
                    if again and again[:2] != (0, 0):
                        break
                    time.sleep(0.05)
                if not again or again[2:] != (rw, rh):
                    fail(f"{size}: the resized help viewer came back as {again and again[2:]}, not {(rw, rh)}")
                elif abs(again[0] + rw // 2 - (dx + dw // 2)) > 1 or abs(again[1] + rh // 2 - (dy + dh // 2)) > 1:
                    fail(f"{size}: the help viewer asked for again at {again[:2]} is not centred over the dialog")
                else:
                    print(f"ok: {size}: the resized help viewer came back {rw} x {rh}, centred")
    finally:
        klvr.end()
        xev.terminate()
        xev.wait()
        xev_log.close()
        xvfb.stop()


def main():
    if not all(shutil.which(t) for t in ("Xvfb", "xwininfo", "xev", "import")):
        print("no Xvfb, xwininfo, xev or ImageMagick: skipped")
        return 77
    for size in ("1024x768", "1280x1024"):  # scales 1 and 2
        check_scale(size)
    return finish()


sys.exit(main())
