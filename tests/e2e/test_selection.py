"""Area selection on a real X server: one overlay per monitor, a drag makes a mask of exactly the
dragged rectangle (every device pixel of it, at 100 %, 150 % and 200 %, and with a different scale
on each monitor), Escape and a plain click make none."""

import harness
from harness import Session, wait_until

LEFT = (0, 0, 960, 1080)
RIGHT = (960, 0, 960, 1080)


class SelectionTest(harness.unittest.TestCase):
    def begin(self, s):
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        overlays = wait_until(lambda: len(v := s.visible_windows("Velmora selection")) == 2 and v, 10,
                              "two selection overlays")
        return overlays

    def no_overlays(self, s):
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlays gone")

    def drag_mask(self, s, x, y, w, h):
        """A drag from (x, y) to (x + w, y + h) in device pixels; returns the new mask's geometry."""
        before = set(s.visible_windows("Velmora mask"))
        self.begin(s)
        s.drag(x, y, x + w, y + h, steps=5)
        self.no_overlays(s)
        mask = wait_until(lambda: set(s.visible_windows("Velmora mask")) - before, 10, "the new mask").pop()
        return s.geometry(mask)

    def test_selection_per_monitor_drag_escape_and_click(self):
        # 100 %, 150 %, 200 %, then 150 % on the left and 200 % on the right.
        for scale in (dict(), dict(dpi=144), dict(dpi=192), dict(screen_scale_factors="1.5;2")):
            with self.subTest(**scale), Session(monitors=2, **scale) as s:
                self.check_selection(s)

    def check_selection(self, s):
        s.start_velmora()
        overlays = self.begin(s)
        self.assertEqual(sorted(s.geometry(w) for w in overlays), [LEFT, RIGHT])
        self.assertIn('"velmora", "Velmora"', s.prop(overlays[0], "WM_CLASS"))

        # A drag on the right monitor; the picture is taken while the button is still down.
        s.move(1100, 200)
        s.run(["xdotool", "mousedown", "1"])
        for i in range(1, 11):
            s.move(1100 + 30 * i, 200 + 15 * i)
        wait_until(lambda: s.pixel(1250, 275) != s.pixel(1050, 100), 5, "the selection drawn")
        s.screenshot("selection-%s" % (s.screen_scale_factors or s.dpi or 96))
        s.run(["xdotool", "mouseup", "1"])
        self.no_overlays(s)
        masks = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "the new mask")
        self.assertEqual([s.geometry(m) for m in masks], [(1100, 200, 300, 150)])

        # Escape in the overlay under the pointer ends the selection without a mask.
        s.move(300, 500)
        self.begin(s)
        s.key("Escape")
        self.no_overlays(s)

        # So does a plain click.
        self.begin(s)
        s.click(400, 400)
        self.no_overlays(s)
        self.assertEqual(len(s.visible_windows("Velmora mask")), 1)

        # Odd places and sizes that points cannot hold exactly: at 150 % 100 device pixels are
        # 66.67 points. The mask takes exactly the dragged pixels, on either monitor.
        for x, y in ((101, 301), (1101, 201)):
            self.assertEqual(self.drag_mask(s, x, y, 100, 50), (x, y, 100, 50))
        self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
