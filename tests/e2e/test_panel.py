"""The control panel on a real X server: it opens while the pointer rests on the strip and closes
shortly after the pointer leaves, its "Blur area" button starts a selection, and switching to the
settings page changes the panel's height with an animation (or at once when motion is reduced).

Every size the panel window takes is recorded from its ConfigureNotify events (xev), so an animation
is seen step by step without sampling races."""

import os
import re
import subprocess
import threading
import time

import harness
from harness import Session, wait_until

SCREEN_MID_X = 960
STRIP_WIDTH = 180
PANEL_WIDTH = 460
PANEL_X = SCREEN_MID_X - PANEL_WIDTH // 2
PADDING = 18
DESKTOP = (0x4a, 0x60, 0x78)  # the harness's root colour


class ConfigureWatch:
    """Every size and position the window takes, with the moment each one reached us."""

    _line = re.compile(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)")

    def __init__(self, session, wid):
        # Line-buffered, so each event reaches us when it happens, not when a buffer fills.
        self.proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", wid, "-event", "structure", "-event",
                                      "property"], env=session.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
        session.procs.append(self.proc)  # stopped with the session
        self.events = []  # (monotonic time, x, y, width, height)
        self.properties = 0
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # xev prints nothing when its selection is in place; a property change of our own that it
        # reports shows that it is.
        def marked():
            session.run(["xprop", "-id", wid, "-f", "_VELMORA_TEST_MARK", "8s", "-set", "_VELMORA_TEST_MARK", "1"])
            with self.lock:
                return self.properties > 0
        wait_until(marked, 10, "xev watching the panel", interval=0.1)

    def _read(self):
        with self.proc.stdout:
            for line in self.proc.stdout:
                m = self._line.search(line)
                with self.lock:
                    if m:
                        self.events.append((time.monotonic(),) + tuple(int(v) for v in m.groups()))
                    elif line.startswith("PropertyNotify"):
                        self.properties += 1

    def join(self):
        """After the session stopped xev: its output has been read to the end."""
        self.reader.join(timeout=10)

    def snapshot(self):
        with self.lock:
            return list(self.events)

    def clear(self):
        with self.lock:
            self.events.clear()

    def first(self, predicate, timeout, what):
        """The first recorded event whose (x, y, width, height) satisfies `predicate`."""
        return wait_until(lambda: next((e for e in self.snapshot() if predicate(*e[1:])), None), timeout, what)

    def settled(self, predicate, quiet=0.4, timeout=10, what="the panel settled"):
        """Wait until the last event satisfies `predicate` and no event came for `quiet` seconds."""
        def done():
            events = self.snapshot()
            return events and predicate(*events[-1][1:]) and time.monotonic() - events[-1][0] >= quiet and events
        return wait_until(done, timeout, what, interval=0.05)[-1][1:]


