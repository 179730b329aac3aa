"""Another client of the display, as the lock tests use one to look at the lock's windows.

Needs python3-xlib (xlib_modules.py exits with 77 without it).
"""
from xlib_modules import xdisplay, xerror


class Onlooker:
    """A connection of its own that ignores X errors (windows go while it looks at them); `overlay`
    is the Composite overlay window where the server has Composite, else None."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.d.set_error_handler(lambda *_: None)
        self.screen = self.d.screen()
        self.root = self.screen.root
        self.overlay = None
        if self.d.has_extension("Composite"):
            self.overlay = self.root.composite_get_overlay_window().overlay_window

    def find(self, name, under=None):
        """The first window named `name` anywhere under `under`, else under the overlay window and the
        root."""
        for top in ([under] if under else [w for w in (self.overlay, self.root) if w]):
            stack = [top]
            while stack:
                w = stack.pop()
                try:
                    if w.get_wm_name() == name:
                        return w
                    stack.extend(w.query_tree().children)
                except xerror.XError:
                    continue
        return None

    def cover(self):
        """The lock's cover window."""
        return self.find("klvr-lock")
