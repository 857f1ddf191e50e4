#!/usr/bin/env python3
"""CPU time and wake-ups of the running program at rest, on a private Xvfb with openbox.

Two cases, each over --seconds (30 by default): the pointer still, and the pointer moving without
pause far from the control panel. Wake-ups are the context switches (voluntary and not) of every
thread, from /proc/PID/task/*/status. Pass --baseline PATH to measure another build (say, the
previous commit's) in the same run, case by case, for comparison.

Targets for the program at rest: at most 0.05 % of a core and 1 wake-up per second; with the
pointer moving, no more than the baseline costs at rest. Exits 1 when the rest targets are missed.
"""

import argparse
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

def cpu_seconds(pid):
    """CPU time of every thread, in nanoseconds from the scheduler (not the 10 ms ticks of /proc/PID/stat)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


class Mover(threading.Thread):
    """Moves the pointer back and forth across the lower half of the screen until stopped."""

    def __init__(self, session):
        super().__init__(daemon=True)
        self.session = session
        self.done = threading.Event()

    def run(self):
        # Relative moves go through the input device, as a mouse does; an absolute `mousemove` is a
        # warp, which no mouse makes.
        x, step = 0, 7
        while not self.done.is_set():
            self.session.run(["xdotool", "mousemove_relative", "--", str(step), "0"])
            x += step
            if abs(x) > 700:
                step = -step

    def stop(self):
        self.done.set()
        self.join()


def measure(program, seconds, moving):
    harness.VELMORA_BIN = program
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\n")
        s.run(["xdotool", "mousemove", "300", "700"])
        proc = s.start_velmora()
        # The collapsed strip is the resting state.
        wait_until(lambda: s.geometry(s.visible_windows("Velmora controls")[0])[2] == 180, 10, "collapsed strip")
        mover = Mover(s) if moving else None
        if mover:
            mover.start()
        # Let start-up work (fonts, caches, the first frames) settle before measuring.
        done = threading.Event()
        done.wait(3.0)
        cpu0, sw0 = cpu_seconds(proc.pid), switches(proc.pid)
        done.wait(seconds)
        cpu1, sw1 = cpu_seconds(proc.pid), switches(proc.pid)
        if mover:
            mover.stop()
        if proc.poll() is not None:
            raise SystemExit("%s exited during the measurement:\n%s" % (program, s.log_of(proc)))
        return 100.0 * (cpu1 - cpu0) / seconds, (sw1 - sw0) / seconds


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(here, "build", "velmora"))
    parser.add_argument("--baseline", help="another velmora to measure beside it")
    parser.add_argument("--seconds", type=float, default=30.0)
    args = parser.parse_args()

    programs = [("this build", args.program)] + ([("baseline", args.baseline)] if args.baseline else [])
    results = {}
    for moving in (False, True):
        for name, program in programs:
            cpu, wakeups = measure(os.path.abspath(program), args.seconds, moving)
            results[(name, moving)] = (cpu, wakeups)
            print("%-10s  pointer %-6s  CPU %6.3f %% of a core  %6.1f wake-ups/s" %
                  (name, "moving" if moving else "still", cpu, wakeups), flush=True)

    cpu, wakeups = results[("this build", False)]
    ok = cpu <= 0.05 and wakeups <= 1.0
    print("at rest: target <= 0.05 %% and <= 1 wake-up/s: %s" % ("met" if ok else "MISSED"))
    if args.baseline:
        mcpu, mwake = results[("this build", True)]
        bcpu, bwake = results[("baseline", False)]
        print("moving vs baseline at rest: %.3f %% / %.1f per s against %.3f %% / %.1f per s" %
              (mcpu, mwake, bcpu, bwake))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
