"""End-to-end harness: a private X session (Xvfb, openbox, optionally two RandR monitors and picom)
with isolated home and XDG folders, the real velmora program, real X clients, xdotool input,
window queries through xwininfo/xprop, and screenshots. Standard library only.

Everything started is stopped by PID when the session ends, also when a test fails or the
interpreter exits early. Conditions are awaited with a deadline (wait_until), never with fixed sleeps.
"""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

VELMORA_BIN = os.environ.get("VELMORA_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "velmora")
SCREENSHOT_DIR = os.environ.get("VELMORA_SCREENSHOTS")  # keep screenshots here when set

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse><dragThreshold>1</dragThreshold>
    <!-- As openbox ships: a plain press on the frame itself stays the window's (and a mask's riding in it). -->
    <context name="Frame"><mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
    <context name="Client"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
    <context name="Titlebar"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind></context>
  </mouse>
</openbox_config>
"""


class Timeout(AssertionError):
    pass


class WindowGone(AssertionError):
    """A window was destroyed while it was being looked at."""


def wait_until(condition, timeout=10.0, what="condition", interval=0.05):
    """Poll `condition` until it returns a truthy value (returned) or the deadline passes."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except (subprocess.CalledProcessError, WindowGone):
            # Windows come and go while we look: a vanished one means "not yet".
            last = None
        if last:
            return last
        if time.monotonic() > deadline:
            raise Timeout("timed out after %.1fs waiting for %s (last: %r)" % (timeout, what, last))
        time.sleep(interval)


def _free_display():
    for n in range(200, 400):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise RuntimeError("no free X display number")


class Window:
    def __init__(self, wid, title):
        self.id = wid
        self.title = title

    def __repr__(self):
        return "Window(%s, %r)" % (self.id, self.title)


