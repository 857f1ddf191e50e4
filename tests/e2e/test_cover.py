"""The full-screen cover on two monitors: raised by the shell command, removed by either button,
and kept over the remaining monitor when one goes away."""

import harness
from harness import Session, wait_until

LEFT = (0, 0, 960, 1080)
RIGHT = (960, 0, 960, 1080)


class CoverTest(harness.unittest.TestCase):
    def covers(self, s, count):
        wait_until(lambda: len(s.visible_windows("Velmora cover")) == count, 10, "%d covers" % count)
        return s.visible_windows("Velmora cover")

    def test_cover_both_reveal_and_monitor_removal(self):
        with Session(monitors=2) as s:
            s.start_velmora()
            _, term = s.start_xterm("work", "80x24+100+100")
            self.assertEqual(s.velmora("cover").returncode, 0)
            covers = self.covers(s, 2)
            self.assertEqual(sorted(s.geometry(c) for c in covers), [LEFT, RIGHT])
            self.assertEqual(s.visible_windows("Velmora controls"), [], "the notch hides while covered")
            # The button in the middle of the right monitor; nothing of the xterm shows.
            wait_until(lambda: s.pixel(1440, 540) != s.pixel(1440, 300), 5, "button painted")
            s.screenshot("cover")
            s.click(1440, 540)
            self.covers(s, 0)
            wait_until(lambda: s.visible_windows("Velmora controls"), 5, "notch back")

            s.velmora("cover")
            self.covers(s, 2)
            s.remove_monitor("RIGHT")
            wait_until(lambda: [s.geometry(c) for c in s.visible_windows("Velmora cover")] == [LEFT], 10,
                       "one cover over the remaining monitor")
            s.click(480, 540)
            self.covers(s, 0)
            self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
