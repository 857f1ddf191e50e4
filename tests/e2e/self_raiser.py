"""A hostile neighbour: an override-redirect window, white, that puts itself on top of every other
window every few milliseconds. Prints "ready" once it is mapped.

Usage: self_raiser.py X Y WIDTH HEIGHT INTERVAL_MS"""

import sys
import time

from Xlib import X, display


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    interval = float(sys.argv[5]) / 1000
    d = display.Display()
    screen = d.screen()
    window = screen.root.create_window(x, y, width, height, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent, background_pixel=screen.white_pixel,
                                       override_redirect=True)
    window.set_wm_name("self-raiser")
    window.map()
    d.sync()
    print("ready", flush=True)
    next_raise = time.monotonic()
    while True:
        window.configure(stack_mode=X.Above)
        d.flush()
        # Keep the rate even when a turn runs late, without bursts to catch up.
        next_raise = max(next_raise + interval, time.monotonic())
        time.sleep(max(0.0, next_raise - time.monotonic()))


if __name__ == "__main__":
    main()