class PanelTest(harness.unittest.TestCase):
    def assert_rounded_bottom(self, s, x, width, height):
        """The panel's bottom corners show the desktop, also without a compositor; its middle is black."""
        wait_until(lambda: s.pixel(x, height - 1) == DESKTOP and s.pixel(x + width - 1, height - 1) == DESKTOP,
                   5, "desktop in the bottom corners of %dx%d" % (width, height))
        self.assertEqual(s.pixel(x + width // 2, height - 1), (0, 0, 0))

    def start(self, s, reduce_motion=True):
        """Velmora after its first launch (so it rests collapsed), watched from the first frame on."""
        os.makedirs(os.path.dirname(s.settings_path()), exist_ok=True)
        with open(s.settings_path(), "w") as f:
            f.write("[General]\nonboarded=true\n")
        s.env["VELMORA_REDUCE_MOTION"] = "1" if reduce_motion else "0"
        s.start_velmora()
        notch = s.visible_windows("Velmora controls")[0]
        watch = ConfigureWatch(s, notch)
        self.addCleanup(watch.join)
        x, y, w, h = wait_until(lambda: (g := s.geometry(notch))[2] == STRIP_WIDTH and g, 10, "collapsed strip")
        self.assertEqual((x, y), (SCREEN_MID_X - STRIP_WIDTH // 2, 0))
        return notch, watch, h

    def open_pinned(self, s, notch, watch):
        self.assertEqual(s.velmora("toggle").returncode, 0)
        x, y, w, h = watch.settled(lambda x, y, w, h: w == PANEL_WIDTH, what="the open panel")
        self.assertEqual((x, y), (PANEL_X, 0))
        self.assertEqual(s.geometry(notch), (x, y, w, h))
        return h

    def test_hover_opens_the_panel_and_leaving_closes_it(self):
        with Session() as s:
            notch, watch, strip_height = self.start(s)
            self.assert_rounded_bottom(s, SCREEN_MID_X - STRIP_WIDTH // 2, STRIP_WIDTH, strip_height)
            s.screenshot("panel-strip", crop=(SCREEN_MID_X - 120, 0, 240, strip_height + 20))

            before = time.monotonic()
            s.move(SCREEN_MID_X, strip_height // 2)
            opened = watch.first(lambda x, y, w, h: w == PANEL_WIDTH, 5, "the panel opening")
            self.assertLessEqual(opened[0] - before, 0.5, "opens within half a second of resting on the strip")
            height = opened[4]
            self.assertGreater(height, 150)
            self.assert_rounded_bottom(s, PANEL_X, PANEL_WIDTH, height)
            # Resting over the open panel keeps it open.
            s.move(SCREEN_MID_X + 150, height - 10)
            watch.clear()

            before = time.monotonic()
            s.move(SCREEN_MID_X, 700)
            moved = time.monotonic()
            closed = watch.first(lambda x, y, w, h: w == STRIP_WIDTH, 5, "the panel closing")
            # The close comes after the leave delay, never at once, and not long after.
            self.assertGreaterEqual(closed[0] - before, 0.3)
            self.assertLessEqual(closed[0] - moved, 1.5)
            self.assertEqual(closed[1:], (SCREEN_MID_X - STRIP_WIDTH // 2, 0, STRIP_WIDTH, strip_height))
            self.assertIsNone(s.velmora_proc.poll())

    def test_blur_area_button_starts_a_selection(self):
        with Session() as s:
            notch, watch, strip_height = self.start(s)
            height = self.open_pinned(s, notch, watch)
            # The left of the two command buttons, in the second row of the page.
            x, y = PANEL_X + PADDING + 60, strip_height + PADDING + 50
            r, g, b = s.pixel(x, y)
            self.assertTrue(15 < r < 60 and r == g == b, "button background at (%d, %d): %r" % (x, y, (r, g, b)))
            s.click(x, y)
            overlays = wait_until(lambda: s.visible_windows("Velmora selection"), 5, "the selection overlay")
            self.assertEqual([s.geometry(o) for o in overlays], [(0, 0, 1920, 1080)])
            # A selection closes the panel, pinned or not.
            watch.settled(lambda x, y, w, h: w == STRIP_WIDTH, what="the panel closing for the selection")
            s.key("Escape")
            wait_until(lambda: not s.visible_windows("Velmora selection"), 5, "the selection ended")
            self.assertGreater(height, strip_height)
            self.assertIsNone(s.velmora_proc.poll())

    def test_settings_page_changes_the_height_animated_unless_motion_is_reduced(self):
        for reduce_motion in (False, True):
            with self.subTest(reduce_motion=reduce_motion), Session() as s:
                notch, watch, strip_height = self.start(s, reduce_motion)
                opening = watch.snapshot()
                main_height = self.open_pinned(s, notch, watch)
                opening = watch.snapshot()[len(opening):]
                if not reduce_motion:
                    s.screenshot("panel-main", crop=(PANEL_X - 20, 0, PANEL_WIDTH + 40, main_height + 20))
                # The panel grows from the top centre: every step stays centred and flush with the top.
                for _, x, y, w, h in opening:
                    self.assertEqual(y, 0)
                    self.assertLessEqual(abs(x + w / 2 - SCREEN_MID_X), 1, (x, w))

                watch.clear()
                # "Settings" sits left of "Quit" at the trailing end of the footer, the page's last row.
                s.click(PANEL_X + PANEL_WIDTH - PADDING - 60, main_height - PADDING - 7)
                settings = watch.settled(lambda x, y, w, h: h != main_height, what="the settings page height")
                settings_height = settings[3]
                self.assertGreater(settings_height, main_height)
                heights = [e[4] for e in watch.snapshot()]
                between = [h for h in heights if main_height < h < settings_height]
                if reduce_motion:
                    self.assertEqual(between, [], "with reduced motion the height jumps")
                else:
                    self.assertGreaterEqual(len(set(between)), 2, "the height animates: %r" % heights)
                    self.assertEqual(heights, sorted(heights), "the height only grows on the way")
                    s.screenshot("panel-settings", crop=(PANEL_X - 20, 0, PANEL_WIDTH + 40, settings_height + 20))
                for _, x, y, w, h in watch.snapshot():
                    self.assertEqual((x, y, w), (PANEL_X, 0, PANEL_WIDTH))

                # "Back", at the page's top left, brings the main page's height back.
                s.click(PANEL_X + PADDING + 15, strip_height + PADDING + 8)
                watch.settled(lambda x, y, w, h: h == main_height, what="the main page height again")
                self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
