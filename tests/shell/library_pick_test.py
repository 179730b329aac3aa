#!/usr/bin/env python3
"""The random pick over a small photo library, through the saver run by klvr-render --steps: every
start shows a photo not shown before until all were shown, savers started together show different
photos, hidden folders and other files are never shown, and without "Subfolders" only the top
folder counts. Each photo is one flat colour, so the rendered screen tells which one was picked."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import render  # noqa: E402

RENDER = sys.argv[1]
failures = []


def check(what, ok):
    if not ok:
        print("FAIL: " + what)
        failures.append(what)


def main():
    work = tempfile.mkdtemp(prefix="klvr-library-pick-")
    try:
        lib = os.path.join(work, "Pictures")
        photos = {}  # relative path -> colour index
        names = ["top%d.bmp" % i for i in range(4)] + ["2024/Summer/s%d.BMP" % i for i in range(5)] + \
                ["2024/w%d.bmp" % i for i in range(3)] + ["2025/a/b/c/deep%d.bmp" % i for i in range(3)]
        for n, name in enumerate(names):
            photos[name] = 20 + 9 * n
        hidden = {".thumbnails/t.bmp": 200, "2024/.cache/c.bmp": 210}
        for name, colour in list(photos.items()) + list(hidden.items()):
            path = os.path.join(lib, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            render.write_bmp8(path, 8, 8, lambda x, y, c=colour: c)
        for other in ("notes.txt", "2024/list.csv", "anim.gif"):
            with open(os.path.join(lib, other), "w") as f:
                f.write("not a photo")
        os.symlink(lib, os.path.join(lib, "2024", "loop"))

        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_STATE_HOME=os.path.join(work, "state"))

        def command(name, random, subfolders, out):
            ini = out + ".ini"
            with open(ini, "w") as f:
                f.write("[ScreenSaver.Kelvaroon]\nObjects=1 0\nAttitude=0 0 0 0\nMovement=0 0 0\nType=0\nSize=0\n"
                        "RandomImage=%d\nSubfolders=%d\nFileName=%s\n" % (random, subfolders, name))
            return [RENDER, "--ini", ini, "--steps", "2", "--screen", "160x120", "--png", out]

        def digest(path):
            with open(path, "rb") as f:
                return hashlib.sha256(f.read()).hexdigest()

        # What each photo looks like, shown by name.
        looks = {}
        for i, name in enumerate(list(photos) + list(hidden)):
            out = os.path.join(work, "ref%d.png" % i)
            rc = subprocess.run(command(os.path.join(lib, name), 0, 0, out), env=env).returncode
            check("photo %s renders" % name, rc == 0)
            looks[digest(out)] = name
        check("every photo looks different", len(looks) == len(photos) + len(hidden))

        run = [0]

        def starts(count, subfolders, together=1):
            """Runs `count` rounds of `together` savers at once; the photos each round showed."""
            rounds = []
            for _ in range(count):
                outs, procs = [], []
                for _ in range(together):
                    run[0] += 1
                    out = os.path.join(work, "run%d.png" % run[0])
                    outs.append(out)
                    procs.append(subprocess.Popen(command(os.path.join(lib, "x.bmp"), 1, subfolders, out), env=env))
                shown = []
                for proc, out in zip(procs, outs):
                    check("a start shows a photo", proc.wait() == 0)
                    shown.append(looks.get(digest(out), "?") if os.path.exists(out) else "?")
                rounds.append(shown)
            return rounds

        everything = [s[0] for s in starts(len(photos), 1)]
        check("a whole cycle shows every photo once: %s" % everything, sorted(everything) == sorted(photos))
        again = [s[0] for s in starts(len(photos), 1)]
        check("and the next cycle again: %s" % again, sorted(again) == sorted(photos))
        check("no photo twice in a row across the cycles", everything[-1] != again[0])

        for shown in starts(4, 1, together=3):
            check("savers started together differ: %s" % shown, len(set(shown)) == 3 and "?" not in shown)

        top = [s[0] for s in starts(4, 0)]
        check("without subfolders only the top folder: %s" % top, sorted(top) == sorted(n for n in photos if "/" not in n))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
