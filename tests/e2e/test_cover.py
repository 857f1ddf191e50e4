"""The full-screen cover on two monitors: raised by the shell command, removed by either button,
kept over the remaining monitor when one goes away, and over every pixel of the desktop whatever
the monitors do; at 100 %, at 200 %, and at 150 % and 200 % side by side."""

import subprocess

import harness
from harness import Session, wait_until

LEFT = (0, 0, 960, 1080)
RIGHT = (960, 0, 960, 1080)


class CoverTest(harness.unittest.TestCase):
    DPI = None  # the desktop's scale (Xft.dpi); the rectangles below are device pixels
    FACTORS = None  # Qt's scale per monitor

    def covers(self, s, count):
        wait_until(lambda: len(s.visible_windows("Velmora cover")) == count, 10, "%d covers" % count)
        return s.visible_windows("Velmora cover")

    def test_cover_both_reveal_and_monitor_removal(self):
        with Session(monitors=2, dpi=self.DPI, screen_scale_factors=self.FACTORS) as s:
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
            # The right half of the desktop stays covered though no monitor shows it any more.
            wait_until(lambda: sorted(s.geometry(c) for c in s.visible_windows("Velmora cover")) == [LEFT, RIGHT],
                       10, "the remaining monitor and the rest of the desktop covered")
            s.click(480, 540)
            self.covers(s, 0)
            self.assertIsNone(s.velmora_proc.poll())

    # Monitor layouts on one 1920x1080 desktop: (name, x, y, width, height); the first is primary.
    LAYOUTS = [
        [("LEFT", 0, 0, 960, 1080), ("RIGHT", 960, 0, 960, 1080)],
        [("LEFT", 0, 0, 960, 1080)],
        [("LEFT", 0, 0, 960, 1080), ("RIGHT", 960, 280, 960, 800)],
        [("LEFT", 0, 0, 1280, 720)],
        [("LEFT", 0, 0, 1280, 1080), ("RIGHT", 1280, 0, 640, 600)],
        [("LEFT", 0, 360, 960, 720), ("RIGHT", 960, 0, 960, 1080)],
    ]

    def set_layout(self, s, current, wanted):
        # RandR refuses to redefine a monitor in place: a changed one goes, then comes back.
        for monitor in current:
            if monitor not in wanted:
                s.remove_monitor(monitor[0])
        primary = wanted[0][0]
        for monitor in wanted:
            if monitor not in current:
                name, x, y, w, h = monitor
                s.run(["xrandr", "--setmonitor", ("*" if name == primary else "") + name,
                       "%d/254x%d/286+%d+%d" % (w, h, x, y), "screen" if name == primary else "none"])

    def settled(self, s, expected):
        rects = [s.geometry(c) for c in s.visible_windows("Velmora cover")]
        if not expected <= set(rects):
            return False
        # The old covers are gone: what is not a monitor's cover lies outside every monitor.
        def meets(a, b):
            return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
        if any(r not in expected and any(meets(r, m) for m in expected) for r in rects):
            return False
        return all(any(x <= px < x + w and y <= py < y + h for x, y, w, h in rects)
                   for px in range(4, 1920, 8) for py in range(4, 1080, 8))

    def bare_pixels(self, s, name):
        """Pixels of the desktop's exact colour, counted from a screenshot. Magenta rather than white:
        the covers' buttons are white, and frosted or tinted magenta is never exactly magenta."""
        path = s.screenshot(name)
        rgb = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True, timeout=30).stdout
        return sum(1 for i in range(0, len(rgb), 3) if rgb[i] > 249 and rgb[i + 1] < 6 and rgb[i + 2] > 249)

    def test_no_pixel_of_the_desktop_shows_through_monitor_changes(self):
        with Session(monitors=2, dpi=self.DPI, screen_scale_factors=self.FACTORS) as s:
            s.start_velmora()
            # A magenta desktop and a magenta terminal on it: any uncovered pixel shows magenta.
            s.run(["xsetroot", "-solid", "#ff00ff"])
            s.start_xterm("bare", "200x60+0+0", extra=["-bg", "#ff00ff", "-fg", "#ff00ff"])
            wait_until(lambda: s.pixel(1500, 900) == (255, 0, 255), 10, "the magenta desktop")
            # (Less of it at 200 %, where the controls open on first start take four times the room.)
            self.assertGreater(self.bare_pixels(s, "before"), (1900 if self.DPI is None and self.FACTORS is None else 1500) * 1000)
            self.assertEqual(s.velmora("cover").returncode, 0)
            current = self.LAYOUTS[0]
            for step in range(20):
                wanted = self.LAYOUTS[(step + 1) % len(self.LAYOUTS)]
                self.set_layout(s, current, wanted)
                current = wanted
                expected = {(x, y, w, h) for _, x, y, w, h in wanted}
                # Settled once every monitor has its cover again and the covers span the desktop; a
                # desktop left partly bare never settles, and the picture below shows where.
                try:
                    wait_until(lambda: self.settled(s, expected), 10, "covers for %s" % wanted)
                except harness.Timeout:
                    pass
                # New covers may take a moment to paint over what lay there.
                name = "change-%02d" % step
                try:
                    wait_until(lambda: self.bare_pixels(s, name) == 0, 10, "no bare pixel")
                except harness.Timeout:
                    pass
                self.assertEqual(self.bare_pixels(s, name), 0, "step %d: %s" % (step, wanted))
            self.assertIsNone(s.velmora_proc.poll())

class CoverAt200PercentTest(CoverTest):
    DPI = 192


class CoverAtTwoScalesTest(CoverTest):
    FACTORS = "1.5;2"


if __name__ == "__main__":
    harness.main()
