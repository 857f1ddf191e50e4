#!/usr/bin/env python3
"""What frosted glass costs while a terminal scrolls beneath it: the processor time of Velmora, of
the X server and of picom (when it runs) over a stretch of seconds, for several builds side by side
in one run, under openbox with and without picom.

Usage: bench/glass_cpu.py [--seconds N] [--kwin] NAME=PATH/TO/velmora [NAME=...]
Each build is measured in turn for every case before the next case starts, so that the machine's
load weighs on all of them alike. Cases: the terminal alone with Velmora idle, a 700 x 400 glass
mask over it (tied to the terminal, as a mask drawn over a window is: it rides inside its frame),
the glass cover over the whole 1920 x 1080 screen.
--kwin: under kwin_x11 instead of openbox/picom, once with KWin's blur effect on (glass lets KWin
frost it) and once with it switched off over D-Bus (Velmora's own frost), KWin's CPU beside."""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

# Full lines of numbers that change on every screen: the worst case for glass to keep up with.
SCROLL = "while :; do seq 1 100000 | paste -sd \" \" | fold -w 159; done"
MASK_DRAG = (400, 300, 1100, 700)
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def refreshes(s, window):
    if window is None:
        return 0
    out = s.prop(window, "_VELMORA_GLASS_REFRESHES")
    return int(out.split("=")[1]) if "=" in out else 0


def measure(s, pids, seconds, glass):
    before = {name: cpu_seconds(pid) for name, pid in pids.items()}
    counted = refreshes(s, glass)
    began = time.monotonic()
    time.sleep(seconds)  # the stretch measured, not a wait for a condition
    elapsed = time.monotonic() - began
    result = {name: 100.0 * (cpu_seconds(pid) - before[name]) / elapsed for name, pid in pids.items()}
    result["rate"] = (refreshes(s, glass) - counted) / elapsed
    return result


def open_session(compositor):
    if compositor.startswith("kwin"):
        from kwin_session import KWinSession
        return KWinSession()
    return Session(picom=compositor == "on")


def run_case(binary, case, compositor, seconds):
    harness.VELMORA_BIN = binary
    picom = compositor == "on"
    with open_session(compositor) as s:
        if compositor == "kwin-noblur":
            s.effects("unloadEffect", "blur")
            wait_until(lambda: not s.blur_loaded(), 10, "KWin's blur off")
        s.write_settings("[General]\nonboarded=true\n")
        s.env["VELMORA_GLASS_DEBUG"] = "1"  # counts refreshes in a window property
        s.start_velmora()
        s.spawn(["xterm", "-T", "scroll", "-geometry", "160x56+250+200", "-e", "sh", "-c", SCROLL])
        wait_until(lambda: s.find_client("scroll"), 15, "xterm")
        glass = None
        if case == "mask":
            assert s.velmora("blur-area").returncode == 0
            wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
            s.drag(*MASK_DRAG)
            glass = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]
        elif case == "cover":
            assert s.velmora("cover").returncode == 0
            glass = wait_until(lambda: s.visible_windows("Velmora cover"), 10, "cover")[0]
        time.sleep(2)  # settling: the glass's first reads, xterm's first screens
        pids = {"velmora": s.velmora_proc.pid, "Xvfb": s.procs[0].pid}
        if picom:
            pids["picom"] = next(p.pid for p in s.procs if os.path.basename(p.args[0]) == "picom")
        if compositor.startswith("kwin"):
            pids["kwin"] = s.kwin.pid
        if os.environ.get("GLASS_CPU_SHOTS"):
            s.screenshot(os.path.join(os.environ["GLASS_CPU_SHOTS"], "%s-%s-%s" % (
                os.path.basename(binary), case, compositor)))
        return measure(s, pids, seconds, glass)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--cases", default="idle,mask,cover")
    parser.add_argument("--picom", default="off,on")
    parser.add_argument("--kwin", action="store_true", help="under kwin_x11, its blur on and off")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    compositors = ["kwin-blur", "kwin-noblur"] if args.kwin else args.picom.split(",")
    third = "kwin" if args.kwin else "picom"
    print("%-11s %-6s %-10s %8s %8s %8s %10s" % ("compositor" if args.kwin else "picom", "case", "build",
                                                "velmora", "Xvfb", third, "refresh/s"))
    for compositor in compositors:
        for case in args.cases.split(","):
            for name, binary in builds:
                r = run_case(os.path.abspath(binary), case, compositor, args.seconds)
                print("%-11s %-6s %-10s %7.1f%% %7.1f%% %8s %10.1f" % (
                    compositor, case, name, r["velmora"], r["Xvfb"], "%.1f%%" % r[third] if third in r else "-",
                    r["rate"]), flush=True)


if __name__ == "__main__":
    main()
