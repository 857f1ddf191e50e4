#!/usr/bin/env python3
"""How often a window that raises itself every 5 ms shows above the cover in a screen recording
(ffmpeg x11grab, 60 frames a second), without a compositor and under picom with each backend and
with the cover asking to bypass the compositor; and what a self-raising window above a mask costs
Velmora in CPU (the masks' back-off), beside Velmora's idle CPU.

Usage: bench/cover_raise.py [velmora ...]   (default build/velmora; give an older build as well to
compare in the same run)."""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
import recording  # noqa: E402
from harness import Session, wait_until  # noqa: E402

RAISER = (100, 100, 300, 200)
FRAMES = 180
PICOM = {
    "none": None,
    "picom xrender": ["--backend", "xrender"],
    "picom glx": ["--backend", "glx"],
    "picom xr_glx_hybrid": ["--backend", "xr_glx_hybrid"],
}


def start_raiser(s, interval_ms=5):
    proc = s.spawn(["/usr/bin/python3", os.path.join(HERE, "..", "tests", "e2e", "self_raiser.py")] +
                   [str(v) for v in RAISER] + [str(interval_ms)])
    wait_until(lambda: proc.poll() is None and s.find_client("self-raiser"), 10, "the self-raising window")
    return proc


def start_picom(s, args):
    before = len(s.tree())
    proc = s.spawn(["picom", "--experimental-backends", "--unredir-if-possible"] + args)
    try:
        wait_until(lambda: proc.poll() is not None or len(s.tree()) > before, 10, "picom")
    except harness.Timeout:
        return None
    return proc if proc.poll() is None else None


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_over(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)  # the measuring interval itself
    return cpu_seconds(pid) - before


def cover_leak(picom_args, bypass):
    """Fraction of recorded frames in which the self-raising window shows above the cover."""
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\n")
        picom = None
        if picom_args is not None:
            picom = start_picom(s, picom_args)
            if not picom:
                return None
        s.start_velmora()
        raiser = start_raiser(s)
        s.velmora("cover")
        covers = wait_until(lambda: s.visible_windows("Velmora cover"), 10, "the cover")
        if bypass:
            for c in covers:
                s.run(["xprop", "-id", c, "-f", "_NET_WM_BYPASS_COMPOSITOR", "32c", "-set",
                       "_NET_WM_BYPASS_COMPOSITOR", "1"])
        frames = recording.record(s.display, RAISER, 60, FRAMES)
        assert raiser.poll() is None and s.velmora_proc.poll() is None
        if picom is not None and picom.poll() is not None:
            return None  # the compositor gave up during the recording: the figure would be another row's
        return recording.frames_showing_white(frames) / len(frames)


def mask_cost():
    """Velmora's CPU seconds per second: idle with one mask, then with a window raising itself above it."""
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\n")
        s.start_velmora()
        s.velmora("blur-area")
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "the selection overlay")
        s.run(["xdotool", "mousemove", "--sync", "150", "150", "mousedown", "1", "mousemove", "--sync", "250",
               "200", "mousemove", "--sync", "350", "250", "mouseup", "1"])
        wait_until(lambda: s.status()["masks"] == 1, 10, "the mask")
        pid = s.velmora_proc.pid
        idle = cpu_over(pid, 5) / 5
        start_raiser(s)
        fighting = cpu_over(pid, 5) / 5
        return idle, fighting


def main():
    programs = sys.argv[1:] or [os.path.join(HERE, "..", "build", "velmora")]
    for program in programs:
        harness.VELMORA_BIN = program
        print(program)
        for name, args in PICOM.items():
            for bypass in ([False, True] if args is not None else [False]):
                leak = cover_leak(args, bypass)
                label = name + (" + cover bypasses compositor" if bypass else "")
                if leak is None:
                    print("  %-50s unavailable" % label)
                else:
                    print("  %-50s %5.1f %% of %d frames show the window above the cover" % (label, leak * 100, FRAMES))
        idle, fighting = mask_cost()
        print("  mask under a window raising itself every 5 ms: %.1f %% of a core (idle: %.1f %%)" % (
            fighting * 100, idle * 100))
    return 0


if __name__ == "__main__":
    sys.exit(main())
