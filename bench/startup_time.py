#!/usr/bin/env python3
"""Start-up time: exec to the "Velmora controls" window mapped, on a private Xvfb without a window
manager, beside a bare Qt Quick window started the same way (build/bench/bare_quick) and a bare
raster window (build/bench/bare_raster: QPainter only, the least any Qt window costs). Runs are
interleaved so that both see the same machine load; prints each program's median.

Beside each wall-clock median: the CPU time the program's threads had used when the window was
mapped, and the time they had waited for a CPU while ready to run. On a loaded machine the wall
clock mostly shows the load; the CPU time is the program's own cost, comparable between runs.

Pass --baseline PATH to time another velmora too (say, the previous commit's build).
Target: the program's median at most 60 ms. Exits 1 when it is missed.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402

TARGET_MS = 60.0


def time_once(session, timer, argv):
    home = tempfile.mkdtemp(prefix="velmora-start-", dir=session.tmp)
    config, runtime = os.path.join(home, "config"), os.path.join(home, "runtime")
    os.makedirs(os.path.join(config, "velmora"))
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(config, "velmora", "velmora.conf"), "w") as f:
        f.write("[General]\nonboarded=true\n")
    env = dict(session.env, HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
    env.pop("VELMORA_REDUCE_MOTION", None)
    try:
        out = subprocess.run([timer, "Velmora controls"] + argv, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, timeout=60)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if out.returncode != 0:
        raise SystemExit("%s: no window mapped" % argv[0])
    wall, cpu, waited = (float(v) for v in out.stdout.split())
    return wall, cpu, waited


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--baseline", help="another velmora to time beside it")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    timer = os.path.join(build, "bench", "map_timer")
    programs = [("velmora", os.path.join(build, "velmora")), ("bare Qt Quick", os.path.join(build, "bench", "bare_quick")),
                ("bare raster", os.path.join(build, "bench", "bare_raster"))]
    if args.baseline:
        programs.append(("baseline", os.path.abspath(args.baseline)))

    times = {name: [] for name, _ in programs}
    with Session(window_manager=False) as s:
        for name, program in programs:  # one unmeasured run each: disk caches
            time_once(s, timer, [program])
        for _ in range(args.runs):
            for name, program in programs:
                times[name].append(time_once(s, timer, [program]))
    for name, _ in programs:
        t = sorted(wall for wall, _, _ in times[name])
        cpu = statistics.median(c for _, c, _ in times[name])
        waited = statistics.median(w for _, _, w in times[name])
        print("%-14s median %6.1f ms  (min %.1f, max %.1f, %d runs)  CPU %5.1f ms, waited for a CPU %5.1f ms" %
              (name, statistics.median(t), t[0], t[-1], len(t), cpu, waited))
    median = statistics.median(wall for wall, _, _ in times["velmora"])
    print("target: median <= %.0f ms: %s" % (TARGET_MS, "met" if median <= TARGET_MS else "MISSED"))
    return 0 if median <= TARGET_MS else 1


if __name__ == "__main__":
    sys.exit(main())
