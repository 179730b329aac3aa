#!/usr/bin/env python3
"""The screen-saver daemon's entry (klvr.xml): well formed, only the elements the daemon's own entries
use, and every switch it passes is one klvr takes: listed by --help and accepted with every value the
panel can send (klvr without a display then stops at the display, not at the option)."""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

klvr, entry = sys.argv[1], sys.argv[2]
failures = 0


def fail(text):
    global failures
    failures += 1
    print("FAIL: " + text)


# The daemon's element set, as its own entries and its README give it.
DAEMON_ELEMENTS = {"screensaver", "command", "boolean", "number", "select", "option", "string", "file",
                   "hgroup", "vgroup", "_description", "video", "xscreensaver-updater",
                   "xscreensaver-text", "xscreensaver-image"}
ATTRIBUTES = {
    "screensaver": {"name", "_label", "gl"}, "command": {"arg"}, "boolean": {"id", "_label", "arg-set", "arg-unset"},
    "number": {"id", "type", "arg", "_label", "_low-label", "_high-label", "low", "high", "default", "convert"},
    "select": {"id"}, "option": {"id", "_label", "arg-set"}, "file": {"id", "_label", "arg"},
    "string": {"id", "_label", "arg"}, "hgroup": set(), "vgroup": set(), "_description": set(),
}

root = ET.parse(entry).getroot()  # raises when not well formed
if root.tag != "screensaver" or root.get("name") != "klvr" or root.get("_label") != "Kelvaroon 3D":
    fail("the root is not <screensaver name=\"klvr\" _label=\"Kelvaroon 3D\">")

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XSCREENSAVER_WINDOW")}
env["XDG_CONFIG_HOME"] = "/nonexistent/klvr-entry-test"
help_text = subprocess.run([klvr, "--help"], capture_output=True, text=True, env=env).stdout


def accepted(args):
    """klvr takes these words: it goes on to look for the display."""
    r = subprocess.run([klvr] + args, capture_output=True, text=True, env=env)
    return r.returncode == 1 and "DISPLAY is not set" in r.stderr, r.stderr.strip()


def check_switch(words, where):
    switch = words[0]
    if switch != "-root" and ("  " + switch + " ") not in help_text and ("  " + switch + ",") not in help_text \
            and (", " + switch + " ") not in help_text and (", " + switch + "\n") not in help_text \
            and ("  " + switch + "\n") not in help_text:
        fail(f"{where}: {switch} is not in klvr --help")
    ok, err = accepted(words)
    if ok:
        print(f"ok: {where}: klvr takes {' '.join(words)}")
    else:
        fail(f"{where}: klvr refuses {' '.join(words)}: {err}")


controls = 0
for e in root.iter():
    if e.tag not in DAEMON_ELEMENTS:
        fail(f"<{e.tag}> is none of the daemon's elements")
        continue
    extra = set(e.attrib) - ATTRIBUTES.get(e.tag, set(e.attrib))
    if extra:
        fail(f"<{e.tag}> has attributes the daemon does not know: {sorted(extra)}")
    where = f"<{e.tag} id=\"{e.get('id')}\">"
    if e.tag == "command":
        check_switch(e.get("arg").split(), where)
    elif e.tag == "boolean":
        controls += 1
        for a in ("arg-set", "arg-unset"):
            if e.get(a):
                check_switch(e.get(a).split(), where)
    elif e.tag == "option":
        if e.get("arg-set"):
            check_switch(e.get("arg-set").split(), where)
    elif e.tag == "number":
        controls += 1
        arg = e.get("arg")
        if "%" not in arg:
            fail(f"{where}: its arg has no %")
        for v in (e.get("low"), e.get("high"), e.get("default")):
            check_switch(arg.replace("%", v).split(), where + " at " + v)
    elif e.tag in ("file", "string"):
        controls += 1
        check_switch(e.get("arg").replace("%", "/tmp").split(), where)
    elif e.tag == "select":
        controls += 1
        options = e.findall("option")
        if sum(1 for o in options if not o.get("arg-set")) != 1:
            fail(f"{where}: one option, the default, passes nothing")
        if len({o.get("arg-set").split()[0] for o in options if o.get("arg-set")}) != 1:
            fail(f"{where}: every option starts with the same switch")

# Peers in the daemon's panel offer 8 to 11 controls.
if controls < 8:
    fail(f"only {controls} controls")
else:
    print(f"ok: {controls} controls")
print("all passed" if failures == 0 else f"{failures} failed")
sys.exit(1 if failures else 0)
