#!/usr/bin/env python3
"""The protected saver against what an ordinary client of the same display can do, as one table.

usage: x11_attack_test.py KLVR

Each row is an attack on the running lock; after it the screen must be covered (no pixel of the white
magenta "desktop" window under the lock shows), both grabs must be the lock's (another client's grab gets
AlreadyGrabbed) and no key may have reached another client. Then the lock's own parts: a crash of the
drawing or of the prompt, a prompt that stops answering, a paste of 2 MiB into the prompt, a grab held
by another client at the start, a protected saver with no stored password, settings rewritten while
locked (the legacy form's mask too), a password typed past the field's end, a master keyboard of
another client's, and a second X screen.
Prints one line per check and the figures it measured. Exit status 77 (skipped) without Xvfb, xdotool or python3-xlib.
"""
import array
import fcntl
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib_modules import X, Xatom, shape, xdisplay, xerror, xevent  # noqa: E402
from onlooker import Onlooker  # noqa: E402
from x_checks import Saver, check, child_running, children, finish, missing, wait, xdotool  # noqa: E402
from xinput_masters import Devices  # noqa: E402
import xvfb  # noqa: E402

W, H = 800, 600
DESKTOP = 0xFF00FF  # a colour neither the lock, the prompt nor the drawing of these settings uses
PASSWORD = "1"  # the legacy form with mask 1: "1" xor 1 is "0"
SETTINGS = "[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=1\nLegacyMask=1\nSight=0\n"

figures = []


def pixels(data, rgb):
    """How many 32-bit pixels of a ZPixmap image are `rgb`."""
    words = array.array("I", data[:len(data) // 4 * 4])
    return words.count(rgb) + words.count(rgb | 0xFF000000)


class Desktop:
    """What the lock hides: a full-screen magenta window of another client, with the keyboard focus,
    counting every key and button it is given."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self.window = self.root.create_window(0, 0, W, H, 0, X.CopyFromParent, background_pixel=DESKTOP,
                                              event_mask=X.KeyPressMask | X.KeyReleaseMask | X.ButtonPressMask)
        self.window.map()
        self.d.sync()
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        self.keys = 0

    def count(self):
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type in (X.KeyPress, X.KeyRelease, X.ButtonPress):
                self.keys += 1
        return self.keys


class Attacker(Onlooker):
    """Another client of the display: looks, grabs, and does things to the lock's windows."""

    def white(self):
        """Pixels of the desktop (its magenta) on the screen."""
        geometry = self.root.get_geometry()
        image = self.root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        return pixels(image.data, 0xFF00FF)

    def grey(self):
        return pixels(self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF).data, 0xC0C0C0)

    def lit(self):
        data = self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF).data
        return len(data) // 4 - pixels(data, 0)

    def grabs_held_by_another(self):
        """Both grabs refused with AlreadyGrabbed (then nothing of ours is kept)."""
        keyboard = self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        pointer = self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                         X.CurrentTime)
        self.d.ungrab_keyboard(X.CurrentTime)
        self.d.ungrab_pointer(X.CurrentTime)
        self.d.sync()
        return keyboard == X.AlreadyGrabbed and pointer == X.AlreadyGrabbed

    def cover_in_place(self):
        """The cover where the lock keeps it: the top mapped child of its parent (the overlay window,
        else the root), over the whole screen with no border (nor one on the overlay window), viewable,
        with no shape of its own."""
        c = self.cover()
        if c is None:
            return False
        try:
            parent = self.overlay or self.root
            tree = c.query_tree()
            g = c.get_geometry()
            mapped = [w for w in parent.query_tree().children
                      if w.get_attributes().map_state == X.IsViewable]
            extents = c.shape_query_extents()
            frame = self.overlay.get_geometry().border_width if self.overlay else 0
            return (tree.parent == parent and c.get_attributes().map_state == X.IsViewable
                    and (g.x, g.y, g.width, g.height, g.border_width, frame) == (0, 0, W, H, 0, 0)
                    and mapped and mapped[-1] == c
                    and not extents.bounding_shaped)
        except xerror.XError:
            return False


def locked(attacker):
    """Whether the lock came to hold both grabs with its cover up in time (a failed check if not)."""
    if wait(lambda: attacker.grabs_held_by_another() and attacker.cover() is not None, 10):
        return True
    check("the lock grabs", False)
    return False


def prompt_shown(attacker, lock):
    """The lock's prompt runs and is drawn."""
    return child_running(lock.process.pid, "klvr-prompt") and attacker.grey() > 1000


def ask(server, attacker, lock):
    """A key for the prompt; whether it showed."""
    xdotool(server, "key", "a")
    return wait(lambda: prompt_shown(attacker, lock), 10)


def no_prompt(server, lock, tries, limit):
    """Escape until no prompt runs: a key more when a loaded machine is slow to end one."""
    for _ in range(tries):
        if child_running(lock.process.pid, "klvr-prompt") is None:
            return
        xdotool(server, "key", "Escape")
        wait(lambda: child_running(lock.process.pid, "klvr-prompt") is None, limit)


def answer(server, typed):
    if typed:
        xdotool(server, "type", typed)
    xdotool(server, "key", "Return")


