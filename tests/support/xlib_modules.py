"""python3-xlib for the X tests: the modules they use, found under any interpreter.

Importing this module exits with 77 (skipped) when python3-xlib is missing.
"""
import sys

try:
    from Xlib import X, Xatom, display as xdisplay, error as xerror
    from Xlib.ext import composite, shape  # noqa: F401 (they add the requests)
    from Xlib.protocol import event as xevent
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-xlib under another interpreter
    try:
        from Xlib import X, Xatom, display as xdisplay, error as xerror
        from Xlib.ext import composite, shape  # noqa: F401
        from Xlib.protocol import event as xevent
    except ImportError:
        print("skipped: python3-xlib is missing")
        sys.exit(77)

__all__ = ["X", "Xatom", "xdisplay", "xerror", "composite", "shape", "xevent"]
