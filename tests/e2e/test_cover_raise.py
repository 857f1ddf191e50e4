"""A window that raises itself every 5 ms never shows above the cover, in any frame a screen
recording takes (no compositor: the cover goes back on top before the server draws anything else)."""

import os

import harness
import recording
from harness import Session, wait_until

RAISER = (100, 100, 300, 200)


def start_raiser(s, interval_ms):
    """The self-raising white window, once it is mapped."""
    # python3-xlib is Debian's: the system interpreter has it.
    proc = s.spawn(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "self_raiser.py")] +
                   [str(v) for v in RAISER] + [str(interval_ms)])
    wait_until(lambda: proc.poll() is None and s.find_client("self-raiser"), 10, "the self-raising window")
    return proc


class CoverRaiseTest(harness.unittest.TestCase):
    def test_a_self_raising_window_never_shows_above_the_cover(self):
        # The cover goes back on top as soon as Velmora runs; on a machine so loaded that runnable
        # processes wait tens of milliseconds for a core, no program can promise that within a frame.
        load = os.getloadavg()[0]
        if load > 2 * (os.cpu_count() or 1):
            self.skipTest("load average %.1f on %d cores: scheduling delays exceed a frame" % (load, os.cpu_count()))
        with Session() as s:
            s.start_velmora()
            raiser = start_raiser(s, 5)
            # Without the cover the recording sees the window: the check can see a leak.
            shown = recording.record(s.display, RAISER, 30, 10)
            self.assertEqual(recording.frames_showing_white(shown), len(shown))
            self.assertEqual(s.velmora("cover").returncode, 0)
            wait_until(lambda: s.visible_windows("Velmora cover"), 10, "the cover")
            frames = recording.record(s.display, RAISER, 60, 180)
            self.assertEqual(len(frames), 180)
            self.assertEqual(recording.frames_showing_white(frames), 0,
                             "frames in which the self-raising window stood above the cover")
            self.assertIsNone(raiser.poll())
            self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