class Session:
    """One private X session. Use as a context manager."""

    _live = []

    # Window managers the session can run besides openbox: the command that starts each.
    WINDOW_MANAGERS = {
        "fluxbox": ["fluxbox"],
        "icewm": ["icewm"],
        # Its own compositor off: picom is what the tests add or leave out.
        "xfwm4": ["xfwm4", "--compositor=off"],
    }
    # Window managers that read their settings over a session bus (xfwm4 from xfconfd): the session
    # gets a private one, stopped with it.
    NEEDS_SESSION_BUS = {"xfwm4"}

    def __init__(self, monitors=1, picom=False, window_manager=True, width=1920, height=1080, dpi=None,
                 screen_scale_factors=None, xvfb_args=()):
        """`window_manager`: True (openbox), False (none), or a name from WINDOW_MANAGERS. `dpi`: the
        desktop's scale as GNOME and KDE set it (Xft.dpi; 144 is 150 %, 192 is 200 %), in place
        before velmora starts. `screen_scale_factors`: Qt's per-screen factors, e.g. "1;2"."""
        self.monitors = monitors
        self.dpi = dpi
        self.screen_scale_factors = screen_scale_factors
        self.picom = picom
        self.xvfb_args = list(xvfb_args)  # e.g. ["+extension", "GLX"] for a compositor that draws with OpenGL
        self.window_manager = window_manager
        self.width = width
        self.height = height
        self.procs = []
        self.velmora_proc = None
        self.tmp = None

    # --- life cycle ---------------------------------------------------------------------------

    def __enter__(self):
        Session._live.append(self)
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def make_folders(self, prefix):
        """A private home, config and runtime folder (0700, as XDG asks) for the session's programs."""
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.tmp, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.tmp, "runtime")
        for d in (self.home, self.config, self.runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)

    def start(self):
        self.make_folders("velmora-e2e-")
        for attempt in range(5):
            self.display = ":%d" % _free_display()
            xvfb = self.spawn(["Xvfb", self.display, "-screen", "0", "%dx%dx24" % (self.width, self.height),
                               "-nolisten", "tcp", "-noreset"] + self.xvfb_args, env=os.environ.copy())
            try:
                wait_until(lambda: xvfb.poll() is not None or self._x_ready(), 10, "Xvfb")
            except Timeout:
                pass
            if xvfb.poll() is None and self._x_ready():
                break
            self.procs.remove(xvfb)
            self._kill(xvfb)
        else:
            raise RuntimeError("could not start Xvfb")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            # Frames move at once: tests read final geometry, not animation steps.
            "VELMORA_REDUCE_MOTION": "1",
        }
        if self.screen_scale_factors:
            self.env["QT_SCREEN_SCALE_FACTORS"] = self.screen_scale_factors
        self.run(["xrandr"])  # Xvfb knows its output only after a first plain query
        if self.dpi:
            subprocess.run(["xrdb", "-nocpp", "-merge"], env=self.env, input="Xft.dpi: %d\n" % self.dpi, text=True,
                           check=True, timeout=20)
        # A desktop that is not black, so black panels stand out in screenshots and pixel checks.
        self.run(["xsetroot", "-solid", "#4a6078"])
        if self.monitors == 2:
            self.set_two_monitors()
        if self.window_manager in Session.WINDOW_MANAGERS:
            if self.window_manager in Session.NEEDS_SESSION_BUS:
                self.start_session_bus()
            self.wm_proc = self.spawn(Session.WINDOW_MANAGERS[self.window_manager])
            wait_until(self.window_manager_running, 15, self.window_manager)
        elif self.window_manager:
            self.wm_proc = self.spawn(self.openbox_command())
            wait_until(self.window_manager_running, 10, "openbox")
        if self.picom:
            # picom creates windows of its own once it runs; root then has more children.
            before = len(self.tree())
            picom = self.spawn(["picom", "--experimental-backends", "--backend", "xrender", "--blur-method",
                                "box", "--blur-size", "12", "--blur-background"])
            wait_until(lambda: picom.poll() is None and len(self.tree()) > before, 10, "picom")

    def start_session_bus(self):
        """A dbus-daemon of this session's own; services it starts (xfconfd) end with their bus."""
        path = os.path.join(self.tmp, "bus")
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path])
        wait_until(lambda: bus.poll() is not None or os.path.exists(path), 10, "the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
        self.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus of its own

    def openbox_command(self, *extra):
        rc = os.path.join(self.tmp, "rc.xml")
        if not os.path.exists(rc):
            with open(rc, "w") as f:
                f.write(OPENBOX_RC)
        return ["openbox", "--sm-disable", "--config-file", rc] + list(extra)

    def stop(self):
        for proc in reversed(self.procs):
            self._kill(proc)
        self.procs = []
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None
        if self in Session._live:
            Session._live.remove(self)

    @staticmethod
    def _kill(proc):
        if proc.poll() is not None:
            return
        try:
            proc.terminate()
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)

    def _x_ready(self):
        return subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    # --- processes ----------------------------------------------------------------------------

    def spawn(self, argv, env=None, **kwargs):
        log = open(os.path.join(self.tmp, "%s-%d.log" % (os.path.basename(argv[0]), len(self.procs))), "wb")
        proc = subprocess.Popen(argv, env=env if env is not None else self.env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, **kwargs)
        log.close()
        proc.log_path = log.name
        self.procs.append(proc)
        return proc

    def run(self, argv, check=True, timeout=20):
        return subprocess.run(argv, env=self.env, check=check, timeout=timeout, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)

    def log_of(self, proc):
        with open(proc.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- velmora ------------------------------------------------------------------------------

    def start_velmora(self, wait_for_panel=True, **spawn_args):
        self.velmora_proc = self.spawn([VELMORA_BIN], **spawn_args)
        if wait_for_panel:
            wait_until(lambda: self.velmora_proc.poll() is not None or self.visible_windows("Velmora controls"),
                       15, "the notch panel")
            if self.velmora_proc.poll() is not None:
                raise AssertionError("velmora exited with %s:\n%s" % (self.velmora_proc.returncode,
                                                                         self.log_of(self.velmora_proc)))
        return self.velmora_proc

    def stop_velmora(self):
        if self.velmora_proc is not None:
            self._kill(self.velmora_proc)
            self.procs.remove(self.velmora_proc)
            self.velmora_proc = None

    def velmora(self, *args, timeout=20):
        """Run `velmora args...` as a second process and return the finished process."""
        return self.run([VELMORA_BIN] + list(args), check=False, timeout=timeout)

    def settings_path(self):
        return os.path.join(self.config, "velmora", "velmora.conf")

    def write_settings(self, text):
        """Write the settings file before velmora starts."""
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w") as f:
            f.write(text)

    def status_report(self):
        """`velmora status` as a list of (name, value) lines, every line kept."""
        proc = self.velmora("status")
        if proc.returncode != 0:
            raise AssertionError("velmora status failed: %s" % proc.stderr)
        return [tuple(line.split(": ", 1)) for line in proc.stdout.splitlines()]

    def status(self):
        """`velmora status` as a dict: message, masks, undo, redo (the last three as ints)."""
        proc = self.velmora("status")
        if proc.returncode != 0:
            raise AssertionError("velmora status failed: %s" % proc.stderr)
        report = dict(line.split(": ", 1) for line in proc.stdout.splitlines())
        return {k: (v if k == "message" else int(v)) for k, v in report.items()}

    # --- X clients ----------------------------------------------------------------------------

    def start_xterm(self, title, geometry="80x24+300+300", extra=(), command=("sleep", "3600")):
        proc = self.spawn(["xterm", "-T", title, "-geometry", geometry] + list(extra) +
                          ["-e"] + list(command))
        win = wait_until(lambda: self.find_client(title), 15, "xterm %r" % title)
        wait_until(lambda: self.is_viewable(win), 10, "xterm %r mapped" % title)
        return proc, win

    def start_titled_xterm(self, title, geometry="80x24+300+300"):
        """An xterm whose title can be changed from inside it, as a program would: a loop in it reads
        titles from a FIFO and prints the title escape sequence (xterm ignores synthetic keys).
        Returns (process, window, set_title); set_title waits until the window carries the title."""
        fifo = os.path.join(tempfile.mkdtemp(dir=self.tmp), "titles")
        os.mkfifo(fifo, 0o600)
        loop = "while :; do read t < '%s' && printf '\\033]0;%%s\\007' \"$t\"; done" % fifo
        proc, win = self.start_xterm(title, geometry, extra=(), command=["sh", "-c", loop])

        def set_title(new):
            def send():
                # The loop opens the FIFO anew for each line; between two lines nobody reads it.
                try:
                    fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                except OSError:
                    return False
                try:
                    os.write(fd, (new + "\n").encode())
                finally:
                    os.close(fd)
                return True
            wait_until(send, 5, "the title loop")
            wait_until(lambda: self.prop(win, "WM_NAME") == 'WM_NAME(STRING) = "%s"' % new, 5,
                       "title %r" % new)
        return proc, win, set_title

    def find_client(self, title):
        out = self.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)], check=False).stdout.split()
        return hex(int(out[0])) if out else None

    @property
    def scale(self):
        """Device pixels per point of the desktop's scale."""
        return (self.dpi or 96) / 96.0

    # --- window queries -----------------------------------------------------------------------

    def tree(self, of=None):
        """Every window under root (or under window `of`): list of (id, title, depth) in xwininfo's order."""
        out = self.run(["xwininfo", "-tree"] + (["-id", of] if of else ["-root"]), check=False).stdout
        rows = []
        for line in out.splitlines():
            m = re.match(r'^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))', line)
            if m:
                rows.append((m.group(2), m.group(3), len(m.group(1))))
        return rows

    def overlay_window(self):
        """The Composite overlay window while a client holds it, else None (asking for it creates it
        only for the asking moment)."""
        out = self.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "overlay_window.py")],
                       check=False).stdout.strip()
        # Once the asking client is gone, the overlay lives on only while another client holds it.
        if out.startswith("0x") and self.run(["xwininfo", "-id", out], check=False).returncode == 0:
            return out
        return None

    def overlay_tree(self):
        """The windows inside the Composite overlay window, which the root's tree never lists."""
        overlay = self.overlay_window()
        return self.tree(overlay) if overlay else []

    def windows(self, title):
        found = [wid for wid, name, _ in self.tree() if name == title]
        return found or [wid for wid, name, _ in self.overlay_tree() if name == title]

    def visible_windows(self, title):
        return [w for w in self.windows(title) if self.is_viewable(w)]

    def info(self, wid):
        return self.run(["xwininfo", "-id", wid], check=False).stdout

    def is_viewable(self, wid):
        return "Map State: IsViewable" in self.info(wid)

    def geometry(self, wid):
        """(x, y, width, height) of a window in root coordinates, without frame."""
        out = self.info(wid)
        def field(name):
            m = re.search(r"%s:\s+(-?\d+)" % re.escape(name), out)
            if not m:
                raise WindowGone("no %s for %s:\n%s" % (name, wid, out))
            return int(m.group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def stacking(self):
        """Root's mapped children, bottom to top, then those of the Composite overlay window, which
        the server draws above all of them."""
        order = []
        overlay = self.overlay_window()
        for parent in (["-root"], ["-id", overlay] if overlay else None):
            if parent:
                out = self.run(["xwininfo", "-children"] + parent, check=False).stdout
                ids = re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)
                # xwininfo lists the children top first
                order += [wid for wid in reversed(ids) if self.is_viewable(wid)]
        return order

    def top_level_of(self, wid):
        """The child of root that holds `wid` (the window manager's frame for a client)."""
        out = self.run(["xwininfo", "-id", wid, "-children"]).stdout
        m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1)
        parent = m.group(1) if m else root
        return wid if parent == root else self.top_level_of(parent)

    def prop(self, wid, name):
        return self.run(["xprop", "-id", wid, name], check=False).stdout.strip()

    def window_manager_running(self):
        return "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout

    def active_window(self):
        m = re.search(r"window id # (0x[0-9a-f]+)", self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout)
        return m.group(1) if m else None

    # --- monitors -----------------------------------------------------------------------------

    def set_two_monitors(self):
        half = self.width // 2
        self.run(["xrandr", "--setmonitor", "*LEFT", "%d/254x%d/286+0+0" % (half, self.height), "screen"])
        self.run(["xrandr", "--setmonitor", "RIGHT", "%d/254x%d/286+%d+0" % (half, self.height, half), "none"])

    def remove_monitor(self, name):
        self.run(["xrandr", "--delmonitor", name])

    # --- input --------------------------------------------------------------------------------

    def move(self, x, y):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, x, y, button=1):
        self.move(x, y)
        self.run(["xdotool", "click", str(button)])

    def drag(self, x0, y0, x1, y1, steps=12):
        self.move(x0, y0)
        self.run(["xdotool", "mousedown", "1"])
        for i in range(1, steps + 1):
            self.move(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
        self.run(["xdotool", "mouseup", "1"])

    def key(self, *keys):
        self.run(["xdotool", "key"] + list(keys))

    # --- pictures -----------------------------------------------------------------------------

    def screenshot(self, name, crop=None):
        """Take a screenshot of the root window; returns its path. Kept in VELMORA_SCREENSHOTS if set."""
        folder = SCREENSHOT_DIR or self.tmp
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        argv = ["/usr/bin/import", "-window", "root"]
        if crop:
            x, y, w, h = crop
            argv += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        self.run(argv + [path], timeout=30)
        return path

    def pixel(self, x, y):
        """(r, g, b) of the screen at (x, y), 0-255."""
        out = self.run(["/usr/bin/import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "+repage",
                        "-depth", "8", "txt:-"]).stdout
        m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
        return tuple(int(v) for v in m.groups())


def _stop_all():
    for session in list(Session._live):
        session.stop()


atexit.register(_stop_all)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


def main():
    """Run the calling module's tests; the exit status is ctest's verdict."""
    unittest.main(module="__main__", verbosity=2)
