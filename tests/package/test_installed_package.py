"""The Debian package on this machine, as a user gets it: `make deb`, lintian, `dpkg -i`, the program,
its manual page, menu entry and icon found where the desktop looks, Velmora started from /usr/bin on
a private X session with "Launch at login" switched on and off in its settings page, then `dpkg -r`
and `dpkg --purge` leaving none of the package's files.

Installing needs root; as another user the test reports itself skipped (exit status 77). The package
is purged at the end also when a check fails, so the machine is left as it was found."""

import atexit
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
INSTALLED = "/usr/bin/velmora"
os.environ["VELMORA_BIN"] = INSTALLED  # the harness starts this program
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

PACKAGE = "velmora"
SKIP = 77
PANEL_WIDTH = 460
PADDING = 18


def run(argv, timeout=120, check=True, env=None):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout,
                          env=env)
    if check and proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (shlex.join(argv), proc.returncode, proc.stdout,
                                                        proc.stderr))
    return proc


def dpkg(*args):
    """dpkg, waiting out another package manager that holds the lock (the machine is shared)."""
    deadline = time.monotonic() + 600
    while True:
        proc = run(["dpkg"] + list(args), timeout=300, check=False)
        if proc.returncode == 0:
            return proc
        if "lock" not in proc.stderr or time.monotonic() > deadline:
            raise AssertionError("dpkg %s failed:\n%s%s" % (" ".join(args), proc.stdout, proc.stderr))
        time.sleep(1)


