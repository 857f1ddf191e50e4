"""A private Wayland session for end-to-end tests: headless sway with Xwayland, run as an ordinary
user (sway refuses root, and Xwayland refuses other users' X clients), a pointer of our own through
the wlr virtual-pointer protocol (tests/wayland/vpointer.c, built on first use), a keyboard of our own
through the virtual-keyboard protocol (tests/wayland/vkeyboard.c) where a test asks for one, grim
screenshots.

A test module calls `run_as_user()` first: as root it creates the test user and runs the module again
as that user, passing on the result. Where sway cannot run here, the tests skip instead of failing.
"""

import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest

import harness
from harness import Session, Timeout, wait_until

TEST_USER = "velmora-e2e"
HERE = os.path.dirname(os.path.abspath(__file__))
NEEDED = ("sway", "swaymsg", "Xwayland", "foot", "grim", "wayland-scanner", "cc", "xwininfo", "xdotool")
PROTOCOL = "/usr/share/cargo/registry/wayland-protocols-0.29.4/wlr-protocols/unstable/" \
           "wlr-virtual-pointer-unstable-v1.xml"


def missing_tools():
    missing = [t for t in NEEDED if shutil.which(t) is None]
    if not os.path.exists(PROTOCOL):
        import glob
        found = glob.glob("/usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/"
                          "wlr-virtual-pointer-unstable-v1.xml")
        if not found:
            missing.append("wlr-virtual-pointer XML (librust-wayland-protocols-dev)")
    return missing


def run_as_user(missing=None):
    """As root: make sure the test user exists and run this program again as that user; exits with
    its status. As anyone else: returns at once. `missing` tells which tools the session lacks (by
    default sway's)."""
    if os.geteuid() != 0:
        return
    absent = (missing or missing_tools)()
    if absent:
        print("SKIP: missing %s" % ", ".join(absent))
        sys.exit(0)
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", TEST_USER],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if made.returncode != 0:
            print("SKIP: cannot create the test user: %s" % made.stdout)
            sys.exit(0)
    env = {k: v for k, v in os.environ.items()
           if k in ("PATH", "LANG", "VELMORA_BIN", "VELMORA_BUILD", "VELMORA_SCREENSHOTS")}
    if env.get("VELMORA_SCREENSHOTS"):
        os.makedirs(env["VELMORA_SCREENSHOTS"], exist_ok=True)
        shutil.chown(env["VELMORA_SCREENSHOTS"], TEST_USER)
    env["VELMORA_BIN"] = os.path.abspath(harness.VELMORA_BIN)
    proc = subprocess.run(["runuser", "-u", TEST_USER, "--", "env"] + ["%s=%s" % kv for kv in env.items()] +
                          [_system_python(), os.path.abspath(sys.argv[0])] + sys.argv[1:], cwd="/")
    sys.exit(proc.returncode)


def _system_python():
    # The caller's interpreter may live where the test user cannot read (a pyenv under /root).
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def _protocol_xml():
    import glob
    if os.path.exists(PROTOCOL):
        return PROTOCOL
    return glob.glob("/usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/"
                     "wlr-virtual-pointer-unstable-v1.xml")[0]


def build_wayland_client(folder, name, xml, header, libs=()):
    """Compile tests/wayland/<name>.c with the client code wayland-scanner makes from `xml` (its
    header named `header`, as the source includes it) into `folder`; returns the binary's path."""
    code = os.path.join(folder, name + "-protocol.c")
    binary = os.path.join(folder, name)
    subprocess.run(["wayland-scanner", "client-header", xml, os.path.join(folder, header)], check=True)
    subprocess.run(["wayland-scanner", "private-code", xml, code], check=True)
    subprocess.run(["cc", "-O1", "-I", folder, "-o", binary, os.path.join(HERE, "..", "wayland", name + ".c"),
                    code, "-lwayland-client"] + list(libs), check=True, timeout=120)
    return binary


def build_vkeyboard(folder):
    """Compile the virtual-keyboard client into `folder`; returns its path. The protocol's XML ships
    with the tests: no package on Debian 12 installs it."""
    return build_wayland_client(folder, "vkeyboard", os.path.join(HERE, "..", "wayland", "virtual-keyboard-unstable-v1.xml"),
                                "virtual-keyboard-unstable-v1-client-protocol.h", ["-lxkbcommon"])


