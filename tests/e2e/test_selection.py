"""Area selection on a real X server: one overlay per monitor, a drag makes a mask of exactly the
dragged rectangle, Escape and a plain click make none."""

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

    def test_selection_per_monitor_drag_escape_and_click(self):
        with Session(monitors=2) as s:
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
            s.screenshot("selection")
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
            self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
