#!/usr/bin/env python3
"""Window churn under openbox: 1,000 managed windows mapped at once, then destroyed together, three
times over, while the status is asked on the command socket every 10 ms. Prints the status round trips' median,
95th percentile and worst (beside the same figures with no churn), and the CPU Velmora spent.

Usage: bench/window_churn.py [velmora ...]   (default build/velmora; give an older build as well to
compare in the same run). Target: the main thread answers within 100 ms through the churn."""

import glob
import os
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

WINDOWS = 1000
ROUNDS = 3


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def ask_status(path):
    """One status round trip on the command socket, as `velmora status` makes it."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(30)
        sock.connect(path)
        sock.sendall(b"status\n")
        reply = b""
        while b"\n" not in reply:
            chunk = sock.recv(4096)
            if not chunk:
                break
            reply += chunk
        return reply


def status_times(s, stop):
    path = glob.glob(os.path.join(s.runtime, "velmora", "*.sock"))[0]
    times = []
    while not stop.is_set():
        t0 = time.monotonic()
        assert ask_status(path)
        times.append(time.monotonic() - t0)
        time.sleep(0.01)  # the asking interval
    return times


def summary(times):
    times = sorted(times)
    p95 = times[min(len(times) - 1, int(len(times) * 0.95))]
    return "median %4.0f ms, p95 %4.0f ms, worst %4.0f ms (%d asks)" % (
        statistics.median(times) * 1000, p95 * 1000, times[-1] * 1000, len(times))


def measure(program):
    harness.VELMORA_BIN = program
    with Session() as s:
        s.write_settings("[General]\nonboarded=true\n")
        s.start_velmora()
        pid = s.velmora_proc.pid
        quiet_stop = threading.Event()
        quiet = []
        t = threading.Thread(target=lambda: quiet.extend(status_times(s, quiet_stop)))
        t.start()
        time.sleep(3)  # the length of the quiet sample
        quiet_stop.set()
        t.join()

        busy_stop = threading.Event()
        busy = []
        t = threading.Thread(target=lambda: busy.extend(status_times(s, busy_stop)))
        cpu0 = cpu_seconds(pid)
        t0 = time.monotonic()
        t.start()
        # python3-xlib is Debian's: the system interpreter has it.
        s.run(["/usr/bin/python3", os.path.join(HERE, "churn_client.py"), str(WINDOWS), str(ROUNDS)], timeout=600)
        # Velmora has caught up once its status answers and its CPU stops rising.
        busy_stop.set()
        t.join()
        wait_until(lambda: s.status() is not None, 30, "velmora answering")
        elapsed = time.monotonic() - t0
        cpu = cpu_seconds(pid) - cpu0
        assert s.velmora_proc.poll() is None
        return quiet, busy, cpu, elapsed


def main():
    programs = sys.argv[1:] or [os.path.join(HERE, "..", "build", "velmora")]
    for program in programs:
        quiet, busy, cpu, elapsed = measure(program)
        print(program)
        print("  status, no churn:     " + summary(quiet))
        print("  status, during churn: " + summary(busy))
        print("  Velmora CPU during %d x %d windows mapped and destroyed: %.2f s in %.1f s" % (
            ROUNDS, WINDOWS, cpu, elapsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
