"""Start-up: the notch panel's first and later frames, one instance per session, the shell
commands' answers, and settings kept across restarts (or ignored when unreadable)."""

import glob
import os
import re
import resource
import stat
import subprocess

import harness
import recording
from harness import Session, wait_until


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def limit_memory():
    """Runs in the child: 4 GB of address space, so reading without end fails instead of
    taking the machine's memory."""
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


def session_socket(s):
    folder = os.path.join(s.runtime, "velmora")
    return folder, os.path.join(folder, "session-" + re.sub(r"[^A-Za-z0-9._-]", "_", s.display) + ".sock")


class StartupTest(harness.unittest.TestCase):
    def notch(self, s):
        return wait_until(lambda: s.visible_windows("Velmora controls"), 10, "notch panel")[0]

    def test_first_start_opens_the_panel_later_starts_show_the_strip(self):
        with Session() as s:
            s.start_velmora()
            x, y, w, h = s.geometry(self.notch(s))
            self.assertEqual((x, y, w), (960 - 230, 0, 460))

            second = s.velmora()
            self.assertEqual(second.returncode, 0)
            self.assertIn("Velmora is already running", second.stdout)
            self.assertIsNone(s.velmora_proc.poll(), "the first instance must keep running")

            s.stop_velmora()
            self.assertIn("onboarded=true", read(s.settings_path()))
            s.start_velmora()
            notch = self.notch(s)
            x, y, w, h = wait_until(lambda: (g := s.geometry(notch))[2] == 180 and g, 5, "collapsed strip")
            self.assertEqual((x, y, w), (960 - 90, 0, 180))
            self.assertTrue(24 <= h <= 40, h)
            s.screenshot("strip", crop=(960 - 150, 0, 300, 60))

    def test_qt_quick_comes_with_the_panel_module_after_the_first_frame(self):
        # The executable links none of what only the control panel's views need; they come from the
        # panel module, loaded once the strip is up, and the panel still opens with them.
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                            subprocess.run(["readelf", "-d", harness.VELMORA_BIN], stdout=subprocess.PIPE,
                                           text=True, check=True).stdout)
        self.assertIn("libQt6Gui.so.6", needed)
        for late in ("Quick", "Qml", "QmlModels", "OpenGL", "Network", "Svg"):
            self.assertNotIn("libQt6%s.so.6" % late, needed)
        with Session(window_manager=False) as s:
            os.makedirs(os.path.dirname(s.settings_path()))
            with open(s.settings_path(), "w") as f:
                f.write("[General]\nonboarded=true\n")
            s.start_velmora()
            maps = "/proc/%d/maps" % s.velmora_proc.pid
            wait_until(lambda: "libvelmora-panel.so" in read(maps), 10, "the panel module")
            self.assertIn("libQt6Quick.so", read(maps))
            self.assertEqual(s.velmora("toggle").returncode, 0)
            notch = self.notch(s)
            wait_until(lambda: s.geometry(notch)[2] == 460, 5, "the open panel")
            self.assertEqual(len(s.visible_windows("Velmora controls")), 1)
            self.assertEqual(s.log_of(s.velmora_proc), "")

    def test_the_views_take_over_from_the_first_frame_without_a_flash(self):
        # Recorded at 60 frames a second from before the start: once the strip shows, every frame
        # shows it exactly as the views draw it in the end, across the swap from the first frame's
        # window to the views inside it.
        area = (960 - 90, 0, 180, 24)

        def differing(a, b):
            return sum(1 for i in range(0, len(a), 3)
                       if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 8)

        for picom in (False, True):
            with self.subTest(picom=picom), Session(window_manager=False, picom=picom) as s:
                os.makedirs(os.path.dirname(s.settings_path()))
                with open(s.settings_path(), "w") as f:
                    f.write("[General]\nonboarded=true\n")
                recorder = recording.Recorder(s.display, area, 60, 150)
                try:
                    frames = [recorder.first()]
                    s.start_velmora()
                    frames += recorder.rest()
                finally:
                    recorder.stop()
                maps = read("/proc/%d/maps" % s.velmora_proc.pid)
                self.assertIn("libvelmora-panel.so", maps, "the views must have taken over while recording")
                final = frames[-1]
                self.assertGreater(differing(frames[0], final), 0, "the recording began after the strip showed")
                # The first frame that is not the bare screen any more shows the strip as it ends up.
                shown = next(i for i, f in enumerate(frames) if differing(f, frames[0]) > 0)
                off = [differing(f, final) for f in frames[shown:]]
                self.assertEqual(max(off), 0, "frames from the strip's first on: %s" % off)

    def test_unreadable_settings_start_with_defaults_and_are_kept_aside(self):
        with Session(window_manager=False) as s:
            os.makedirs(os.path.dirname(s.settings_path()))
            junk = bytes(range(256)) * 8 + b"\n[General]\nonboarded=\xff\xfe\x00true\n"
            with open(s.settings_path(), "wb") as f:
                f.write(junk)
            s.start_velmora()
            # Defaults: a first start, so the panel opens at its full width.
            self.assertEqual(s.geometry(self.notch(s))[2], 460)
            aside = glob.glob(s.settings_path() + ".corrupt-*")
            self.assertEqual(len(aside), 1)
            self.assertEqual(read(aside[0], "rb"), junk)
            self.assertIn("onboarded=true", read(s.settings_path()))

    def test_a_settings_path_holding_no_file_is_left_alone(self):
        # A FIFO would hold a reader for ever, a link to /dev/zero never ends: neither is read,
        # both stay as they are, and Velmora starts on its defaults and says why.
        cases = (("FIFO", lambda p: os.mkfifo(p, 0o600), stat.S_ISFIFO),
                 ("device", lambda p: os.symlink("/dev/zero", p), stat.S_ISCHR))
        for what, make, kind in cases:
            with self.subTest(what), Session(window_manager=False) as s:
                os.makedirs(os.path.dirname(s.settings_path()))
                make(s.settings_path())
                s.start_velmora(preexec_fn=limit_memory)
                self.assertEqual(s.geometry(self.notch(s))[2], 460)
                wait_until(lambda: "left as it is" in s.log_of(s.velmora_proc), 5, "the message")
                self.assertIn(s.settings_path(), s.log_of(s.velmora_proc))
                self.assertTrue(kind(os.stat(s.settings_path()).st_mode))
                self.assertEqual(glob.glob(s.settings_path() + ".corrupt-*"), [])

    def test_commands_are_reachable_or_say_why_not(self):
        with Session(window_manager=False) as s:
            folder, sock = session_socket(s)
            os.mkdir(folder, 0o700)
            os.chmod(folder, 0o700)
            os.mkdir(sock)  # left behind: an empty folder is cleared away
            s.start_velmora()
            self.assertEqual(s.velmora("toggle").returncode, 0)
            s.stop_velmora()

            if os.path.lexists(sock) and not os.path.isdir(sock):
                os.unlink(sock)
            os.makedirs(os.path.join(sock, "kept"), exist_ok=True)
            s.start_velmora()
            wait_until(lambda: "shell commands are unavailable" in s.log_of(s.velmora_proc), 5, "the message")
            self.assertIn(sock, s.log_of(s.velmora_proc))
            self.assertTrue(os.path.isdir(os.path.join(sock, "kept")))
            self.assertIsNone(s.velmora_proc.poll())

    def test_a_runtime_folder_others_can_write_to_is_passed_over(self):
        with Session(window_manager=False) as s:
            os.chmod(s.runtime, 0o777)
            fallback = "/tmp/velmora-%d" % os.getuid()
            s.start_velmora()
            wait_until(lambda: "using %s instead" % fallback in s.log_of(s.velmora_proc), 5, "the notice")
            # `velmora status` makes the same choice and finds the instance.
            self.assertEqual(s.status()["masks"], 0)
            self.assertFalse(os.path.exists(os.path.join(s.runtime, "velmora")))
            st = os.lstat(fallback)
            self.assertTrue(stat.S_ISDIR(st.st_mode))
            self.assertEqual((st.st_uid, st.st_mode & 0o777), (os.getuid(), 0o700))

    def test_shell_commands(self):
        with Session(window_manager=False) as s:
            for args in (["--help"], ["--version"]):
                r = s.velmora(*args)
                self.assertEqual(r.returncode, 0, args)
            self.assertIn("blur-area", s.velmora("--help").stdout)
            self.assertRegex(s.velmora("--version").stdout, r"^Velmora \d+\.\d+\.\d+")

            r = s.velmora("cover")
            self.assertEqual(r.returncode, 1)
            self.assertIn("not running", r.stderr)
            self.assertEqual(s.velmora("frobnicate").returncode, 2)

            s.start_velmora()
            self.assertEqual(s.velmora("toggle").returncode, 0)
            # The runtime folder is private to the user.
            folder = os.path.join(s.runtime, "velmora")
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
            sockets = [n for n in os.listdir(folder) if n.endswith(".sock")]
            self.assertEqual(len(sockets), 1)


if __name__ == "__main__":
    harness.main()