def build_vpointer(folder):
    """Compile the virtual-pointer client into `folder`; returns its path."""
    return build_wayland_client(folder, "vpointer", _protocol_xml(), "wlr-virtual-pointer-unstable-v1-client-protocol.h")


class SwaySession(Session):
    """Headless sway with Xwayland; the X queries and velmora helpers of Session work on its Xwayland."""

    BACKGROUND = (0x33, 0x66, 0xaa)  # the backdrop window's colour, so black stands out

    def __init__(self, keyboard=False, sway_config="", **kwargs):
        """`keyboard`: a virtual keyboard on sway's seat from the start (headless sway has none, so
        no window gets keys before). `sway_config`: lines added to sway's config, such as bindings."""
        Session.__init__(self, **kwargs)
        self.keyboard = keyboard
        self.sway_config = sway_config
        self.keyboard_proc = None

    def start(self):
        if os.geteuid() == 0:
            raise unittest.SkipTest("sway does not run as root")
        if missing_tools():
            raise unittest.SkipTest("missing %s" % ", ".join(missing_tools()))
        self.make_folders("velmora-sway-")
        conf = os.path.join(self.tmp, "sway.conf")
        with open(conf, "w") as f:
            f.write("xwayland enable\n"
                    "output HEADLESS-1 resolution %dx%d position 0 0\n"
                    "default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n"
                    "exec sh -c 'echo \"$DISPLAY\" > %s/display.tmp && mv %s/display.tmp %s/display'\n"
                    % ((self.width, self.height) + (self.runtime,) * 3) + self.sway_config)
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "LANG": "C.UTF-8",
        }
        self.env = dict(base, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.sway = self.spawn(["sway", "-c", conf])
        display_file = os.path.join(self.runtime, "display")
        try:
            wait_until(lambda: self.sway.poll() is not None or
                       (os.path.exists(display_file) and self._sockets()), 20, "sway")
        except Timeout:
            pass
        if self.sway.poll() is not None or not os.path.exists(display_file):
            raise unittest.SkipTest("sway did not start here:\n" + self.log_of(self.sway)[-2000:])
        wayland, swaysock = self._sockets()
        with open(display_file) as f:
            self.display = f.read().strip()
        self.swaysock = swaysock
        self.env = dict(base, WAYLAND_DISPLAY=wayland, SWAYSOCK=swaysock, DISPLAY=self.display,
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway", QT_QPA_PLATFORM="xcb",
                        VELMORA_REDUCE_MOTION="1")
        self.pointer_bin = build_vpointer(self.tmp)
        self.pointer = subprocess.Popen([self.pointer_bin, str(self.width), str(self.height)], env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.procs.append(self.pointer)
        if self.keyboard:
            # Started before any X client: Xwayland takes this keyboard's layout when the seat gains
            # it, so X key grabs made later are made against the codes the keys arrive with.
            self.keyboard_proc = subprocess.Popen([build_vkeyboard(self.tmp)], env=self.env, stdin=subprocess.PIPE,
                                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(self.keyboard_proc)

    def stop(self):
        for proc in (getattr(self, "pointer", None), self.keyboard_proc):
            if proc is None:
                continue
            for stream in (proc.stdin, proc.stdout):
                try:
                    stream.close()
                except OSError:
                    pass  # the pointer is gone already
        Session.stop(self)

    def _sockets(self):
        names = os.listdir(self.runtime)
        wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if not wayland or not ipc:
            return None
        return wayland[0], os.path.join(self.runtime, ipc[0])

    # --- sway ---------------------------------------------------------------------------------

    def ipc(self, kind, payload=""):
        """One request over sway's socket; the decoded JSON reply."""
        data = payload.encode()
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(self.swaysock)
            s.sendall(b"i3-ipc" + struct.pack("=II", len(data), kind) + data)
            head = b""
            while len(head) < 14:
                head += s.recv(14 - len(head))
            length, _ = struct.unpack("=II", head[6:])
            body = b""
            while len(body) < length:
                body += s.recv(length - len(body))
        return json.loads(body)

    def swaymsg(self, command):
        reply = self.ipc(0, command)
        if not all(r.get("success") for r in reply):
            raise AssertionError("sway refused %r: %r" % (command, reply))

    def views(self):
        """Every window in sway's tree: dicts with id, app_id, window, name, rect, visible."""
        found = []
        def walk(node):
            if node.get("pid") and not node.get("nodes") and not node.get("floating_nodes"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.ipc(4))
        return found

    def start_backdrop(self):
        """A tiled foot of one colour over the whole workspace: sway draws no wallpaper without
        swaybg, and a bare output is near black."""
        return self.start_foot("backdrop", "%02x%02x%02x" % self.BACKGROUND)

    def start_foot(self, title, background=None):
        """A foot terminal (a Wayland window); `background` as "rrggbb" paints it one colour."""
        colours = ["--override", "colors.background=%s" % background] if background else []
        proc = self.spawn(["foot", "--title", title] + colours + ["sleep", "3600"])
        view = wait_until(lambda: [v for v in self.views() if v.get("app_id") == "foot" and v["name"] == title],
                          20, "foot %r" % title)[0]
        return proc, view

    # --- input and pictures -------------------------------------------------------------------

    def move(self, x, y):
        self._pointer("move %d %d" % (x, y))

    def keys(self, combination):
        """Press the keys of "super+1" in order and release them, through the virtual keyboard;
        returns once sway has them."""
        self.keyboard_proc.stdin.write("keys %s\n" % combination)
        self.keyboard_proc.stdin.flush()
        reply = self.keyboard_proc.stdout.readline().strip()
        if reply != "ok":
            raise AssertionError("virtual keyboard: %r for %r" % (reply, combination))

    def _pointer(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        reply = self.pointer.stdout.readline().strip()
        if reply != "ok":
            raise AssertionError("virtual pointer: %r for %r" % (reply, line))

    def x_pointer(self):
        """Where Xwayland last saw the pointer, and the top-level X window it is over (None: no X
        window, such as over a Wayland one)."""
        out = self.run(["xdotool", "getmouselocation"]).stdout
        fields = dict(part.split(":", 1) for part in out.split())
        window = int(fields["window"])
        return (int(fields["x"]), int(fields["y"])), window

    def move_on_x(self, x, y, window=None):
        """Move the pointer to (x, y) and wait until Xwayland sees it there, over `window` (an X id
        as "0x..." string) when given. sway hands the pointer to a surface that just mapped under a
        resting pointer only at a later motion: nudge it until it does."""
        def arrived():
            at, over = self.x_pointer()
            return at == (x, y) and (window is None or over == int(window, 16))

        def nudge():
            self.move(x + 1, y)
            self.move(x, y)
            return arrived()
        self.move(x, y)
        if not arrived():
            wait_until(nudge, 5, "pointer at (%d, %d) over %s on X" % (x, y, window), interval=0.1)

    def click(self, x, y, button=1, window=None):
        self.move_on_x(x, y, window)
        self._pointer("down")
        self._pointer("up")

    def drag(self, x0, y0, x1, y1, steps=12, window=None):
        self.move_on_x(x0, y0, window)
        self._pointer("down")
        for i in range(1, steps + 1):
            self.move(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
            time.sleep(0.01)
        self._pointer("up")

    def screenshot(self, name, crop=None):
        """A grim screenshot (PNG) of the whole output, kept in VELMORA_SCREENSHOTS if set."""
        folder = harness.SCREENSHOT_DIR or self.tmp
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        argv = ["grim"]
        if crop:
            argv += ["-g", "%d,%d %dx%d" % crop]
        self.run(argv + [path], timeout=30)
        return path

    def frame(self):
        """The whole output as (width, height, bytes of RGB)."""
        path = os.path.join(self.tmp, "frame.ppm")
        self.run(["grim", "-t", "ppm", path], timeout=30)
        with open(path, "rb") as f:
            data = f.read()
        # P6\n<w> <h>\n255\n<rgb>
        parts = data.split(b"\n", 3)
        w, h = (int(v) for v in parts[1].split())
        return w, h, parts[3]

    @staticmethod
    def pixel_of(frame, x, y):
        w, _, rgb = frame
        i = (y * w + x) * 3
        return tuple(rgb[i:i + 3])

    def mask_count(self):
        return int(dict(self.status_report())["masks"])