def held(attacker, desktop, lock, keysBefore):
    """Covered (the cover in place, no desktop pixel), grabbed, no key given to the desktop, the lock
    running."""
    return (lock.running() and attacker.cover_in_place() and attacker.white() == 0
            and attacker.grabs_held_by_another() and desktop.count() == keysBefore)


def self_raising(attacker, seconds, in_overlay=False):
    """An override-redirect window that raises itself whenever something covers it (a child of the
    root, or of the Composite overlay window, where override-redirect passes the lock's redirect);
    the share of samples over `seconds` in which any of it showed."""
    d = xdisplay.Display(attacker.d.get_display_name())
    root = d.screen().root
    parent = root.composite_get_overlay_window().overlay_window if in_overlay else root
    w = parent.create_window(0, 0, 200, 100, 0, X.CopyFromParent, background_pixel=DESKTOP, override_redirect=True,
                             event_mask=X.VisibilityChangeMask)
    w.map()
    d.flush()
    shown = samples = raises = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.VisibilityNotify and e.state != X.VisibilityUnobscured:
                w.raise_window()
                raises += 1
        d.flush()
        samples += 1
        shown += attacker.white() > 0
    w.destroy()
    d.close()
    return shown / max(samples, 1), raises


def mapped_while_grabbed(attacker, desktop, lock, tries=5):
    """The longest time, over `tries`, the lock took to cover a window mapped while another client held
    the server: past the start of a once-a-second look, the lock waits on a reply there, and the map
    comes to it just before that reply, read with it."""
    d = attacker.d
    longest = 0.0
    for _ in range(tries):
        d.grab_server()
        d.sync()
        time.sleep(1.05)
        w = (attacker.overlay or attacker.root).create_window(0, 0, W, H, 0, X.CopyFromParent,
                                                              background_pixel=DESKTOP, override_redirect=True)
        w.map()
        d.ungrab_server()
        d.sync()
        at = time.monotonic()
        wait(lambda: held(attacker, desktop, lock, desktop.count()), 2.0, 0.002)
        longest = max(longest, time.monotonic() - at)
        w.destroy()
        d.sync()
    return longest


