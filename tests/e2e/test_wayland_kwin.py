"""Velmora through Xwayland on a KDE Wayland session (headless KWin 5.27): it names the session, lists
KWin's Wayland windows through the script it loads into KWin, and a mask over a Wayland window is tied
to it, follows a move KWin makes, hides while the window is minimised and closes with it. Velmora's
script is gone from KWin once Velmora quits.

With KDE's GlobalShortcuts portal running (xdg-desktop-portal with KDE's backend, as Debian 12 ships it),
Velmora's four commands are bound in KWin's kglobalaccel and a command's key pressed through KWin works
while a Wayland window has the focus.

Runs as an ordinary user (see kwin_harness); skips where KWin cannot run."""

import json
import statistics
import time

import harness
import kwin_harness
from harness import wait_until
from kwin_harness import KWinSession

SETTINGS = "[General]\nonboarded=true\n"
NOTICE = "Wayland: hot keys and glass limited (velmora status)"
# Qt's key codes as kglobalaccel stores them: Meta (the Super key) and the digits.
QT_META, QT_KEY_1 = 0x10000000, 0x31
# evdev key codes for fakekey.
KEY_LEFTMETA, KEY_1, KEY_2 = 125, 2, 3
# The commands' shortcut ids at the portal: velmora-<signature>-<command>.
SIGNATURE = (ord("V") << 24) | (ord("l") << 16) | (ord("M") << 8) | ord("r")


class KWinTest(harness.unittest.TestCase):
    def start(self):
        s = KWinSession()
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        return s

    def make_mask(self, s, x0, y0, x1, y1):
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        overlay = wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")[0]
        wait_until(lambda: s.is_viewable(overlay), 5, "overlay mapped")
        s.drag(x0, y0, x1, y1)
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        return wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]

    def place(self, s, caption, x, y):
        s.set_window(caption, x=x, y=y)
        wait_until(lambda: [w for w in s.kwin_windows() if w["caption"] == caption][0]["rect"][:2] == [x, y],
                   5, "%s placed" % caption)

    def start_velmora(self, s):
        s.write_settings(SETTINGS)
        s.start_velmora()

    def test_mask_over_a_wayland_window_follows_hides_and_closes_with_it(self):
        s = self.start()
        window = s.start_solid("work")
        self.place(s, "work", 200, 200)
        self.start_velmora(s)
        report = s.status_report()
        self.assertIn(("session", "Wayland (KDE) through Xwayland"), report)
        self.assertEqual([k for k, _ in report].count("limited"), 2, report)
        self.assertEqual(dict(report)["message"], NOTICE)

        mask = self.make_mask(s, 300, 300, 500, 420)
        self.assertEqual(s.geometry(mask), (300, 300, 200, 120))
        self.assertEqual(dict(s.status_report())["message"], "Attached to velmora-solid \u2014 \u2318Z to undo")

        lags = []
        for px, py in ((700, 300), (250, 500), (900, 150)):
            s.set_window("work", x=px, y=py)
            moved = time.monotonic()
            want = (300 + px - 200, 300 + py - 200, 200, 120)
            wait_until(lambda: s.geometry(mask) == want, 3, "mask at %s" % (want,), interval=0.005)
            lags.append(time.monotonic() - moved)
        print("mask followed the window %s ms after KWin's script returned"
              % " / ".join("%.0f" % (1000 * v) for v in lags))
        # Loose: the time includes xwininfo's start-up on a loaded machine.
        self.assertLess(statistics.median(lags), 1.0, lags)

        s.set_window("work", minimized=True)
        wait_until(lambda: not s.is_viewable(mask), 3, "mask hidden with the window minimised")
        s.set_window("work", minimized=False)
        wait_until(lambda: s.is_viewable(mask), 3, "mask back with the window")

        s._kill(window)
        wait_until(lambda: not s.windows("Velmora mask"), 5, "mask closed with the window")
        self.assertEqual(int(dict(s.status_report())["masks"]), 0)
        self.assertIsNone(s.velmora_proc.poll())

        # Quitting takes Velmora's script out of KWin.
        plugin = "velmora-windows-%d" % s.velmora_proc.pid
        self.assertIn("true", s.gdbus("/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", plugin))
        s.stop_velmora()
        self.assertIn("false", s.gdbus("/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", plugin))

    def test_mask_over_an_x11_window_follows_a_kwin_move(self):
        s = self.start()
        s.start_solid("back", size=(1000, 700), colour="2255aa")
        s.spawn(["xterm", "-T", "xwork", "-geometry", "80x24", "-e", "sleep", "3600"])
        wait_until(lambda: [w for w in s.kwin_windows() if w["caption"] == "xwork"], 20, "xterm in KWin")
        self.place(s, "xwork", 300, 200)
        self.start_velmora(s)
        mask = self.make_mask(s, 400, 300, 560, 400)
        self.assertEqual(dict(s.status_report())["message"], "Attached to XTerm — ⌘Z to undo")
        s.set_window("xwork", x=500, y=250)
        want = (600, 350, 160, 100)
        wait_until(lambda: s.is_viewable(mask) and s.geometry(mask) == want, 3, "mask at %s" % (want,))
        s.set_window("xwork", minimized=True)
        wait_until(lambda: not s.is_viewable(mask), 3, "mask hidden with xterm minimised")

    def test_selection_dims_glass_is_a_tint_and_the_cover_hides_a_wayland_window(self):
        s = self.start()
        s.start_solid("work", size=(800, 500))
        self.place(s, "work", 200, 200)
        self.start_velmora(s)
        red = (0xcc, 0x33, 0x22)
        wait_until(lambda: s.pixel_of(s.frame(), 500, 400) == red, 5, "the window drawn")

        self.assertEqual(s.velmora("blur-area").returncode, 0)
        overlay = wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")[0]
        frame = wait_until(lambda: (lambda f: s.pixel_of(f, 500, 400) != red and f)(s.frame()), 5, "overlay drawn")
        s.screenshot("kwin-selection-overlay", frame=frame)
        for got, was in zip(s.pixel_of(frame, 500, 400), red):
            # The window shows through a light dim, nowhere near black.
            self.assertAlmostEqual(got, was * 0.88, delta=6, msg=s.pixel_of(frame, 500, 400))
        wait_until(lambda: s.is_viewable(overlay), 5, "overlay mapped")
        s.drag(300, 300, 500, 420)
        mask = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]
        frame = wait_until(lambda: (lambda f: s.pixel_of(f, 400, 360) != red and f)(s.frame()), 5, "glass drawn")
        s.screenshot("kwin-glass-over-wayland", crop=(150, 150, 900, 600), frame=frame)
        # Inside its rounded corners.
        inside = [s.pixel_of(frame, x, y) for x in range(312, 489, 12) for y in range(312, 409, 8)]
        self.assertNotIn(red, inside, "the window shows through the glass")
        self.assertNotIn((0, 0, 0), inside, "black in the glass")
        self.assertEqual(s.geometry(mask), (300, 300, 200, 120))

        self.assertEqual(s.velmora("cover").returncode, 0)
        cover = wait_until(lambda: s.visible_windows("Velmora cover"), 10, "cover")[0]
        self.assertEqual(s.geometry(cover), (0, 0, 1920, 1080))
        frame = wait_until(lambda: (lambda f: s.pixel_of(f, 800, 600) != red and f)(s.frame()), 5, "cover drawn")
        s.screenshot("kwin-cover-over-wayland", frame=frame)
        shown = [(x, y) for x in range(210, 1000, 37) for y in range(210, 700, 23) if s.pixel_of(frame, x, y) == red]
        self.assertEqual(shown, [], "the window shows through the cover")
        s.click(960, 540)  # the cover's button
        wait_until(lambda: not s.visible_windows("Velmora cover"), 10, "cover gone")


