"""A mask stays above other applications' windows however they are raised, and lets clicks through
to them outside edit mode."""

import os

import harness
from harness import Session, wait_until


def write_settings(s, text):
    os.makedirs(os.path.dirname(s.settings_path()), exist_ok=True)
    with open(s.settings_path(), "w") as f:
        f.write(text)


class MaskStackingTest(harness.unittest.TestCase):
    def make_mask(self, s, x0, y0, x1, y1):
        s.velmora("blur-area")
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
        s.drag(x0, y0, x1, y1)
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        return wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]

    def above(self, s, ours, theirs):
        order = s.stacking()
        top = s.top_level_of(theirs)
        return ours in order and top in order and order.index(ours) > order.index(top)

    def test_mask_stays_on_top_and_passes_clicks(self):
        with Session() as s:
            write_settings(s, "[General]\nonboarded=true\nsolid=true\n")
            s.start_velmora()
            _, beneath = s.start_xterm("beneath", "80x24+100+100")
            _, other = s.start_xterm("other", "80x24+900+500")
            mask = self.make_mask(s, 200, 150, 500, 350)
            self.assertEqual(s.geometry(mask), (200, 150, 300, 200))
            wait_until(lambda: s.pixel(350, 250) == (0, 0, 0), 5, "solid mask painted black")
            s.screenshot("solid-mask", crop=(80, 60, 700, 500))

            for action in (["xdotool", "windowraise", beneath],
                           ["xdotool", "windowactivate", "--sync", beneath],
                           ["wmctrl", "-i", "-r", beneath, "-b", "add,fullscreen"]):
                s.run(action)
                wait_until(lambda: self.above(s, mask, beneath), 5, "mask above xterm after %s" % action[1])
            wait_until(lambda: s.geometry(beneath)[2] == 1920, 5, "xterm full screen")
            wait_until(lambda: self.above(s, mask, beneath), 5, "mask above full-screen xterm")
            self.assertEqual(s.geometry(mask), (200, 150, 300, 200))

            # A click on the mask reaches the window beneath: the window manager focuses it.
            s.run(["xdotool", "windowactivate", "--sync", other])
            wait_until(lambda: s.active_window() == other, 5, "other xterm active")
            wait_until(lambda: self.above(s, mask, beneath), 5, "mask above xterm")
            s.click(350, 250)
            wait_until(lambda: s.active_window() == beneath, 5, "the click reached the xterm beneath")
            self.assertTrue(s.is_viewable(mask))

    def test_window_mapped_later_goes_beneath_the_mask(self):
        # Without a window manager a new window is mapped at the very top of root's stack, as
        # screen lockers and other override-redirect windows are: we must restack above it.
        with Session(window_manager=False) as s:
            write_settings(s, "[General]\nonboarded=true\n")
            s.start_velmora()
            mask = self.make_mask(s, 200, 150, 500, 350)
            _, late = s.start_xterm("late", "80x24+100+100")
            wait_until(lambda: self.above(s, mask, late), 5, "mask above the new xterm")
            notch = s.visible_windows("Velmora controls")[0]
            order = s.stacking()
            self.assertLess(order.index(mask), order.index(notch), "masks stand below the notch panel")


if __name__ == "__main__":
    harness.main()