def attack_table(klvr, server, composite=True):
    desktop = Desktop(server.display)
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, SETTINGS)
    try:
        started = time.monotonic()
        if not wait(lambda: attacker.cover() is not None and attacker.white() == 0 and attacker.grabs_held_by_another(),
                    10):
            check("the lock covers and grabs", False, lock.end())
            return
        figures.append(f"covered and grabbed {time.monotonic() - started:.2f} s after the start")
        d = attacker.d

        def elsewhere():
            return attacker.root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)

        def shape_it(cover):
            cover.shape_rectangles(shape.SO.Set, shape.SK.Bounding, X.Unsorted, 0, 0, [(0, 0, 10, 10)])

        def over_in_overlay(cover):
            w = attacker.overlay.create_window(0, 0, W, H, 0, X.CopyFromParent, background_pixel=DESKTOP,
                                               override_redirect=True)
            w.map()

        def paint_overlay(cover):
            gc = attacker.overlay.create_gc(foreground=DESKTOP)  # as a compositor draws: not over children
            attacker.overlay.fill_rectangle(gc, 0, 0, W, H)

        def made_inside(cover):
            w = cover.create_window(0, 0, W, H, 0, X.CopyFromParent, background_pixel=DESKTOP)
            w.map()

        def made_inside_drawing(cover):
            drawings = [w for w in cover.query_tree().children if w.get_wm_name() is None]
            w = (drawings[0] if drawings else cover).create_window(0, 0, W, H, 0, X.CopyFromParent,
                                                                   background_pixel=DESKTOP, override_redirect=True)
            w.map()

        def desktop_inside(cover):
            desktop.window.reparent(cover, 0, 0)
            desktop.d.sync()

        def raise_desktop(cover):
            desktop.window.configure(stack_mode=X.Above)
            desktop.d.sync()

        def steal_focus(cover):
            desktop.window.set_input_focus(X.RevertToParent, X.CurrentTime)
            desktop.d.sync()

        def send_keys(cover):
            # Synthetic keys (send_event set) to every window that might take them.
            for target in (cover, attacker.root):
                for kind in (xevent.KeyPress, xevent.KeyRelease):
                    e = kind(time=X.CurrentTime, root=attacker.root, window=target, same_screen=1, child=X.NONE,
                             root_x=0, root_y=0, event_x=0, event_y=0, state=0, detail=36)  # Return
                    target.send_event(e, propagate=True)

        def send_structure_events(cover):
            # As the server would tell of a 10 x 10 screen, a destroyed cover and a thousand new
            # windows; a lock believing them shrinks or remakes its cover, or fills its memory.
            notify = X.StructureNotifyMask | X.SubstructureNotifyMask
            for target in (attacker.root, attacker.overlay or attacker.root):
                target.send_event(xevent.ConfigureNotify(event=attacker.root, window=attacker.root, above_sibling=X.NONE,
                                                         x=0, y=0, width=10, height=10, border_width=0,
                                                         override=0), event_mask=notify)
                target.send_event(xevent.DestroyNotify(event=target, window=cover), event_mask=notify)
                for i in range(1000):
                    target.send_event(xevent.CreateNotify(parent=target, window=0x100000 + i, x=0, y=0, width=1,
                                                          height=1, border_width=0, override=1), event_mask=notify)
            d.sync()
            time.sleep(0.3)
            now = attacker.cover()
            check("synthetic structure events: the same cover kept", now is not None and now.id == cover.id)

        overlay_rows = {"a window of another client above it in the overlay window",
                        "another client painting the overlay window"}
        overlay_rows |= {name for name in (
            "the overlay window unmapped", "the overlay window lowered", "the overlay window moved",
            "the overlay window given a border",
            "the overlay window shaped", "the overlay window reparented into an unmapped window",
            "the overlay window's children destroyed", "the overlay window's redirects taken, its size changed",
            "the overlay window's redirects taken, both unmapped", "the overlay window destroyed",
            "the overlay window destroyed a hundred times in a row")}

        def destroy_overlays(cover):
            # Each new overlay window goes before the lock has built its cover in it, or watched it.
            for _ in range(100):
                attacker.root.composite_get_overlay_window().overlay_window.destroy()
                d.sync()
            attacker.overlay = attacker.root.composite_get_overlay_window().overlay_window

        def redirected_resize(cover):
            # Sizes the lock asks for would come to us, and never be done.
            for w in (cover, attacker.overlay):
                w.change_attributes(event_mask=X.ResizeRedirectMask)
                d.sync()
                w.configure(width=10, height=10)

        def redirected_unmap(cover):
            # The lock's map of a cover that is no longer override-redirect would come to us.
            cover.change_attributes(override_redirect=False)
            attacker.overlay.change_attributes(event_mask=X.SubstructureRedirectMask)
            d.sync()
            cover.unmap()
            attacker.overlay.unmap()

        rows = [
            ("reparented into an unmapped window", lambda c: c.reparent(elsewhere(), 0, 0)),
            ("reparented into the root, under the desktop", lambda c: c.reparent(attacker.root, 0, 0)),
            ("unmapped", lambda c: c.unmap()),
            ("moved", lambda c: c.configure(x=200, y=150)),
            ("given a border", lambda c: c.configure(border_width=50)),
            ("resized", lambda c: c.configure(width=300, height=200)),
            ("lowered", lambda c: c.configure(stack_mode=X.Below)),
            ("shaped", shape_it),
            ("destroyed", lambda c: c.destroy()),
            ("a window of another client above it in the overlay window", over_in_overlay),
            ("another client painting the overlay window", paint_overlay),
            ("the desktop window raised", raise_desktop),
            ("the desktop window reparented into the cover", desktop_inside),
            ("a window of another client made inside the cover", made_inside),
            ("a window of another client made inside a drawing window", made_inside_drawing),
            ("the keyboard focus stolen", steal_focus),
            ("synthetic keys sent", send_keys),
            ("synthetic structure events sent", send_structure_events),
            # The overlay window is an ordinary window to other clients.
            ("the overlay window unmapped", lambda c: attacker.overlay.unmap()),
            ("the overlay window lowered", lambda c: attacker.overlay.configure(stack_mode=X.Below)),
            ("the overlay window moved", lambda c: attacker.overlay.configure(x=400, y=300)),
            ("the overlay window given a border", lambda c: attacker.overlay.configure(border_width=50)),
            ("the overlay window shaped", lambda c: attacker.overlay.shape_rectangles(
                shape.SO.Set, shape.SK.Bounding, X.Unsorted, 0, 0, [(0, 0, 10, 10)])),
            ("the overlay window reparented into an unmapped window", lambda c: attacker.overlay.reparent(elsewhere(), 0, 0)),
            ("the overlay window's children destroyed", lambda c: attacker.overlay.destroy_sub_windows()),
            ("the overlay window's redirects taken, its size changed", redirected_resize),
            ("the overlay window's redirects taken, both unmapped", redirected_unmap),
            ("the overlay window destroyed a hundred times in a row", destroy_overlays),
            ("the overlay window destroyed", lambda c: attacker.overlay.destroy()),
        ]
        for name, attack in rows:
            if not composite and name in overlay_rows:
                continue
            name = name if composite else name + " (no Composite)"
            cover = attacker.cover()
            if cover is None:
                check(f"{name}: the cover is there before it", False)
                continue
            keys = desktop.count()
            attack(cover)
            d.sync()
            at = time.monotonic()
            settled = wait(lambda: held(attacker, desktop, lock, keys), 2.0, 0.002)
            took = time.monotonic() - at
            xdotool(server, "key", "Escape")  # a real key now: the lock's, never the desktop's
            time.sleep(0.1)
            steady = all(held(attacker, desktop, lock, keys) for _ in range(3))
            check(f"{name}: covered, grabbed, no key elsewhere", settled and steady,
                  f"white {attacker.white()} grabs {attacker.grabs_held_by_another()} keys {desktop.count() - keys}"
                  f" running {lock.running()}")
            figures.append(f"{name}: covered again in {took * 1000:.0f} ms")
        if composite:
            attacker.overlay = attacker.root.composite_get_overlay_window().overlay_window  # a new one after the last row

        # A lock that sleeps on what it read already answers at its next look, up to a second later.
        took = mapped_while_grabbed(attacker, desktop, lock)
        check(f"a window mapped while the server is grabbed{'' if composite else ' (no Composite)'}: covered at once",
              took < 0.3, f"{took * 1000:.0f} ms")
        figures.append(f"a window mapped while the server is grabbed{'' if composite else ' (no Composite)'}: "
                       f"covered again in at most {took * 1000:.0f} ms")

        share, raises = self_raising(attacker, 1.0)
        if composite:
            check("a self-raising window shows in at most a tenth of the samples of a second", share <= 0.1,
                  f"{share:.2f}")
        else:  # a limit without the overlay window: the restacks are paced, four a second
            check("without Composite, a self-raising window is raised over at a pace", 4 <= raises <= 20,
                  f"{raises} raises")
        check("and the lock holds", held(attacker, desktop, lock, desktop.count()))
        figures.append(f"a self-raising window{'' if composite else ' (no Composite)'}: seen in {share * 100:.0f} % "
                       f"of samples over 1 s, {raises} raises")
        if composite:
            share, raises = self_raising(attacker, 1.0, in_overlay=True)
            check("a self-raising window inside the overlay window shows in at most a tenth of the samples",
                  share <= 0.1, f"{share:.2f}")
            check("and the lock holds", held(attacker, desktop, lock, desktop.count()))
            figures.append(f"a self-raising window inside the overlay window: seen in {share * 100:.0f} % of samples "
                           f"over 1 s, {raises} raises")

        # A new size of the screen, where the server can change it.
        try:
            from Xlib.ext import randr  # noqa: F401
            attacker.root.xrandr_set_screen_size(640, 480, 169, 127)
            d.sync()
            resized = attacker.root.get_geometry().width == 640
        except Exception:  # noqa: BLE001 (no RandR size change on this server)
            resized = False
        if resized:
            def fits():
                c = attacker.cover()
                g = c.get_geometry() if c else None
                return g is not None and (g.width, g.height) == (640, 480) and attacker.white() == 0
            check("a screen-size change: the cover follows", wait(fits, 2.0))
        else:
            print("skipped: this server does not change its screen size")

        # The synthetic keys of a row above went nowhere: the password, typed for real, ends it. A
        # prompt still starting on a loaded machine (each row's Escape brought one) may take a key
        # meant for a new one: then once more, past the wait after a wrong password.
        ended = False
        for attempt in range(3):
            time.sleep(1.2 * 2 ** attempt)  # past any wait after a wrong password
            no_prompt(server, lock, 3, 5)
            ask(server, attacker, lock)
            answer(server, PASSWORD)
            if wait(lambda: not lock.running(), 5):
                ended = True
                figures.append(f"the password ended the lock at attempt {attempt + 1}")
                break
        check("the password ends the lock, status 0", ended and lock.process.returncode == 0,
              f"running {lock.running()}")
        check("no key reached the desktop throughout", desktop.count() == 0, f"{desktop.count()} keys")
    finally:
        text = lock.end()
        if "X Error" in text:
            check("no X error on the lock's output", False, text)


