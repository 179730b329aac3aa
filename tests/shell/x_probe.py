#!/usr/bin/env python3
"""A second X client for the display tests, through libX11 itself (no toolkit).

  x_probe.py grab                 try to grab keyboard and pointer once; prints "keyboard K pointer P"
                                  (0 had, 1 held by another client, 3 not viewable), then lets go
  x_probe.py hold SECONDS         grabs both (waits until it can), prints "held", keeps them SECONDS
  x_probe.py first-grab FILE      prints "watching" once it is connected, waits until a window covers
                                  the middle of the screen, then until another client holds both
                                  grabs; prints "covered S locked S", where
                                  each S says whether FILE held a "Message=" line at that moment
                                  (after-load) or not (before-load)
  x_probe.py keep-on-top SECONDS  maps a small window that raises itself whenever another covers it,
                                  for SECONDS; prints "raises N", how often it had to
  x_probe.py find NAME            prints the id (0x...) of a window named NAME, looked for under the
                                  Composite overlay window (where the lock's cover is) and the root;
                                  nothing when there is none
"""
import ctypes
import sys
import time

GRAB_MODE_ASYNC = 1
CURRENT_TIME = 0
POINTER_MASK = (1 << 2) | (1 << 3) | (1 << 6)  # buttons and motion

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                           ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
ulong_p = ctypes.POINTER(ctypes.c_ulong)
int_p = ctypes.POINTER(ctypes.c_int)
x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p, int_p, int_p, int_p, int_p,
                            ctypes.POINTER(ctypes.c_uint)]

x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class XVisibilityEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("state", ctypes.c_int)]


x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.POINTER(XSetWindowAttributes)]
CW_OVERRIDE_REDIRECT = 1 << 9
VISIBILITY_CHANGE_MASK = 1 << 16
VISIBILITY_NOTIFY = 15
VISIBILITY_UNOBSCURED = 0

x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p, ctypes.POINTER(ulong_p),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XFree.argtypes = [ctypes.c_void_p]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, error: 0)  # windows go while we look at them
x.XSetErrorHandler.argtypes = [ERROR_HANDLER]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("x_probe: cannot open the display")
root = x.XDefaultRootWindow(display)


def try_grab():
    keyboard = x.XGrabKeyboard(display, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
    pointer = x.XGrabPointer(display, root, 1, POINTER_MASK, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0, CURRENT_TIME)
    return keyboard, pointer


def window_under_pointer():
    """The top-level window under the pointer, 0 when there is none (a query, no grab)."""
    root_return, child = ctypes.c_ulong(), ctypes.c_ulong()
    rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    mask = ctypes.c_uint()
    x.XQueryPointer(display, root, ctypes.byref(root_return), ctypes.byref(child), ctypes.byref(rx), ctypes.byref(ry),
                    ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
    return child.value


def load_state(path):
    try:
        with open(path, encoding="latin-1") as f:
            return "after-load" if any(line.startswith("Message=") for line in f) else "before-load"
    except OSError:
        return "before-load"


def let_go():
    x.XUngrabKeyboard(display, CURRENT_TIME)
    x.XUngrabPointer(display, CURRENT_TIME)
    x.XSync(display, 0)


command = sys.argv[1] if len(sys.argv) > 1 else ""
if command == "grab":
    keyboard, pointer = try_grab()
    let_go()
    print(f"keyboard {keyboard} pointer {pointer}", flush=True)
elif command == "hold":
    while try_grab() != (0, 0):
        let_go()
        time.sleep(0.01)
    print("held", flush=True)
    time.sleep(float(sys.argv[2]))
    let_go()
elif command == "first-grab":
    print("watching", flush=True)
    end = time.monotonic() + 20
    covered = None
    while time.monotonic() < end and covered is None:
        if window_under_pointer():
            covered = load_state(sys.argv[2])
        else:
            time.sleep(0.002)
    # A grab of ours in the moment between the saver's map and its grab would hold it off: wait a little.
    time.sleep(0.05)
    locked = None
    while covered is not None and time.monotonic() < end and locked is None:
        got = try_grab()
        let_go()
        if got == (1, 1):
            locked = load_state(sys.argv[2])
        else:
            time.sleep(0.005)
    print("covered", covered or "never", "locked", locked or "never", flush=True)
elif command == "keep-on-top":
    # Another always-on-top client, as a panel or a notification might be: it bypasses the window
    # manager and answers every covering with a raise.
    window = x.XCreateSimpleWindow(display, root, 0, 0, 100, 40, 0, 0, 0xFFFFFF)
    attributes = XSetWindowAttributes(override_redirect=1)
    x.XChangeWindowAttributes(display, window, CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
    x.XSelectInput(display, window, VISIBILITY_CHANGE_MASK)
    x.XMapRaised(display, window)
    x.XFlush(display)
    event = (ctypes.c_long * 24)()  # an XEvent
    raises = 0
    end = time.monotonic() + float(sys.argv[2])
    while time.monotonic() < end:
        if not x.XPending(display):
            time.sleep(0.0005)
            continue
        x.XNextEvent(display, event)
        seen = ctypes.cast(event, ctypes.POINTER(XVisibilityEvent)).contents
        if seen.type == VISIBILITY_NOTIFY and seen.state != VISIBILITY_UNOBSCURED:
            x.XRaiseWindow(display, window)
            x.XFlush(display)
            raises += 1
    print("raises", raises, flush=True)
elif command == "find":
    x.XSetErrorHandler(ignore_errors)
    tops = []
    try:
        composite = ctypes.CDLL("libXcomposite.so.1")
        composite.XCompositeGetOverlayWindow.restype = ctypes.c_ulong
        composite.XCompositeGetOverlayWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        tops.append(composite.XCompositeGetOverlayWindow(display, root))
    except OSError:
        pass
    tops.append(root)
    found = None
    for top in tops:
        stack = [top]
        while stack and found is None:
            w = stack.pop()
            name = ctypes.c_char_p()
            if x.XFetchName(display, w, ctypes.byref(name)) and name.value is not None:
                if name.value.decode("latin-1") == sys.argv[2]:
                    found = w
            root_return, parent = ctypes.c_ulong(), ctypes.c_ulong()
            kids, count = ulong_p(), ctypes.c_uint()
            if x.XQueryTree(display, w, ctypes.byref(root_return), ctypes.byref(parent), ctypes.byref(kids),
                            ctypes.byref(count)):
                stack.extend(kids[i] for i in range(count.value))
                if kids:
                    x.XFree(kids)
        if found is not None:
            break
    if found is not None:
        print(hex(found), flush=True)
else:
    sys.exit(__doc__)
x.XCloseDisplay(display)
