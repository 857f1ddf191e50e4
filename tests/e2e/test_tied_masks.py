"""A mask tied to a window rides inside that window's top-level X window (the window manager's frame,
or the window itself without one): the server moves and overlaps it with the window. These tests
check where it lives, that a window partly in front also lies over that part of the mask, and that
a window manager replaced, exiting or started never strands a mask; and the same paths under other
window managers, with and without picom, and at 150 % and 200 % on two monitors (also with a
different scale on each)."""

import harness
from harness import Session, wait_until

SETTINGS = "[General]\nonboarded=true\nsolid=true\n"
PANEL_WIDTH = 460  # the open control panel


class TiedMaskTest(harness.unittest.TestCase):
    def start(self, **session):
        s = Session(**session)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        s.write_settings(SETTINGS)
        s.start_velmora()
        return s

    def make_mask(self, s, client, offset=(40, 30), size=(160, 90)):
        x, y, _, _ = s.geometry(client)
        x0, y0 = x + offset[0], y + offset[1]
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        # One overlay per monitor; a press before they all show would reach the window beneath.
        wait_until(lambda: len(s.visible_windows("Velmora selection")) == s.monitors, 10, "selection overlays")
        s.drag(x0, y0, x0 + size[0], y0 + size[1])
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        mask = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]
        self.assertEqual(s.geometry(mask), (x0, y0) + size)
        return mask

    def rides_in(self, s, mask, client):
        """The mask is shown where it was drawn relative to `client`, inside its top-level window."""
        wait_until(lambda: s.top_level_of(mask) == s.top_level_of(client) and s.is_viewable(mask), 10,
                   "mask inside %s's top-level window" % client)

    def covered_part_is_the_other_window(self, s, mask, other):
        """Where `other` lies over the mask, the screen shows `other` (xterm's white), not the mask."""
        mx, my, mw, mh = s.geometry(mask)
        ox, oy, ow, oh = s.geometry(other)
        # Clear of the other xterm's text cursor, which is black, at the start of its first line.
        x, y = max(mx, ox) + 15, max(my, oy) + 15
        self.assertTrue(x < min(mx + mw, ox + ow) and y < min(my + mh, oy + oh), "they overlap")
        wait_until(lambda: s.pixel(x, y) == (255, 255, 255), 5, "the window in front over the mask")
        # and where nothing is in front, the mask is black
        wait_until(lambda: s.pixel(mx + 3, my + mh // 2) == (0, 0, 0), 5, "the mask beside it")

    def check_paths(self, s, where="80x24+200+150"):
        """Follow, partly covered, minimised and back, closed: under whatever runs in `s`. Moves are
        in device pixels and the mask follows them to the pixel, whatever the scale."""
        _, xterm = s.start_xterm("work", where)
        mask = self.make_mask(s, xterm)
        self.rides_in(s, mask, xterm)
        wait_until(lambda: s.status()["message"].startswith("Attached to XTerm"), 5, "the mask tied to the xterm")

        x, y, _, _ = s.geometry(xterm)
        fx, fy, _, _ = s.geometry(s.top_level_of(xterm))
        s.run(["xdotool", "windowmove", xterm, str(fx + 90), str(fy + 40)])
        wait_until(lambda: s.geometry(mask)[:2] == (x + 130, y + 70), 5, "mask moved with the window")

        # Partly in front: it lies over that part of the mask, as over the window. Its title bar
        # (taller at a larger scale) goes above the middle of the mask, its own area below it.
        mx, my, mw, mh = s.geometry(mask)
        title = y - fy
        _, other = s.start_xterm("other " + where, "20x10+%d+%d" % (mx + mw // 2, my + mh // 2 - title))
        s.run(["xdotool", "windowraise", other])
        self.covered_part_is_the_other_window(s, mask, other)
        s.run(["xdotool", "windowunmap", "--sync", other])

        if s.window_manager:
            s.run(["xdotool", "windowminimize", xterm])
            wait_until(lambda: not s.is_viewable(mask), 5, "mask hidden with its window")
            s.run(["xdotool", "windowactivate", xterm])
            wait_until(lambda: s.is_viewable(mask), 5, "mask back with its window")

        s.run(["xdotool", "windowkill", xterm])
        wait_until(lambda: s.status()["masks"] == 0, 5, "mask closed with its window")
        self.assertIsNone(s.velmora_proc.poll(), "velmora is still running")

    def test_paths_under_each_window_manager(self):
        for wm in (True, False, "fluxbox", "icewm", "xfwm4"):
            for picom in (False, True):
                with self.subTest(wm=wm, picom=picom):
                    s = self.start(window_manager=wm, picom=picom)
                    self.check_paths(s)
                    s.__exit__(None, None, None)

    def test_paths_at_150_and_200_percent_on_two_monitors(self):
        # Both monitors at 150 %, both at 200 %, then 150 % on the left and 200 % on the right.
        for scale in (dict(dpi=144), dict(dpi=192), dict(screen_scale_factors="1.5;2")):
            with self.subTest(**scale):
                s = self.start(monitors=2, **scale)
                for where in ("80x24+200+150", "80x24+1100+150"):  # the left monitor, then the right
                    self.check_paths(s, where)
                s.__exit__(None, None, None)

    def set_editing(self, s):
        """Turns "Edit masks" on from the control panel, as a user does, and closes the panel again."""
        notch = s.visible_windows("Velmora controls")[0]
        self.assertEqual(s.velmora("toggle").returncode, 0)
        x, y, w, h = wait_until(lambda: (g := s.geometry(notch))[2] == PANEL_WIDTH and g, 10, "the open panel")
        # The switch sits at the left end of the footer, the page's last row; clicked once drawn.
        wait_until(lambda: s.pixel(x + 95, h - 25) != (0, 0, 0), 10, "the edit switch drawn")
        s.click(x + 95, h - 25)
        wait_until(lambda: self.shows_handles(s), 10, "edit mode on")
        self.assertEqual(s.velmora("toggle").returncode, 0)
        wait_until(lambda: s.geometry(notch)[2] != PANEL_WIDTH, 10, "the panel closed")

    @staticmethod
    def shows_handles(s):
        """Edit mode: every mask draws its purple outline (the pointer is taken with it)."""
        def outlined(mask):
            mx, my, mw, mh = s.geometry(mask)
            r, g, b = s.pixel(mx + 1, my + mh // 2)
            return r > 100 and b > 150 and g < r
        return all(outlined(m) for m in s.visible_windows("Velmora mask"))

    def follows(self, s, client, offset):
        """The mask rides in `client`'s top-level window `offset` from its corner, and moves with it."""
        mask = wait_until(lambda: (m := s.visible_windows("Velmora mask")) and
                          s.top_level_of(m[0]) == s.top_level_of(client) and m[0], 10, "mask inside %s" % client)
        x, y, _, _ = s.geometry(client)
        wait_until(lambda: s.geometry(mask)[:2] == (x + offset[0], y + offset[1]), 5, "mask where it was left")
        fx, fy, _, _ = s.geometry(s.top_level_of(client))
        s.run(["xdotool", "windowmove", "--sync", client, str(fx + 30), str(fy + 20)])
        wait_until(lambda: s.geometry(client)[:2] == (x + 30, y + 20), 5, "window moved")
        wait_until(lambda: s.geometry(mask)[:2] == (x + 30 + offset[0], y + 20 + offset[1]), 5,
                   "mask moved with %s" % client)
        return mask

    def test_edit_drag_onto_another_window_ties_it_there_and_undo_ties_it_back(self):
        for wm in (True, False):
            with self.subTest(wm=wm):
                s = self.start(window_manager=wm)
                _, first = s.start_xterm("first", "60x20+60+150")
                _, second = s.start_xterm("second", "60x20+900+450")
                mask = self.make_mask(s, first, offset=(40, 30))
                self.rides_in(s, mask, first)
                self.set_editing(s)

                # Pressed in its middle (clear of the close button and the resize handle), dropped
                # well inside the second window.
                mx, my, mw, mh = s.geometry(mask)
                sx, sy, _, _ = s.geometry(second)
                s.drag(mx + mw // 2, my + mh // 2, sx + 60 + mw // 2, sy + 50 + mh // 2, steps=6)
                wait_until(lambda: s.status()["message"].startswith("Mask adjusted"), 5, "the drag recorded")
                self.follows(s, second, (60, 50))

                # Undo: back in the first window, where it was drawn, and following it again.
                s.key("super+z")
                wait_until(lambda: s.status()["message"].startswith("Undone"), 5, "undone")
                self.follows(s, first, (40, 30))
                self.assertEqual(s.status()["masks"], 1)
                self.assertIsNone(s.velmora_proc.poll())
                s.__exit__(None, None, None)

    def test_window_manager_replaced_exiting_and_starting(self):
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+200+150")
        mask = self.make_mask(s, xterm)
        self.rides_in(s, mask, xterm)
        where = s.geometry(mask)

        def over_the_same_content(what):
            """The mask is shown whole inside the window's top-level window, over the very content it
            was drawn over: a frame that came or went moved that content, and the mask with it."""
            mask = wait_until(lambda: (m := s.visible_windows("Velmora mask")) and
                              s.top_level_of(m[0]) == s.top_level_of(xterm) and m[0], 10, "mask in " + what)
            def placed():
                x, y, _, _ = s.geometry(xterm)
                return s.geometry(mask) == (x + 40, y + 30) + where[2:]
            wait_until(placed, 5, "mask over the same content " + what)
            self.assertEqual(s.status()["masks"], 1)
            return mask

        # Replaced: the old frames go, and our window with them; the mask comes back in the new frame.
        old = s.wm_proc
        s.wm_proc = s.spawn(s.openbox_command("--replace"))
        wait_until(lambda: old.poll() is not None, 10, "the old openbox gone")
        wait_until(lambda: s.top_level_of(xterm) != xterm, 10, "framed anew")
        over_the_same_content("the new frame")

        # Exiting: the window stands on its own and the mask rides in it.
        s.wm_proc.terminate()
        wait_until(lambda: s.top_level_of(xterm) == xterm, 10, "the window back on the root")
        over_the_same_content("the bare window")

        # Starting again: framed once more (its content pushed down by the title bar), mask with it.
        s.wm_proc = s.spawn(s.openbox_command())
        wait_until(lambda: s.top_level_of(xterm) != xterm, 10, "framed again")
        over_the_same_content("the frame of a window manager that started")
        self.assertIsNone(s.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