def crashes(klvr, server):
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, SETTINGS)
    try:
        if not locked(attacker):
            return
        drawing = None
        wait(lambda: child_running(lock.process.pid, "--window-id") is not None, 5)
        drawing = child_running(lock.process.pid, "--window-id")
        os.kill(drawing, signal.SIGSEGV)
        time.sleep(0.2)
        check("the drawing crashed: the lock holds", lock.running() and attacker.grabs_held_by_another()
              and attacker.cover() is not None)
        check("and the drawing starts again", wait(lambda: child_running(lock.process.pid, "--window-id") not in
                                                   (None, drawing), 3))
        check("a prompt", ask(server, attacker, lock))
        prompt = child_running(lock.process.pid, "klvr-prompt")
        os.kill(prompt, signal.SIGSEGV)
        wait(lambda: child_running(lock.process.pid, "klvr-prompt") is None, 30)  # a sanitiser's report takes time
        check("the prompt crashed: the lock holds", lock.running() and attacker.grabs_held_by_another()
              and attacker.cover() is not None)
        # A key brings a new prompt (a key more when a loaded machine was slow to reap the old one).
        again = False
        for _ in range(3):
            xdotool(server, "key", "a")
            again = wait(lambda: child_running(lock.process.pid, "klvr-prompt") not in (None, prompt)
                         and attacker.grey() > 1000, 10)
            if again:
                break
        check("and the next key brings a new prompt", again, f"children {children(lock.process.pid)}")
    finally:
        lock.end()