def installed():
    proc = run(["dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE], check=False)
    return proc.returncode == 0 and proc.stdout.strip() not in ("", "not-installed")


def purge():
    if installed():
        dpkg("--purge", PACKAGE)


def desktop_value(path, key, group="Desktop Entry"):
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == group and line.split("=", 1)[0].strip() == key:
                return line.split("=", 1)[1].strip()
    return None


def light_pixels(session, x, y, width):
    """How many pixels of the row from (x, y), `width` long, are light (text on the black panel)."""
    out = session.run(["/usr/bin/import", "-window", "root", "-crop", "%dx1+%d+%d" % (width, x, y), "+repage",
                       "-depth", "8", "txt:-"]).stdout
    return sum(1 for r, g, b in re.findall(r"\((\d+),(\d+),(\d+)", out) if min(int(r), int(g), int(b)) > 150)


def data_dirs():
    return [d for d in os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(":") if d]


class InstalledPackageTest(unittest.TestCase):
    def test_package_installs_runs_starts_at_login_and_leaves_nothing_behind(self):
        deb = self.build_package()
        self.lint(deb)

        contents = [p.lstrip(".") or "/" for p in
                    run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -t', "sh", deb]).stdout.split()]
        existed_before = {os.path.normpath(p) for p in contents if os.path.lexists(p)}
        self.addCleanup(purge)
        atexit.register(purge)  # also when the interpreter is stopped midway
        dpkg("-i", deb)
        owned = [p for p in run(["dpkg", "-L", PACKAGE]).stdout.splitlines() if p.startswith("/")]
        self.assertIn(INSTALLED, owned)

        self.check_installed_files()
        with Session() as s:
            self.check_launch_at_login(s)
            settings = s.settings_path()
            self.assertTrue(os.path.exists(settings))

            dpkg("-r", PACKAGE)
            self.assertFalse(os.path.exists(INSTALLED))
            # The PAM service is a configuration file: dpkg keeps it until the package is purged.
            self.assertTrue(os.path.exists("/etc/pam.d/velmora"))
            dpkg("--purge", PACKAGE)
            self.assertFalse(installed())
            left = [p for p in owned if os.path.normpath(p) not in existed_before and os.path.lexists(p)]
            self.assertEqual(left, [], "files of the package left after purge")
            self.assertTrue(os.path.exists(settings), "the user's settings went with the package")

    # --- steps --------------------------------------------------------------------------------

    def build_package(self):
        # VELMORA_DEB names a package built already (by `make deb` in an earlier step of CI, say).
        deb = os.environ.get("VELMORA_DEB")
        if not deb:
            env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
            run(["make", "--no-print-directory", "-C", SOURCE, "deb"], timeout=3000, env=env)
            deb = os.path.join(SOURCE, "build-deb", "%s_%s_%s.deb" % (
                PACKAGE, os.environ["VELMORA_VERSION"], run(["dpkg", "--print-architecture"]).stdout.strip()))
        self.assertTrue(os.path.isfile(deb), deb)
        fields = run(["dpkg-deb", "-f", deb, "Version", "Depends"]).stdout
        self.assertIn("Version: %s" % os.environ["VELMORA_VERSION"], fields)
        # The libraries from the binary, the QML modules the control panel loads.
        for dependency in ("libqt6quick6", "libpam0g", "qml6-module-qtquick"):
            self.assertIn(dependency, fields)
        return deb

    def lint(self, deb):
        # Warnings and notes are printed for the log; an error (or lintian failing to run) fails the test.
        proc = run(["lintian", "--tag-display-limit", "0", "-I", "--fail-on", "error", deb], timeout=600,
                   check=False)
        print("lintian (exit status %d):\n%s%s" % (proc.returncode, proc.stdout, proc.stderr), flush=True)
        self.assertEqual([line for line in proc.stdout.splitlines() if line.startswith("E:")], [])
        self.assertEqual(proc.returncode, 0)

    def check_installed_files(self):
        self.assertEqual(shutil.which("velmora"), INSTALLED)
        self.assertEqual(run(["velmora", "--version"]).stdout.strip(), "Velmora %s" % os.environ["VELMORA_VERSION"])
        self.assertEqual(run(["man", "-w", "velmora"]).stdout.strip(), "/usr/share/man/man1/velmora.1.gz")
        page = run(["man", "-P", "cat", "velmora"], env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")).stdout
        self.assertRegex(page, r"SYNOPSIS\s+velmora\s")

        # The menu: a desktop entry in the data folders, its icon in the hicolor theme.
        entry = next((p for d in data_dirs() if os.path.isfile(p := os.path.join(d, "applications", "velmora.desktop"))),
                     None)
        self.assertEqual(entry, "/usr/share/applications/velmora.desktop")
        run(["desktop-file-validate", entry])
        self.assertEqual(shutil.which(desktop_value(entry, "Exec").split()[0]), INSTALLED)
        for action in ("blur-area", "cover", "clear", "toggle"):
            self.assertEqual(desktop_value(entry, "Exec", "Desktop Action %s" % action), "velmora %s" % action)
        icon = desktop_value(entry, "Icon")
        for size in ("scalable/apps/%s.svg", "48x48/apps/%s.png", "256x256/apps/%s.png"):
            self.assertTrue(os.path.isfile(os.path.join("/usr/share/icons/hicolor", size % icon)), size % icon)
        run(["appstreamcli", "validate", "--no-net", "/usr/share/metainfo/org.velmora.Velmora.metainfo.xml"])

        # Shell completion offers the commands.
        completion = run(["bash", "-c", 'source /usr/share/bash-completion/completions/velmora; '
                                        'COMP_WORDS=(velmora c); COMP_CWORD=1; _velmora; echo "${COMPREPLY[*]}"']).stdout
        self.assertEqual(sorted(completion.split()), ["clear", "cover"])
        with open("/etc/pam.d/velmora") as f:
            pam = f.read()
        self.assertRegex(pam, r"(?m)^@include common-auth$")
        self.assertRegex(pam, r"(?m)^@include common-account$")

    def check_launch_at_login(self, s):
        s.write_settings("[General]\nonboarded=true\n")
        s.start_velmora()
        notch = s.visible_windows("Velmora controls")[0]
        self.assertEqual(s.velmora("toggle").returncode, 0)
        x, y, w, h = wait_until(lambda: (g := s.geometry(notch))[2] == PANEL_WIDTH and g, 10, "the open panel")
        # The page fades in and takes clicks once it shows: wait for the "Blur area" button's face.
        wait_until(lambda: s.pixel(x + 30, y + 80) != s.pixel(x + 5, y + 120), 5, "the main page painted")
        # "Settings" beside "Quit" at the bottom right of the main page.
        s.click(x + w - 85, y + h - 26)
        x, y, w, h = wait_until(lambda: (g := s.geometry(notch))[3] > h and g, 10, "the settings page")

        # "Launch at login" is the last row of the settings page, its label at the left. The page fades
        # in and takes clicks once it shows: wait for the label's light text on the black panel.
        row = (x + PADDING, y + h - PADDING - 7)
        wait_until(lambda: light_pixels(s, row[0], row[1], 120), 5, "the settings page painted")
        autostart = os.path.join(s.config, "autostart", "velmora.desktop")
        s.click(row[0] + 30, row[1])
        wait_until(lambda: os.path.exists(autostart), 10, "the autostart entry")
        s.screenshot("installed-launch-at-login", crop=(x, y, w, h))
        self.assertNotEqual(s.status()["message"], "Install Velmora to launch at login")
        run(["desktop-file-validate", autostart])
        self.assertEqual(shlex.split(desktop_value(autostart, "Exec")), [INSTALLED])
        self.assertEqual(desktop_value(autostart, "TryExec"), INSTALLED)

        s.click(row[0] + 30, row[1])
        wait_until(lambda: not os.path.exists(autostart), 10, "the autostart entry removed")
        s.stop_velmora()


def main():
    if os.geteuid() != 0:
        print("SKIP: installing the package needs root; run this test as root to check it.")
        return SKIP
    if installed():
        print("SKIP: a velmora package is installed already; this test would replace and purge it.")
        return SKIP
    result = unittest.main(module="__main__", verbosity=2, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