class KWinPortalTest(harness.unittest.TestCase):
    def start(self):
        s = KWinSession(portal=True)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        return s

    def velmora_shortcuts(self, s):
        """The component holding Velmora's shortcuts in kglobalaccel and its shortcuts, once all four are in."""
        def held():
            for component, shortcuts in s.global_shortcuts().items():
                ours = {name: info for name, info in shortcuts.items() if name.startswith("velmora-")}
                if len(ours) == 4:
                    return component, ours
            return None
        return wait_until(held, 15, "Velmora's four shortcuts in kglobalaccel")

    def activate(self, s, caption):
        s.kwin_script("var w = all.filter(function (w) { return w.caption === %s; })[0];\n"
                      "if (workspace.activeWindow !== undefined) workspace.activeWindow = w;\n"
                      "else workspace.activeClient = w;\nout(true);" % json.dumps(caption))
        wait_until(lambda: s.kwin_script("var a = workspace.activeWindow || workspace.activeClient;\n"
                                         "out(a ? a.caption : null);") == caption, 5, "%s focused" % caption)

    def test_commands_bound_in_kglobalaccel_and_a_key_works_over_a_wayland_window(self):
        s = self.start()
        s.start_solid("work")
        s.write_settings(SETTINGS)
        s.start_velmora()
        limits = [v for k, v in s.status_report() if k == "limited"]
        self.assertTrue([v for v in limits if v.startswith("hot keys: the commands' keys through the desktop's "
                                                          "shortcut portal")], limits)
        self.assertEqual(dict(s.status_report())["message"], "Wayland: glass limited (velmora status)")

        component, shortcuts = self.velmora_shortcuts(s)
        print("kglobalaccel component %r: %s" % (component, shortcuts))
        for command, name in enumerate(("Blur area", "Cover screens", "Clear all masks", "Show / hide controls"), 1):
            friendly, keys = shortcuts["velmora-%d-%d" % (SIGNATURE, command)]
            self.assertEqual(friendly, "Velmora: " + name)
            self.assertEqual(keys, [QT_META | (QT_KEY_1 + command - 1)], "the key Velmora asked for, Super+%d"
                             % command)

        # Super+2 through KWin's own input, with the Wayland window focused: Xwayland gives Velmora no key.
        self.activate(s, "work")
        s.press_keys(KEY_LEFTMETA, KEY_2)
        wait_until(lambda: s.visible_windows("Velmora cover"), 10, "the cover from Super+2")
        self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    kwin_harness.run_as_user()
    harness.unittest.main()
