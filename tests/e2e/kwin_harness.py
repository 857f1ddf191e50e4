"""A private KDE Wayland session for end-to-end tests: headless KWin 5.27 (`--virtual`) with Xwayland
and a session bus of its own, run as an ordinary user like sway_harness. Windows are listed, moved and
minimised by KWin scripts loaded over D-Bus; a plain Wayland window comes from tests/wayland/solidwindow.c
(built on first use). Pointer input reaches Velmora's own X windows through XTEST on Xwayland; keys go
through KWin's fake-input protocol (tests/wayland/fakekey.c), so KWin's global shortcuts see them.

With `portal=True` the session also runs the GlobalShortcuts portal as Debian 12 ships it: the
xdg-desktop-portal frontend with KDE's backend, which binds shortcuts in the kglobalaccel KWin runs
inside itself.

KWin's packaged binary carries a file capability this sandbox cannot grant: a copy named kwin_wayland
runs instead. Where KWin cannot run here, the tests skip instead of failing.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import threading
import unittest
import uuid
import zlib

import harness
from harness import Session, Timeout, wait_until
import sway_harness

HERE = os.path.dirname(os.path.abspath(__file__))
NEEDED = ("kwin_wayland", "Xwayland", "dbus-daemon", "gdbus", "wayland-scanner", "cc", "xwininfo", "xdotool")
XDG_SHELL = "/usr/share/wayland-protocols/stable/xdg-shell/xdg-shell.xml"
FAKE_INPUT = os.path.join(HERE, "..", "wayland", "fake-input.xml")
PORTAL_FRONTEND = "/usr/libexec/xdg-desktop-portal"
PORTAL_KDE = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"


def missing_tools():
    missing = [t for t in NEEDED if shutil.which(t) is None]
    if not os.path.exists(XDG_SHELL):
        missing.append("xdg-shell.xml (wayland-protocols)")
    return missing


def build_solidwindow(folder):
    """Compile the plain Wayland window into `folder`; returns its path."""
    return sway_harness.build_wayland_client(folder, "solidwindow", XDG_SHELL, "xdg-shell-client-protocol.h")


def build_fakekey(folder):
    """Compile the fake-input key client into `folder`; returns its path."""
    return sway_harness.build_wayland_client(folder, "fakekey", FAKE_INPUT, "fake-input-client-protocol.h")


def missing_portal():
    """What the shortcut portal stack lacks here, as a reason to skip; empty when it can run."""
    missing = [p for p in (PORTAL_FRONTEND, PORTAL_KDE) if not os.access(p, os.X_OK)]
    return ", ".join(missing)


def run_as_user():
    """As root: run the test module again as the ordinary test user (see sway_harness)."""
    sway_harness.run_as_user(missing_tools)


class KWinSession(Session):
    """Headless KWin with Xwayland; the X queries and velmora helpers of Session work on its Xwayland."""

    def __init__(self, portal=False, **kwargs):
        super().__init__(**kwargs)
        self.portal = portal
        self.fakekey_bin = None

    def start(self):
        if os.geteuid() == 0:
            raise unittest.SkipTest("the session runs as an ordinary user")
        if missing_tools():
            raise unittest.SkipTest("missing %s" % ", ".join(missing_tools()))
        self.make_folders("velmora-kwin-")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "LANG": "C.UTF-8",
        }
        self.start_session_bus()
        kwin = os.path.join(self.tmp, "bin", "kwin_wayland")
        os.makedirs(os.path.dirname(kwin))
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        display_file = os.path.join(self.tmp, "display")
        child = os.path.join(self.tmp, "session.sh")
        with open(child, "w") as f:
            # KWin starts this once Xwayland is up, with the session's DISPLAY and XAUTHORITY.
            f.write('#!/bin/sh\nprintf "%%s\\n%%s\\n" "$DISPLAY" "$XAUTHORITY" > %s.tmp\nmv %s.tmp %s\n'
                    'exec sleep 100000\n' % ((display_file,) * 3))
        os.chmod(child, 0o755)
        self.socket = "wayland-velmora-%s" % uuid.uuid4().hex[:8]
        self.kwin = self.spawn([kwin, "--virtual", "--width", str(self.width), "--height", str(self.height),
                                "--socket", self.socket, "--no-lockscreen", "--xwayland", "--exit-with-session",
                                child],
                               env=dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                                        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", QT_QPA_PLATFORM="offscreen"))
        try:
            wait_until(lambda: self.kwin.poll() is not None or os.path.exists(display_file), 30, "KWin")
        except Timeout:
            pass
        if self.kwin.poll() is not None or not os.path.exists(display_file):
            raise unittest.SkipTest("KWin did not start here:\n" + self.log_of(self.kwin)[-2000:])
        with open(display_file) as f:
            self.display, xauthority = (f.read().split("\n") + [""])[:2]
        self.env.update(WAYLAND_DISPLAY=self.socket, DISPLAY=self.display, XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP="KDE", QT_QPA_PLATFORM="xcb", VELMORA_REDUCE_MOTION="1")
        if xauthority:
            self.env["XAUTHORITY"] = xauthority
        self.solid_bin = build_solidwindow(self.tmp)
        self.scripts = 0
        if self.portal:
            self.start_shortcut_portal()

    # --- the GlobalShortcuts portal -----------------------------------------------------------

    def start_shortcut_portal(self):
        """xdg-desktop-portal with KDE's backend, started with the session's environment (the frontend
        picks its backends by XDG_CURRENT_DESKTOP, which the bus's activation environment lacks)."""
        if missing_portal():
            raise unittest.SkipTest("no shortcut portal here: missing " + missing_portal())
        wait_until(lambda: self.bus_has("org.kde.kglobalaccel"), 15, "kglobalaccel inside KWin")
        self.portal_kde = self.spawn([PORTAL_KDE], env=dict(self.env, QT_QPA_PLATFORM="wayland"))
        wait_until(lambda: self.portal_kde.poll() is not None or
                   self.bus_has("org.freedesktop.impl.portal.desktop.kde"), 20, "KDE's portal backend")
        if self.portal_kde.poll() is not None:
            raise unittest.SkipTest("KDE's portal backend did not start:\n" + self.log_of(self.portal_kde)[-2000:])
        self.portal_frontend = self.spawn([PORTAL_FRONTEND, "--verbose"])
        wait_until(lambda: self.portal_frontend.poll() is not None or
                   self.bus_has("org.freedesktop.portal.Desktop"), 20, "the portal frontend")
        if self.portal_frontend.poll() is not None:
            raise unittest.SkipTest("xdg-desktop-portal did not start:\n" +
                                    self.log_of(self.portal_frontend)[-2000:])

    def bus_has(self, name):
        proc = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=20)
        return "true" in proc.stdout

    def global_shortcuts(self):
        """What kglobalaccel holds: {component: {shortcut name: (friendly name, [Qt key codes])}}."""
        import dbus
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            accel = bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
            held = {}
            for path in accel.allComponents(dbus_interface="org.kde.KGlobalAccel", timeout=20):
                component = bus.get_object("org.kde.kglobalaccel", path)
                infos = component.allShortcutInfos(dbus_interface="org.kde.kglobalaccel.Component", timeout=20)
                name = str(path).rsplit("/", 1)[-1]
                # (name, friendly name, component, component name, context, context name, keys, default keys)
                held[name] = {str(i[0]): (str(i[1]), [int(k) for k in i[6]]) for i in infos}
            return held
        finally:
            bus.close()

    def press_keys(self, *codes):
        """Press evdev key `codes` in order and release them in reverse, through KWin's fake input."""
        if self.fakekey_bin is None:
            self.fakekey_bin = build_fakekey(self.tmp)
        proc = subprocess.run([self.fakekey_bin] + [str(c) for c in codes], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=20)
        if proc.returncode != 0:
            raise AssertionError("fakekey: " + proc.stdout)

    # --- KWin ---------------------------------------------------------------------------------

    def kwin_script(self, body):
        """Run `body` (JavaScript) inside KWin once; what it passes to out(value) comes back, parsed."""
        self.scripts += 1
        marker = "VELMORA-E2E-%d-%s" % (self.scripts, uuid.uuid4().hex[:6])
        path = os.path.join(self.tmp, "script-%d.js" % self.scripts)
        with open(path, "w") as f:
            f.write("(function () {\nfunction out(v) { print(%s + JSON.stringify(v)); }\n"
                    "var all = workspace.windowList ? workspace.windowList() : workspace.clientList();\n%s\n})();\n"
                    % (json.dumps(marker + " "), body))
        name = "velmora-e2e-%d" % self.scripts
        reply = self.gdbus("/Scripting", "org.kde.kwin.Scripting.loadScript", path, name)
        script_id = int(re.search(r"-?\d+", reply).group())
        if script_id < 0:
            raise AssertionError("KWin refused the script: %s" % reply)
        try:
            if self.gdbus("/%d" % script_id, "org.kde.kwin.Script.run", check=False) is None:
                self.gdbus("/Scripting/Script%d" % script_id, "org.kde.kwin.Script.run")
            found = wait_until(lambda: [line for line in self.log_of(self.kwin).splitlines() if marker in line],
                               5, "script output")
        finally:
            self.gdbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", name, check=False)
        return json.loads(found[-1].split(marker + " ", 1)[1])

    def gdbus(self, path, method, *args, check=True):
        proc = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", path,
                               "--method", method] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=20)
        if proc.returncode != 0:
            if check:
                raise AssertionError("gdbus %s: %s" % (method, proc.stderr))
            return None
        return proc.stdout

    def kwin_windows(self):
        """KWin's windows: caption, class, geometry, minimised, X id (0 for Wayland ones)."""
        return self.kwin_script(
            "out(all.map(function (w) { var g = w.frameGeometry; return {caption: w.caption, "
            "cls: String(w.resourceClass), rect: [g.x, g.y, g.width, g.height], minimized: w.minimized, "
            "x11: w.windowId || 0}; }));")

    def set_window(self, caption, **change):
        """Move a window (x, y) or (un)minimise it (minimized) by its caption, as a KWin script does."""
        js = ["var w = all.filter(function (w) { return w.caption === %s; })[0];" % json.dumps(caption),
              "if (!w) { out(false); return; }"]
        if "x" in change:
            js.append("var g = w.frameGeometry; w.frameGeometry = {x: %d, y: %d, width: g.width, height: g.height};"
                      % (change["x"], change["y"]))
        if "minimized" in change:
            js.append("w.minimized = %s;" % ("true" if change["minimized"] else "false"))
        js.append("out(true);")
        if not self.kwin_script("\n".join(js)):
            raise AssertionError("no window %r in KWin" % caption)

    def start_solid(self, title, app_id="velmora-solid", size=(600, 400), colour="cc3322"):
        """A plain Wayland window; waits until KWin manages it."""
        proc = self.spawn([self.solid_bin, title, app_id, str(size[0]), str(size[1]), colour])
        wait_until(lambda: proc.poll() is not None or
                   [w for w in self.kwin_windows() if w["caption"] == title], 30, "Wayland window %r" % title)
        if proc.poll() is not None:
            raise AssertionError("solidwindow exited:\n" + self.log_of(proc))
        return proc

    # --- pictures -----------------------------------------------------------------------------

    def frame(self):
        """The whole screen as KWin composites it, Wayland windows included: (width, height, RGB bytes).
        Through KWin's ScreenShot2 D-Bus interface, which writes raw pixels into a pipe we pass it."""
        import dbus  # Debian's python3-dbus, in the system interpreter the tests run with
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            shot = bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
            read_end, write_end = os.pipe()
            chunks = []
            reader = threading.Thread(target=lambda: chunks.append(_read_all(read_end)))
            reader.start()
            try:
                meta = shot.CaptureArea(0, 0, self.width, self.height, {"native-resolution": True},
                                        dbus.types.UnixFd(write_end),
                                        dbus_interface="org.kde.KWin.ScreenShot2", timeout=20)
            finally:
                os.close(write_end)
                reader.join(20)
                os.close(read_end)
        finally:
            bus.close()
        w, h, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        raw = chunks[0]
        rgb = bytearray(w * h * 3)
        for y in range(h):
            row = raw[y * stride:y * stride + w * 4]
            # QImage's 32-bit formats are 0xAARRGGBB words: B, G, R, A in memory.
            rgb[y * w * 3:(y + 1) * w * 3:3] = row[2::4]
            rgb[y * w * 3 + 1:(y + 1) * w * 3:3] = row[1::4]
            rgb[y * w * 3 + 2:(y + 1) * w * 3:3] = row[0::4]
        return w, h, bytes(rgb)

    @staticmethod
    def pixel_of(frame, x, y):
        w, _, rgb = frame
        i = (y * w + x) * 3
        return tuple(rgb[i:i + 3])

    def screenshot(self, name, crop=None, frame=None):
        """The screen (or `crop` = (x, y, w, h) of it) as a PNG, kept in VELMORA_SCREENSHOTS if set."""
        w, h, rgb = frame or self.frame()
        x0, y0, cw, ch = crop or (0, 0, w, h)
        rows = b"".join(b"\0" + rgb[((y0 + y) * w + x0) * 3:((y0 + y) * w + x0 + cw) * 3] for y in range(ch))
        folder = harness.SCREENSHOT_DIR or self.tmp
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cw, ch, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
        return path


def _read_all(fd):
    data = bytearray()
    while True:
        block = os.read(fd, 1 << 20)
        if not block:
            return bytes(data)
        data += block