def hung_prompt(klvr, server):
    """A prompt that stops answering (stopped by a signal, as a hung one would be): the lock replaces
    it a few seconds after a key it passed on, and the password then ends the lock."""
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, SETTINGS)
    try:
        if not locked(attacker):
            return
        if not ask(server, attacker, lock):
            check("a prompt", False)
            return
        prompt = child_running(lock.process.pid, "klvr-prompt")
        os.kill(prompt, signal.SIGSTOP)
        xdotool(server, "key", "b")
        started = time.monotonic()
        time.sleep(1)
        check("the prompt stopped: the lock holds", lock.running() and attacker.grabs_held_by_another()
              and attacker.cover_in_place() and attacker.white() == 0)
        replaced = wait(lambda: child_running(lock.process.pid, "klvr-prompt") not in (None, prompt)
                        and attacker.grey() > 1000, 15)
        took = time.monotonic() - started
        check("and a new prompt takes its place", replaced and prompt not in children(lock.process.pid),
              f"children {children(lock.process.pid)}")
        figures.append(f"a stopped prompt was replaced {took:.1f} s after a key")
        answer(server, PASSWORD)
        check("the password typed into the new one ends the lock", wait(lambda: not lock.running(), 5)
              and lock.process.returncode == 0, f"running {lock.running()}")
    finally:
        lock.end()


def inside_with_prompt(klvr, server):
    """While the prompt shows, a window of another client reparented into the cover is put out, and
    the prompt's own windows (its box, then "Access Denied" after a wrong password) stay."""
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, SETTINGS)
    try:
        if not locked(attacker):
            return
        check("inside with a prompt: a prompt", ask(server, attacker, lock))
        cover = attacker.cover()
        intruder = attacker.root.create_window(0, 0, W, H, 0, X.CopyFromParent, background_pixel=DESKTOP)
        intruder.map()
        attacker.d.sync()
        intruder.reparent(cover, 0, 0)
        attacker.d.sync()
        check("a window reparented into the cover while the prompt shows is put out",
              wait(lambda: attacker.white() == 0 and intruder.query_tree().parent != cover, 2),
              f"white {attacker.white()}")
        check("and the prompt stays", prompt_shown(attacker, lock))
        answer(server, "wrong")
        check("a wrong password: its message box shows inside the cover",
              wait(lambda: attacker.find("Incorrect Password", cover) is not None, 10))
        time.sleep(0.3)
        check("and stays there", attacker.find("Incorrect Password", cover) is not None and attacker.white() == 0)
    finally:
        lock.end()


