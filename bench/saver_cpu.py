#!/usr/bin/env python3
"""CPU and wakeups of the running saver and of the X server it draws through, under Xvfb or Xorg.

For each display size: starts Xvfb, measures the server alone, then runs klvr full screen and in a
daemon's window (a plain X window made here, named in XSCREENSAVER_WINDOW), that window shown,
unmapped, and covered whole by another, and prints the share of one core the saver used, its
context switches a second (voluntary and not, of all its threads, from /proc/PID/task/*/status; the
involuntary ones, preemptions on a busy machine, again under "forced/s") and
the server's share above its idle share, from the scheduler's nanosecond count of each thread
(/proc/PID/task/*/schedstat). Last, the daemon's own flipscreen3d (-root, in the same kind of
window) is measured the same way, as the yardstick for the saver's CPU: the saver's share of its
CPU is printed, alone and with the X server's extra added to each. Run by hand:

    bench/saver_cpu.py [--build build] [--seconds 20] [--warmup 4] [--sizes 1920x1080,3840x2160]
                       [--photo FILE | --make-photo 4000x3000] [--peer PROGRAM] [--server xvfb|xorg]

--server xorg runs Xorg with the dummy video driver instead of Xvfb (a server as a desktop has one,
with its own drawing code).

The settings are the defaults (textured cube, sparkles) in a fresh configuration folder; --photo
names an image to show instead of the default photo, --make-photo makes one of that size. The saver's
resident memory at the end of each run is printed too.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xvfb import DaemonWindow, Xvfb  # noqa: E402
import xorg_dummy  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time of the process's threads. The scheduler's own count (nanoseconds, in schedstat) where
    the kernel has it: the clock ticks of /proc/PID/stat are 10 ms, too coarse for a saver that uses
    a few milliseconds a second."""
    try:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def switches(pid):
    """Voluntary and involuntary context switches of the process, all its threads (the process's own
    status counts its first thread only)."""
    voluntary = involuntary = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        involuntary += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return voluntary, involuntary


def measure(pids, seconds):
    """Per pid: per cent of one core, and context switches a second (all, and the involuntary ones)."""
    before = [(cpu_seconds(p), switches(p)) for p in pids]
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    result = []
    for p, (c, (v, i)) in zip(pids, before):
        v2, i2 = switches(p)
        result.append(((cpu_seconds(p) - c) / elapsed * 100, ((v2 - v) + (i2 - i)) / elapsed, (i2 - i) / elapsed))
    return result


def run_saver(klvr, display, config, env_extra, args):
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config, **env_extra)
    return subprocess.Popen([klvr] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warmup", type=float, default=4)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--server", choices=("xvfb", "xorg"), default="xvfb",
                        help="Xvfb, or Xorg with the dummy video driver (xserver-xorg-video-dummy)")
    parser.add_argument("--photo", help="an image file to show instead of the default photo")
    parser.add_argument("--make-photo", metavar="WxH",
                        help="show a JPEG photo of this size made with ImageMagick (4000x3000: 12 megapixels)")
    parser.add_argument("--peer", default="/usr/libexec/xscreensaver/flipscreen3d",
                        help="a program measured beside the saver in a daemon's window (xscreensaver-gl's flipscreen3d)")
    args = parser.parse_args()
    klvr = os.path.abspath(os.path.join(args.build, "bin", "klvr"))
    if not os.access(klvr, os.X_OK):
        sys.exit(f"no saver at {klvr}: build first")
    config = tempfile.mkdtemp(prefix="klvr-cpu-")
    os.makedirs(os.path.join(config, "klvr"))
    if args.make_photo:
        args.photo = os.path.join(config, "photo.jpg")
        subprocess.run(["convert", "-size", args.make_photo, "gradient:navy-orange", "-swirl", "200",
                        "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "90", args.photo], check=True)
    if args.photo:
        photo = os.path.abspath(args.photo)
        with open(os.path.join(config, "klvr", "KLVR.INI"), "w") as f:
            f.write(f"[ScreenSaver.Kelvaroon]\nFileName={photo}\n")

    print(f"{'display':>10} {'mode':>16} {'saver %':>8} {'switches/s':>10} {'forced/s':>8} {'X extra %':>9} {'X idle %':>8} "
          f"{'saver RSS MiB':>13}")
    try:
        for size in args.sizes.split(","):
            if args.server == "xorg":
                if (why := xorg_dummy.available()):
                    sys.exit(why)
                xvfb = xorg_dummy.DummyXorg(*(int(n) for n in size.split("x")))
            else:
                xvfb = Xvfb(size)
            display = xvfb.display
            if not display:
                sys.exit(f"{args.server} did not start")
            try:
                time.sleep(1)
                ((idle, _, _),) = measure([xvfb.process.pid], args.seconds)
                drawing = drawing_server = None
                for mode in ("full screen", "daemon window", "daemon unmapped", "daemon covered"):
                    window = DaemonWindow(display) if mode != "full screen" else None
                    env = {"XSCREENSAVER_WINDOW": hex(window.id)} if window else {}
                    saver = run_saver(klvr, display, config, env, ["-root"] if window else [])
                    cover = None
                    try:
                        time.sleep(args.warmup)
                        if saver.poll() is not None:
                            sys.exit(f"klvr ended early with status {saver.returncode}")
                        if mode == "daemon unmapped":
                            window.unmap()
                        elif mode == "daemon covered":
                            cover = DaemonWindow(display)
                        time.sleep(0.5)
                        (saver_pct, saver_cs, saver_forced), (server_pct, _, _) = measure([saver.pid, xvfb.process.pid], args.seconds)
                        rss = rss_kib(saver.pid) / 1024
                    finally:
                        stop(saver)
                        if cover:
                            cover.close()
                        if window:
                            window.close()
                    if mode == "daemon window":
                        drawing, drawing_server = saver_pct, server_pct - idle
                    print(f"{size:>10} {mode:>16} {saver_pct:8.2f} {saver_cs:10.1f} {saver_forced:8.1f} {server_pct - idle:9.2f} "
                          f"{idle:8.2f} {rss:13.1f}", flush=True)
                if args.peer and os.access(args.peer, os.X_OK):
                    window = DaemonWindow(display)
                    peer = subprocess.Popen([args.peer, "-root"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            env=dict(os.environ, DISPLAY=display, XSCREENSAVER_WINDOW=hex(window.id)))
                    try:
                        time.sleep(args.warmup)
                        (peer_pct, peer_cs, peer_forced), (server_pct, _, _) = measure([peer.pid, xvfb.process.pid], args.seconds)
                    finally:
                        stop(peer)
                        window.close()
                    name = os.path.basename(args.peer)
                    print(f"{size:>10} {name:>16} {peer_pct:8.2f} {peer_cs:10.1f} {peer_forced:8.1f} {server_pct - idle:9.2f} "
                          f"{idle:8.2f}")
                    if drawing is not None and peer_pct > 0:
                        both = drawing + max(drawing_server, 0)
                        peer_both = peer_pct + max(server_pct - idle, 0)
                        print(f"{size:>10} saver / {name}: 1/{peer_pct / max(drawing, 1e-9):.0f} of its CPU; "
                              f"with the X server's extra for each: 1/{peer_both / max(both, 1e-9):.0f}", flush=True)
            finally:
                xvfb.stop()
    finally:
        shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    main()
