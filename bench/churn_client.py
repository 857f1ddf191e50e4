#!/usr/bin/python3
"""Maps WINDOWS managed windows at once, waits until the window manager lists them all, destroys them
together; ROUNDS times. Usage: churn_client.py WINDOWS ROUNDS (on $DISPLAY)."""

import sys
import time

from Xlib import X, display


def churn(windows_wanted, rounds):
    """Map WINDOWS windows, wait until the window manager lists them, destroy them; ROUNDS times."""
    d = display.Display()
    root = d.screen().root
    clients = d.intern_atom("_NET_CLIENT_LIST")
    for _ in range(rounds):
        windows = []
        for i in range(windows_wanted):
            w = root.create_window((i * 7) % 1500, (i * 5) % 800, 200, 120, 0, X.CopyFromParent, X.InputOutput,
                                   X.CopyFromParent, background_pixel=d.screen().white_pixel)
            w.set_wm_name("churn %d" % i)
            windows.append(w)
        for w in windows:
            w.map()
        d.flush()
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            listed = root.get_full_property(clients, X.AnyPropertyType)
            if listed is not None and len(listed.value) >= windows_wanted:
                break
            time.sleep(0.05)  # polling the window manager's list
        for w in windows:
            w.destroy()
        d.sync()
    d.close()


if __name__ == "__main__":
    churn(int(sys.argv[1]), int(sys.argv[2]))
