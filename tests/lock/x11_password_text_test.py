#!/usr/bin/env python3
"""Passwords beyond ASCII at the lock, under Xvfb, with a keymap that has Cyrillic, the euro sign, a
letter with diaeresis and a dead diaeresis.

usage: x11_password_text_test.py KLVR

Each row locks with a password stored in the whole form and types keys: the keys open the lock exactly
when their text (UTF-8, dead keys composed) is the password. A key the lock cannot tell (a dead key
followed by a letter it does not combine with) fails the attempt rather than vanish, unless erased.
Last, a password set through the Set Password dialog opens the lock when typed with the same keys.
Exit status 77 (skipped) without Xvfb, xdotool, xmodmap, libsodium or python3-xlib.
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from onlooker import Onlooker  # noqa: E402
from x_checks import Saver, check, child_running, finish, missing, wait, xdotool  # noqa: E402
import xvfb  # noqa: E402

KEYMAP = ["keycode 52 = adiaeresis Adiaeresis", "keycode 53 = Cyrillic_zhe Cyrillic_ZHE",
          "keycode 54 = EuroSign EuroSign", "keycode 55 = dead_diaeresis dead_diaeresis"]
NAMES = {"ä": "adiaeresis", "ж": "Cyrillic_zhe", "€": "EuroSign", "¨": "dead_diaeresis", "⌫": "BackSpace"}
sodium = None


def whole(password):
    """The stored form the dialogs write for `password`: "$whole" and an Argon2id string of its UTF-8."""
    data = password.encode()
    out = ctypes.create_string_buffer(128)
    made = sodium.crypto_pwhash_str(out, data, ctypes.c_ulonglong(len(data)), ctypes.c_ulonglong(2),
                                    ctypes.c_size_t(64 << 20))
    assert made == 0
    return "$whole" + out.value.decode()


def settings(sight):
    return f"[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=1\nSight={sight}\n"


def keys(typed):
    return [NAMES.get(c, c) for c in typed]


def attempt(server, look, lock, typed):
    """A key for the prompt, then `typed` (characters, "¨" the dead key, "⌫" Backspace) and Enter;
    whether the lock ended with status 0."""
    for _ in range(5):  # "Access Denied" after a wrong one stays until answered
        if child_running(lock.process.pid, "klvr-prompt") is None:
            break
        xdotool(server, "key", "Escape")
        wait(lambda: child_running(lock.process.pid, "klvr-prompt") is None, 3)
    shown = False
    for _ in range(3):
        xdotool(server, "key", "space")
        shown = wait(lambda: look.find("Enter Password") is not None, 5)
        if shown:
            break
    check(f"a prompt for {typed!r}", shown)
    time.sleep(0.3)
    xdotool(server, "key", "--delay", "20", *keys(typed), "Return")
    return wait(lambda: not lock.running(), 4) and lock.process.returncode == 0


def rows(klvr, server, look):
    table = [
        # (stored password, [(keys typed, opens)])
        ("1", [("ж1", False), ("1", True)]),
        ("ж1", [("1", False), ("ж1", True)]),
        ("1", [("€1", False), ("1", True)]),
        ("€1", [("1", False), ("€1", True)]),
        ("ä1", [("a1", False), ("ä1", True)]),
        ("ä1", [("¨a1", True)]),
        ("1", [("¨q1", False), ("¨q⌫1", True)]),
    ]
    for password, tries in table:
        lock = Saver(klvr, server, settings(whole(password)))
        try:
            if not wait(lambda: look.cover() is not None, 10):
                check(f"{password!r}: the lock covers", False, lock.end())
                continue
            for n, (typed, opens) in enumerate(tries):
                if n:
                    time.sleep(1.3)  # past the wait after a wrong password
                got = attempt(server, look, lock, typed)
                check(f"stored {password!r}: typing {typed!r} {'opens' if opens else 'does not open'} the lock",
                      got == opens, f"running {lock.running()}")
                if got:
                    break
        finally:
            lock.end()


def dialog(klvr, server, look):
    """The Set Password dialog takes the same keys; its password opens the lock typed with them."""
    typed = "ж€¨aä1"
    saver = Saver(klvr, server, "[ScreenSaver.Kelvaroon]\nObjects=0 0\nUsePW=0\n", args=["-c"])
    ini = os.path.join(saver.folder, "klvr", "KLVR.INI")
    try:
        check("the configuration dialog", wait(lambda: look.find("Kelvaroon 3D") is not None, 10))
        time.sleep(1)
        # No window manager gives it the focus, and the last lock left it nowhere.
        xdotool(server, "search", "--name", "^Kelvaroon 3D$", "windowfocus", "--sync")
        xdotool(server, "key", "alt+p")
        check("the Set Password dialog", wait(lambda: look.find("Set Password") is not None, 5))
        time.sleep(0.5)
        xdotool(server, "search", "--name", "^Set Password$", "windowfocus", "--sync")
        xdotool(server, "key", "--delay", "30", *keys(typed), "Tab")
        xdotool(server, "key", "--delay", "30", *keys(typed), "Return")
        stored = ""
        if wait(lambda: "Sight=" in open(ini).read(), 5):
            stored = open(ini).read().split("Sight=")[1].split("\n")[0]
        check("the dialog stored the password in the whole form", stored.startswith("$whole$"), open(ini).read())
    finally:
        saver.end()
    if not stored:
        return
    text = stored[len("$whole"):].encode()
    for candidate, same in (("ж€ää1", True), ("ж€a1", False)):
        data = candidate.encode()
        verified = sodium.crypto_pwhash_str_verify(text, data, ctypes.c_ulonglong(len(data))) == 0
        check(f"the dialog's password is {candidate!r}" if same else f"and not {candidate!r}", verified == same)
    lock = Saver(klvr, server, settings(stored))
    try:
        if wait(lambda: look.cover() is not None, 10):
            check("the dialog's password, typed with the same keys, opens the lock", attempt(server, look, lock, typed))
        else:
            check("the lock covers", False)
    finally:
        lock.end()


def main():
    global sodium
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if missing("Xvfb", "xdotool", "xmodmap"):
        return 77
    library = ctypes.util.find_library("sodium")
    if library is None:
        print("skipped: libsodium is missing")
        return 77
    sodium = ctypes.CDLL(library)
    if sodium.sodium_init() < 0:
        print("skipped: libsodium did not start")
        return 77
    with xvfb.Xvfb("800x600") as server:
        if not server.display:
            print("skipped: Xvfb did not start")
            return 77
        mapped = subprocess.run(["xmodmap", *sum((["-e", line] for line in KEYMAP), [])], env=server.env())
        if mapped.returncode != 0:
            print("skipped: xmodmap did not set the keymap")
            return 77
        look = Onlooker(server.display)
        rows(sys.argv[1], server, look)
        dialog(sys.argv[1], server, look)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
