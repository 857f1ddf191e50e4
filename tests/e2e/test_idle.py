"""The program at rest and at exit: a pointer that comes to rest on the strip after a long
stillness still opens the panel after the usual dwell, the undo key is held for the 8 seconds after
a change and no longer, and starting, using the panel and every way of quitting print nothing."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402
from test_hotkeys import KEY_Z, MOD4, KeyProbe, lock_variants  # noqa: E402
from test_panel import PADDING, PANEL_WIDTH, PANEL_X, STRIP_WIDTH, ConfigureWatch  # noqa: E402

SETTINGS = "[General]\nonboarded=true\nattachToWindows=false\n"
TICK = 0.07
# Two ticks over the strip open it; the first may come up to a tick after the pointer arrives.
DWELL = 2 * TICK
# What the watching costs us beyond the program's own delay: the xdotool and xev round trips.
SLACK = 0.15


class IdleTest(harness.unittest.TestCase):
    def start(self, s):
        s.write_settings(SETTINGS)
        s.move(300, 700)
        s.start_velmora()
        notch = s.visible_windows("Velmora controls")[0]
        wait_until(lambda: s.geometry(notch)[2] == STRIP_WIDTH, 10, "collapsed strip")
        self.strip_height = s.geometry(notch)[3]
        return notch

    def assert_silent(self, s, proc, when):
        self.assertEqual(s.log_of(proc), "", "the program printed something %s" % when)

    def test_a_pointer_resting_on_the_strip_after_stillness_opens_it_after_the_dwell(self):
        with Session() as s:
            notch = self.start(s)
            watch = ConfigureWatch(s, notch)
            self.addCleanup(watch.join)
            took = []
            # The best of three tries: the machine's load may delay one reading, never all three.
            for _ in range(3):
                # The scenario itself: ten seconds in which nothing moves.
                time.sleep(10)
                watch.clear()
                s.move(960, 10)
                moved = time.monotonic()
                opened = watch.first(lambda x, y, w, h: w == PANEL_WIDTH, 5, "the panel opening")
                took.append(opened[0] - moved)
                if took[-1] <= DWELL + TICK + SLACK:
                    break
                s.move(300, 700)
                watch.settled(lambda x, y, w, h: w == STRIP_WIDTH, what="the panel closing")
            self.assertLessEqual(min(took), DWELL + TICK + SLACK, took)
            self.assert_silent(s, s.velmora_proc, "while hovering")

    def test_the_undo_key_is_held_for_eight_seconds_after_a_change(self):
        with Session() as s:
            self.start(s)
            probe = KeyProbe(s)
            self.addCleanup(probe.close)
            s.key("super+1")
            wait_until(lambda: s.visible_windows("Velmora selection"), 10, "the selection overlay")
            s.drag(100, 100, 400, 300)
            changed = time.monotonic()
            wait_until(lambda: s.visible_windows("Velmora mask"), 10, "the mask")
            s.move(300, 700)  # and then it rests

            def held():
                return not probe.free_sets(KEY_Z, lock_variants(MOD4))

            self.assertTrue(held(), "the undo key is ours right after the change")
            wait_until(lambda: not held(), 12, "super+z given back")
            self.assertGreater(time.monotonic() - changed, 7.5, "super+z given back before the window closed")
            self.assertLess(time.monotonic() - changed, 8.0 + 1.5, "super+z held after the window closed")

            # Within the window the key undoes; the undo opens a new window, for redo.
            s.key("super+1")
            wait_until(lambda: s.visible_windows("Velmora selection"), 10, "the selection overlay")
            s.drag(500, 100, 800, 300)
            wait_until(lambda: len(s.visible_windows("Velmora mask")) == 2, 10, "the second mask")
            s.key("super+z")
            wait_until(lambda: len(s.visible_windows("Velmora mask")) == 1, 10, "the second mask undone")
            self.assert_silent(s, s.velmora_proc, "while masking and undoing")

    def test_start_page_switches_and_every_way_of_quitting_print_nothing(self):
        for how in ("the Quit button", "SIGTERM", "SIGINT"):
            with self.subTest(how), Session() as s:
                notch = self.start(s)
                proc = s.velmora_proc
                watch = ConfigureWatch(s, notch)
                self.addCleanup(watch.join)
                self.assertEqual(s.velmora("toggle").returncode, 0)
                height = watch.settled(lambda x, y, w, h: w == PANEL_WIDTH, what="the open panel")[3]
                # "Settings" sits left of "Quit" at the trailing end of the footer; "Back" at the top left.
                s.click(PANEL_X + PANEL_WIDTH - PADDING - 60, height - PADDING - 7)
                watch.settled(lambda x, y, w, h: h != height, what="the settings page")
                s.click(PANEL_X + PADDING + 15, self.strip_height + PADDING + 8)
                watch.settled(lambda x, y, w, h: h == height, what="the main page again")
                self.assert_silent(s, proc, "at start or on a page switch")

                if how == "the Quit button":
                    s.click(PANEL_X + PANEL_WIDTH - PADDING - 12, height - PADDING - 7)
                else:
                    proc.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGINT)
                wait_until(lambda: proc.poll() is not None, 10, "the program ending")
                self.assertEqual(proc.returncode, 0)
                self.assert_silent(s, proc, "at exit")

    def test_the_x_server_going_away_prints_no_script_errors(self):
        with Session() as s:
            self.start(s)
            proc = s.velmora_proc
            self.assertEqual(s.velmora("toggle").returncode, 0)
            xvfb = s.procs[0]
            s._kill(xvfb)
            wait_until(lambda: proc.poll() is not None, 10, "the program ending")
            log = s.log_of(proc)
            self.assertNotIn("qrc:/", log)
            self.assertNotIn("TypeError", log)


if __name__ == "__main__":
    harness.main()