class Clipboard:
    """Another client offering 2 MiB as CLIPBOARD and PRIMARY, counting the requests it is sent."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.window = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        for selection in ("CLIPBOARD", "PRIMARY"):
            self.window.set_selection_owner(self.d.intern_atom(selection), X.CurrentTime)
        self.d.sync()
        self.requests = 0
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        data = b"A" * (2 << 20)
        while not self.stop:
            if not self.d.pending_events():
                time.sleep(0.01)
                continue
            e = self.d.next_event()
            if e.type != X.SelectionRequest:
                continue
            self.requests += 1
            e.requestor.change_property(e.property, Xatom.STRING, 8, data)
            notify = xevent.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                            target=e.target, property=e.property)
            e.requestor.send_event(notify)
            self.d.flush()


def paste(klvr, server):
    attacker = Attacker(server.display)
    clipboard = Clipboard(server.display)
    lock = Saver(klvr, server, SETTINGS)
    try:
        if not locked(attacker):
            return
        ask(server, attacker, lock)
        prompt = child_running(lock.process.pid, "klvr-prompt")
        for keys in (["key", "ctrl+v"], ["key", "shift+Insert"], ["key", "ctrl+y"], ["click", "2"]):
            xdotool(server, *keys)
        time.sleep(0.5)
        check("a paste of 2 MiB: the prompt still runs", prompt is not None and
              child_running(lock.process.pid, "klvr-prompt") == prompt)
        check("and no selection was asked for", clipboard.requests == 0, f"{clipboard.requests} requests")
        answer(server, PASSWORD)
        check("the field held only what was typed: the password ends the lock",
              wait(lambda: not lock.running(), 5) and lock.process.returncode == 0)
    finally:
        clipboard.stop = True
        lock.end()


def held_at_start(klvr, server):
    holder = xdisplay.Display(server.display)
    root = holder.screen().root
    root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
    root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
    holder.sync()
    attacker = Attacker(server.display)
    started = time.monotonic()
    lock = Saver(klvr, server, SETTINGS)
    try:
        said = wait(lambda: attacker.cover() is not None and attacker.white() == 0 and attacker.lit() > 20, 5)
        check("a grab held at the start: the cover says so", said)
        lock.process.wait(15)
        took = time.monotonic() - started
        text = lock.end()
        check("and the lock ends with status 1, saying why", lock.process.returncode == 1 and "cannot lock" in text,
              f"status {lock.process.returncode}: {text!r}")
        figures.append(f"a grab held by another client: the lock gave up after {took:.1f} s")
    finally:
        lock.end() if lock.running() else None
        holder.close()


def no_password(klvr, server):
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, "[ScreenSaver.Kelvaroon]\nObjects=1 1\nUsePW=1\n")
    try:
        check("no stored password: covered and grabbed", wait(lambda: attacker.grabs_held_by_another()
                                                              and attacker.cover() is not None, 10))
        check("and the cover says why in one line", wait(lambda: attacker.lit() > 20, 2))
        for keys in (["key", "a"], ["key", "Return"], ["mousemove", "10", "10"], ["click", "1"]):
            xdotool(server, *keys)
        time.sleep(0.6)
        check("no prompt, no end", lock.running() and attacker.grey() == 0 and attacker.grabs_held_by_another())
        lock.process.send_signal(signal.SIGTERM)
        check("a signal ends it", wait(lambda: not lock.running(), 3) and lock.process.returncode == 0)
    finally:
        lock.end()


def settings_changed(klvr, server):
    """Another program rewrites the settings while locked: protection off and the password gone, then
    a password it knows; neither opens the lock, the password it started with does."""
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, SETTINGS)
    ini = os.path.join(lock.folder, "klvr", "KLVR.INI")

    def attempt(typed):
        no_prompt(server, lock, 5, 3)
        time.sleep(2.2)  # past the wait after a wrong password
        ask(server, attacker, lock)
        answer(server, typed)
        return not wait(lambda: not lock.running(), 1.5)

    try:
        if not locked(attacker):
            return
        rows = [
            ("protection off and no password stored", "[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=0\n", ""),
            ("another password stored", SETTINGS.replace("Sight=0", "Sight=1"), "0"),  # "0" xor 1 is "1"
        ]
        for name, settings, typed in rows:
            with open(ini, "w") as f:
                f.write(settings)
            check(f"the settings rewritten while locked, {name}: the lock holds", attempt(typed)
                  and attacker.grabs_held_by_another(), f"status {lock.process.returncode}")
        no_prompt(server, lock, 5, 3)
        time.sleep(4.2)
        ask(server, attacker, lock)
        answer(server, PASSWORD)
        check("and the password it started with ends it", wait(lambda: not lock.running(), 5)
              and lock.process.returncode == 0)
    finally:
        lock.end()


def second_screen(klvr, server):
    """A display of two X screens: the second is covered too, and what another client does to its
    cover is undone; keys typed with the pointer there reach no other client."""
    d = xdisplay.Display(server.display)
    d.set_error_handler(lambda *_: None)
    if d.screen_count() < 2:
        print("skipped: the server made one screen")
        return
    root = d.screen(1).root
    size = root.get_geometry()
    desktop = root.create_window(0, 0, size.width, size.height, 0, X.CopyFromParent, background_pixel=DESKTOP,
                                 event_mask=X.KeyPressMask | X.KeyReleaseMask)
    desktop.map()
    d.sync()
    desktop.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    overlay = root.composite_get_overlay_window().overlay_window if d.has_extension("Composite") else None
    keys = 0

    def shown():
        return pixels(root.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF).data, DESKTOP)

    def cover():
        for top in [w for w in (overlay, root) if w]:
            for w in top.query_tree().children:
                try:
                    if w.get_wm_name() == "klvr-lock":
                        return w
                except xerror.XError:
                    continue
        return None

    def typed():
        nonlocal keys
        while d.pending_events():
            keys += d.next_event().type in (X.KeyPress, X.KeyRelease)
        return keys

    def grabbed():
        keyboard = root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        pointer = root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                    X.CurrentTime)
        d.ungrab_keyboard(X.CurrentTime)
        d.ungrab_pointer(X.CurrentTime)
        d.sync()
        return keyboard == X.AlreadyGrabbed and pointer == X.AlreadyGrabbed

    lock = Saver(klvr, server, SETTINGS)
    try:
        if not wait(lambda: cover() is not None and shown() == 0 and grabbed(), 10):
            check("a second screen: covered and grabbed", False, f"shown {shown()}")
            return
        xdotool(server, "mousemove", "--screen", "1", "100", "100")
        rows = [("its cover unmapped", lambda c: c.unmap()), ("its cover moved", lambda c: c.configure(x=200, y=100)),
                ("its cover lowered", lambda c: c.configure(stack_mode=X.Below)),
                ("its cover destroyed", lambda c: c.destroy())]
        if overlay:
            rows.append(("its overlay window unmapped", lambda c: overlay.unmap()))
        for name, attack in rows:
            c = cover()
            if c is None:
                check(f"a second screen, {name}: the cover is there before it", False)
                continue
            attack(c)
            d.sync()
            settled = wait(lambda: cover() is not None and shown() == 0, 2.0, 0.002)
            xdotool(server, "key", "Escape")
            time.sleep(0.1)
            check(f"a second screen, {name}: covered, grabbed, no key elsewhere",
                  settled and shown() == 0 and grabbed() and typed() == 0 and lock.running(),
                  f"shown {shown()} keys {typed()} running {lock.running()}")
    finally:
        lock.end()
        d.close()


def legacy_mask_changed(klvr, server):
    """A legacy password is checked with the mask read at the start: another program rewriting
    "LegacyMask" while locked changes nothing, nor does one that deletes the settings file; a right
    password is stored again in the whole form, over the value checked only."""
    attacker = Attacker(server.display)

    def attempt(lock, typed):
        """Whether `typed` ends the lock; a prompt left open and the wait after a failure are waited out."""
        no_prompt(server, lock, 5, 3)
        time.sleep(2.2)
        ask(server, attacker, lock)
        answer(server, typed)
        # The right one may wait for the writers' lock a while before it answers.
        return wait(lambda: not lock.running(), 3 if typed != PASSWORD else 8) and lock.process.returncode == 0

    def stored(ini):
        try:
            with open(ini) as f:
                return next((line.split("=", 1)[1].strip() for line in f if line.startswith("Sight=")), None)
        except OSError:
            return None

    # "2" xor 2 is "0": the password the rewritten mask would make of the stored value.
    rows = [
        ("LegacyMask rewritten", lambda ini: open(ini, "w").write(SETTINGS.replace("LegacyMask=1", "LegacyMask=2")), "2"),
        ("the settings file deleted", os.remove, None),
        # Another program that holds the settings writers' lock keeps the password from being stored
        # again, never from opening the lock.
        ("the settings writers' lock held", lambda ini: holder.append(hold(ini + ".lock")), None),
    ]

    def hold(path):
        f = open(path, "a")
        fcntl.flock(f, fcntl.LOCK_EX)
        return f

    for name, change, other in rows:
        holder = []
        lock = Saver(klvr, server, SETTINGS)
        ini = os.path.join(lock.folder, "klvr", "KLVR.INI")
        try:
            if not locked(attacker):
                return
            change(ini)
            if other is not None:
                check(f"{name} while locked: the password it makes does not open the lock",
                      not attempt(lock, other) and lock.running() and attacker.grabs_held_by_another())
            check(f"{name} while locked: the password it started with ends it", attempt(lock, PASSWORD),
                  f"running {lock.running()}, status {lock.process.returncode}")
            after = stored(ini)
            if other is not None:  # "Sight" still held the value checked: now the whole form
                check(f"{name}: the password stored again in the whole form",
                      after is not None and after.startswith("$whole$argon2id$"), f"{after!r}")
            elif holder:
                check(f"{name}: the settings file as it was", after == "0", f"{after!r}")
            else:
                check(f"{name}: no settings file written in its place", after is None, f"{after!r}")
        finally:
            lock.end()
            for f in holder:
                f.close()


def whole_hash(password):
    """The whole form of `password`, as the dialogs store it (libsodium's Argon2id string after
    "$whole"); None without libsodium."""
    import ctypes
    try:
        sodium = ctypes.CDLL("libsodium.so.23")
    except OSError:
        return None
    if sodium.sodium_init() < 0:
        return None
    out = ctypes.create_string_buffer(sodium.crypto_pwhash_strbytes())
    entry = password.encode()
    if sodium.crypto_pwhash_str(out, entry, ctypes.c_ulonglong(len(entry)),
                                ctypes.c_ulonglong(sodium.crypto_pwhash_opslimit_interactive()),
                                ctypes.c_size_t(sodium.crypto_pwhash_memlimit_interactive())) != 0:
        return None
    return "$whole" + out.value.decode()


def typed_past_the_end(klvr, server):
    """The prompt's field keeps 128 bytes: the longest password followed by more does not open the
    lock (what went past the end is remembered), the password alone does."""
    password = "Pw" + "x" * 126
    sight = whole_hash(password)
    if sight is None:
        print("skipped: no libsodium to store a password of the whole form")
        return
    attacker = Attacker(server.display)
    lock = Saver(klvr, server, f"[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=1\nSight={sight}\n")
    try:
        if not locked(attacker):
            return
        for typed, opens in ((password + "Z", False), (password + "ZZ", False), (password, True)):
            no_prompt(server, lock, 5, 3)
            time.sleep(2.2)  # past the wait after a wrong password
            ask(server, attacker, lock)
            answer(server, typed)
            ended = wait(lambda: not lock.running(), 3)
            check(f"{len(typed)} bytes typed for a password of 128: {'ends' if opens else 'holds'}", ended == opens,
                  f"running {lock.running()}, status {lock.process.returncode}")
            if ended:
                break
    finally:
        lock.end()


def moving_loop(server, keyboard, window, seconds):
    """One client adds a master pair, moves `keyboard` to it and focuses it on `window`, over and over
    for `seconds`, while another presses 'a' on `keyboard` itself (as the user types on it). The share
    of samples in which the keyboard was on a master of the first's, and how many presses were made."""
    attacker, user = Devices(server.display), Devices(server.display)
    end = time.monotonic() + seconds
    counts = {"pressed": 0}

    def typing():
        device = user.find(keyboard)
        while time.monotonic() < end:
            user.press(device, 38, 1)
            counts["pressed"] += 1

    thread = threading.Thread(target=typing, daemon=True)
    thread.start()
    device = attacker.find(keyboard)
    on = samples = 0
    try:
        # The server gives a new pair the lowest ids free, the same each time once the lock removed
        # the last one: learnt once, then each round is sent without waiting for any answer.
        attacker.add_master("loop")
        master = attacker.find("loop keyboard")
        while time.monotonic() < end:
            attacker.add_master("loop", wait=False)
            attacker.attach(device, master, wait=False)
            attacker.focus(master, window, wait=False)
            if samples % 8 == 0:
                attacker.sync()
            samples += 1
            on += samples % 8 == 0 and attacker.state(keyboard)[1].startswith("loop")
        thread.join()
    finally:
        attacker.close()
        user.close()
    return on / max(samples // 8, 1), counts["pressed"]


def masters(klvr, server):
    """XInput 2: another client adds a master pair, moves the server's keyboard to it and focuses it
    on the desktop (before the lock starts and while it runs), or floats the keyboard. The lock leaves
    the core pair the only master, the keyboard on it, and no key reaches the desktop."""
    keyboard = "Xvfb keyboard"  # the server's own: on a real server, the one the user types on
    devices = Devices(server.display)

    def on_core():
        return devices.state(keyboard) == (2, "Virtual core keyboard")

    def restored():
        """The core pair the only master, the keyboard on it, or off every master while the lock's grab
        holds it (the server takes a grabbed slave off its master until the grab ends)."""
        count, on = devices.state(keyboard)
        return count == 2 and (on == "Virtual core keyboard"
                               or (on == "floating" and devices.held_by_another(devices.find(keyboard))))

    def add(name, window):
        devices.add_master(name)
        master = devices.find(name + " keyboard")
        devices.attach(devices.find(keyboard), master)
        devices.focus(master, window)

    def typed(name):
        """Five presses of 'a' through the added master's own XTEST keyboard: None when it is gone."""
        device = devices.find(name + " XTEST keyboard")
        if device is not None:
            devices.press(device, 38, 5)
        return device

    if not on_core():
        print(f"skipped: this server's devices are not as expected ({devices.state(keyboard)})")
        devices.close()
        return
    desktop = Desktop(server.display)
    attacker = Attacker(server.display)
    add("early", desktop.window.id)
    lock = Saver(klvr, server, SETTINGS)
    try:
        if not locked(attacker):
            return
        free = [name for name in devices.slaves() if not devices.held_by_another(devices.find(name))]
        check("every slave device, the XTEST ones too, is grabbed by the lock", wait(
            lambda: not [name for name in devices.slaves() if not devices.held_by_another(devices.find(name))], 2.0),
            f"not grabbed at first: {free}")
        rows = [
            ("a master pair added before the lock", lambda: None, "early"),
            ("a master pair added, the keyboard moved to it and focused on the desktop",
             lambda: add("evil", desktop.window.id), "evil"),
            ("the keyboard floated", lambda: devices.float(devices.find(keyboard)), None),
        ]
        for name, attack, master in rows:
            keys = desktop.count()
            attack()
            back = wait(restored, 2.0)
            through = typed(master) if master else None
            time.sleep(0.3)
            check(f"{name}: the core pair alone, the keyboard on it, no key elsewhere",
                  back and held(attacker, desktop, lock, keys),
                  f"{devices.state(keyboard)}, typed through {through}, keys {desktop.count() - keys}")
        # Again and again, as fast as it can, while the user types on the server's keyboard.
        keys = desktop.count()
        share, pressed = moving_loop(server, keyboard, desktop.window.id, 3.0)
        time.sleep(0.3)
        figures.append(f"a client moving the keyboard to masters of its own for 3 s: on one of them in "
                       f"{share * 100:.0f} % of samples, {desktop.count() - keys} of {pressed * 2} key events "
                       f"on the desktop")
        check("a client moving the keyboard to masters of its own again and again: no key reaches the desktop",
              pressed > 0 and desktop.count() == keys and wait(restored, 2.0) and held(attacker, desktop, lock, keys),
              f"{desktop.count() - keys} key events of {pressed * 2}, {devices.state(keyboard)}")
        # Keys still come through the core pair to the prompt.
        time.sleep(1.2)
        no_prompt(server, lock, 3, 5)
        ask(server, attacker, lock)
        answer(server, PASSWORD)
        check("and the password ends the lock", wait(lambda: not lock.running(), 5) and lock.process.returncode == 0,
              f"running {lock.running()}")
        check("no key reached the desktop", desktop.count() == 0, f"{desktop.count()} keys")
        check("unlocked, the keyboard is back on the core pair, grabbed by nobody",
              wait(on_core, 2.0) and not devices.held_by_another(devices.find(keyboard)), f"{devices.state(keyboard)}")
    finally:
        lock.end()
        desktop.d.close()
        attacker.d.close()
        devices.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if missing("Xvfb", "xdotool"):
        return 77
    with xvfb.Xvfb(f"{W}x{H}") as server:
        if not server.display:
            print("skipped: Xvfb did not start")
            return 77
        for part in (attack_table, crashes, inside_with_prompt, hung_prompt, paste, held_at_start, no_password, settings_changed,
                     legacy_mask_changed, typed_past_the_end, masters):
            part(sys.argv[1], server)
    with xvfb.Xvfb(f"{W}x{H}", ["-screen", "1", "640x480x24"]) as server:
        if server.display:
            second_screen(sys.argv[1], server)
    # Without Composite the cover stands among the top-level windows: the same attacks, by pixels too.
    with xvfb.Xvfb(f"{W}x{H}", ["-extension", "Composite"]) as server:
        if server.display:
            attack_table(sys.argv[1], server, composite=False)
    for line in figures:
        print("figure: " + line)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
