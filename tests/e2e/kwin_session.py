"""A session under KWin's X11 compositor (kwin_x11 on Xvfb with GLX, drawing through llvmpipe) with
its blur effect on: what glass relies on when the compositor frosts for it."""

import os
import shutil
import subprocess
import sys

import harness
from harness import Session, Timeout, wait_until

KWINRC = "[Plugins]\nblurEnabled=true\n[Compositing]\nEnabled=true\nOpenGLIsUnsafe=false\n"


class KWinSession(Session):
    """Xvfb with GLX, a private session bus and kwin_x11 as window manager and compositor. Raises
    unittest.SkipTest when KWin is not installed or does not come up compositing with its blur."""

    def __init__(self, **kwargs):
        super().__init__(window_manager=False, xvfb_args=["+extension", "GLX"], **kwargs)

    def start(self):
        if not shutil.which("kwin_x11"):
            raise harness.unittest.SkipTest("kwin_x11 is not installed (Debian package kwin-x11)")
        super().start()
        self.start_session_bus()
        with open(os.path.join(self.config, "kwinrc"), "w") as f:
            f.write(KWINRC)
        self.kwin = self.spawn(["kwin_x11", "--replace"])
        try:
            wait_until(lambda: self.kwin.poll() is not None or self.blur_known_active(), 60, "KWin's blur")
        except Timeout:
            pass
        if self.kwin.poll() is not None or not self.blur_known_active():
            log = self.log_of(self.kwin)[-600:]
            self.stop()
            raise harness.unittest.SkipTest("kwin_x11 did not start compositing with its blur: " + log)

    def compositor_owned(self):
        # python3-xlib is the system interpreter's.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        out = subprocess.run([python, "-c", OWNER_SCRIPT], env=self.env, capture_output=True, text=True,
                             timeout=20).stdout.strip()
        return out not in ("", "0")

    def blur_announced(self):
        return has_blur_region(self.run(["xprop", "-root", "_KDE_NET_WM_BLUR_BEHIND_REGION"], check=False).stdout)

    def effects(self, method, *args):
        return self.call("/Effects", "org.kde.kwin.Effects." + method, *args)

    def compositing(self, method):
        """suspend or resume: what Alt+Shift+F12 does."""
        return self.call("/Compositor", "org.kde.kwin.Compositing." + method)

    def call(self, path, method, *args):
        argv = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", path, method] + \
            ["string:" + a for a in args]
        return self.run(argv, check=False).stdout

    def blur_loaded(self):
        return "boolean true" in self.effects("isEffectLoaded", "blur")

    def blur_known_active(self):
        return self.compositor_owned() and self.blur_announced() and self.blur_loaded()

    def stop_kwin(self):
        Session._kill(self.kwin)


# Who owns _NET_WM_CM_S0, through python3-xlib: xprop cannot read selections.
OWNER_SCRIPT = """
from Xlib import display
d = display.Display()
owner = d.get_selection_owner(d.intern_atom('_NET_WM_CM_S0'))
print(getattr(owner, 'id', owner))
"""


def has_blur_region(xprop_output):
    """Whether xprop's answer shows _KDE_NET_WM_BLUR_BEHIND_REGION set (empty or with rectangles)."""
    return "_KDE_NET_WM_BLUR_BEHIND_REGION(" in xprop_output
