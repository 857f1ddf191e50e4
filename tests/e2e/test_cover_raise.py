"""A window that raises itself every 5 ms never shows above the cover, in any frame a screen
recording takes (no compositor: the cover lives in the Composite overlay window, above every window
another client can raise), and the desktop is whole and showing again once the cover comes down."""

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

            # Revealed: the overlay is handed back and what lies beneath shows again.
            s.click(960, 540)
            wait_until(lambda: not s.visible_windows("Velmora cover"), 10, "the cover gone")
            wait_until(lambda: s.overlay_window() is None, 10, "the overlay window handed back")
            shown = recording.record(s.display, RAISER, 30, 10)
            self.assertEqual(recording.frames_showing_white(shown), len(shown))


if __name__ == "__main__":
    harness.main()
