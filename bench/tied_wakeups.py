#!/usr/bin/env python3
"""How often Velmora wakes up while masks are tied to windows and nothing moves.

Five xterms, a mask tied to each, then the context switches of every thread of the Velmora
process (/proc/PID/task/*/status) counted over a quiet interval: each wake-up is one switch.
Beside it in the same run: the same desktop with window attachment off (free masks), and with no
mask at all (what Velmora costs at rest, whatever its masks do).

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
    """Context switches so far of each thread, by thread id."""
    counts = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(status) as f:
                counts[status.split("/")[4]] = sum(
                    int(line.split()[1]) for line in f
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return counts


def woken(before, after, pid=None):
    """Switches between two readings: threads that ended in between are missed (few, and short-lived)."""
    if pid and os.environ.get("VELMORA_WAKEUPS_BY_THREAD"):
        for tid, n in sorted(after.items()):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    name = f.read().strip()
            except OSError:
                name = "?"
            print("  thread %s %-16s %d" % (tid, name, n - before.get(tid, 0)))
    return sum(n - before.get(tid, 0) for tid, n in after.items())


def run(seconds, attach, masks=5):
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\nsolid=true\nattachToWindows=%s\n" % ("true" if attach else "false"))
        proc = s.start_velmora()
        for i in range(5):
            _, xterm = s.start_xterm("w%d" % i, "30x8+%d+%d" % (60 + 230 * i, 300))
            if i >= masks:
                continue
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
        return woken(before, after, proc.pid) / seconds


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
    print("no mask, 5 windows, nothing moving: %.2f wake-ups/s" % run(args.seconds, True, masks=0), flush=True)


if __name__ == "__main__":
    main()
