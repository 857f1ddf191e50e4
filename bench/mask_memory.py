#!/usr/bin/env python3
"""Resident memory of the real program before, with, and after 200 masks made and cleared, on a
private Xvfb with openbox. Masks are made as a user makes them: `velmora blur-area`, then a drag.

Usage: bench/mask_memory.py [velmora ...]   (default build/velmora; give an older build beside
the new one to compare in the same run). Target: after clearing, within 10 MB of the start."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

MASKS = 200
TARGET_KB = 10 * 1024


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def settled_rss(pid, timeout=20):
    """RSS once two readings half a second apart agree within 64 kB."""
    last = rss_kb(pid)
    deadline = time.monotonic() + timeout
    while True:
        time.sleep(0.5)  # a sampling interval, not a wait for a condition
        now = rss_kb(pid)
        if abs(now - last) <= 64 or time.monotonic() > deadline:
            return now
        last = now


def make_mask(s, i):
    x, y = 40 + (i % 20) * 90, 120 + (i // 20) * 90
    s.velmora("blur-area")
    wait_until(lambda: s.visible_windows("Velmora selection"), 10, "the selection overlay")
    s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1",
           "mousemove", "--sync", str(x + 30), str(y + 20), "mousemove", "--sync", str(x + 60), str(y + 40),
           "mouseup", "1"])
    wait_until(lambda: s.status()["masks"] == i + 1, 10, "mask %d" % (i + 1))


def measure(program):
    harness.VELMORA_BIN = program
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\n")
        s.start_velmora()
        pid = s.velmora_proc.pid
        start = settled_rss(pid)
        for i in range(MASKS):
            make_mask(s, i)
        full = settled_rss(pid)
        s.velmora("clear")
        wait_until(lambda: s.status()["masks"] == 0, 10, "masks cleared")
        cleared = settled_rss(pid)
        return start, full, cleared


def main():
    programs = sys.argv[1:] or [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "velmora")]
    ok = True
    for program in programs:
        start, full, cleared = measure(program)
        print("%s: start %.1f MB, %d masks %.1f MB, cleared %.1f MB (%+.1f MB; target within %.0f MB)" % (
            program, start / 1024, MASKS, full / 1024, cleared / 1024, (cleared - start) / 1024, TARGET_KB / 1024))
        ok = ok and cleared - start <= TARGET_KB
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
