#!/usr/bin/env python3
"""How often Velmora wakes up while masks are tied to windows and nothing moves.

Five xterms, a mask tied to each, then the context switches of every thread of the Velmora
process (/proc/PID/task/*/status) counted over a quiet interval: each wake-up is one switch.
Beside it in the same run: the same desktop with window attachment off (free masks).

    python3 bench/tied_wakeups.py [--seconds 30] [--bin path/to/velmora]
"""

import argparse
import glob
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402


def switches(pid):
    total = 0
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def run(seconds, attach):
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\nsolid=true\nattachToWindows=%s\n" % ("true" if attach else "false"))
        proc = s.start_velmora()
        for i in range(5):
            _, xterm = s.start_xterm("w%d" % i, "30x8+%d+%d" % (60 + 230 * i, 300))
            x, y, _, _ = s.geometry(xterm)
            s.velmora("blur-area")
            wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
            s.drag(x + 20, y + 20, x + 120, y + 80)
            wait_until(lambda: len(s.visible_windows("Velmora mask")) == i + 1, 10, "mask %d" % i)
        s.move(5, 1000)  # the pointer away from the controls
        time.sleep(3)  # let start-up work settle before the quiet interval
        before = switches(proc.pid)
        time.sleep(seconds)  # the measured interval itself
        after = switches(proc.pid)
        return (after - before) / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--bin", default=None)
    args = parser.parse_args()
    if args.bin:
        harness.VELMORA_BIN = os.path.abspath(args.bin)
    print("binary: %s" % harness.VELMORA_BIN)
    print("5 tied masks, nothing moving: %.2f wake-ups/s" % run(args.seconds, True), flush=True)
    print("5 free masks, nothing moving: %.2f wake-ups/s" % run(args.seconds, False), flush=True)


if __name__ == "__main__":
    main()
