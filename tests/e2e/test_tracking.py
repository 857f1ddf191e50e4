"""A mask drawn over another application's window is tied to it: it follows the window as it moves
and is resized, hides while the window is minimised, on another desktop, covered by a window in
front or showing another tab, and closes when the window does; at 100 % and again at 200 %."""

import time

import harness
from harness import Session, wait_until

SETTINGS = "[General]\nonboarded=true\n"
ATTACHED = "Attached to XTerm \u2014 \u2318Z to undo"


class TrackingTest(harness.unittest.TestCase):
    DPI = None  # the desktop's scale (Xft.dpi); the sizes and moves below are device pixels

    # --- helpers --------------------------------------------------------------------------------

    def start(self, prepare=None, **session):
        """A session with velmora running; `prepare(session)` runs before velmora starts."""
        s = Session(dpi=self.DPI, **session)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        if prepare:
            prepare(s)
        s.write_settings(SETTINGS)
        s.start_velmora()
        return s

    def make_mask(self, s, client, offset=(60, 50), size=(200, 120), screens=1):
        """Drag out a mask at `offset` inside the client window; returns the mask."""
        x, y, _, _ = s.geometry(client)
        x0, y0 = x + offset[0], y + offset[1]
        before = set(s.visible_windows("Velmora mask"))
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        # One overlay per screen; a press before they all show would reach the window beneath.
        wait_until(lambda: len(s.visible_windows("Velmora selection")) == screens, 10, "selection overlays")
        s.drag(x0, y0, x0 + size[0], y0 + size[1])
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        # The new mask, not one made before it (a busy machine may show it a moment later).
        mask = wait_until(lambda: [m for m in s.visible_windows("Velmora mask") if m not in before], 10, "mask")[0]
        self.assertEqual(s.geometry(mask), (x0, y0) + size)
        return mask

    def shown(self, s, mask):
        wait_until(lambda: s.is_viewable(mask), 3, "mask shown")

    def hidden(self, s, mask):
        wait_until(lambda: not s.is_viewable(mask), 3, "mask hidden")

    def move_by(self, s, client, dx, dy):
        """Move the client window by (dx, dy) with xdotool, as another program would; returns the
        client's new geometry."""
        x, y, w, h = s.geometry(client)
        fx, fy, _, _ = s.geometry(s.top_level_of(client))
        # The request names where the window manager's frame goes (the window itself without one).
        s.run(["xdotool", "windowmove", client, str(fx + dx), str(fy + dy)])
        want = (x + dx, y + dy, w, h)
        return wait_until(lambda: s.geometry(client) == want, 5, "client moved to %s" % (want,))

    def follows(self, s, client, mask, dx, dy):
        """Moves the client and checks the mask follows by the same amount; returns the seconds
        between the move being seen on the client and the mask being seen in its new place."""
        before = s.geometry(mask)
        self.move_by(s, client, dx, dy)
        moved = time.monotonic()
        want = (before[0] + dx, before[1] + dy, before[2], before[3])
        wait_until(lambda: s.geometry(mask) == want, 2, "mask moved by (%d, %d)" % (dx, dy))
        return time.monotonic() - moved

    def settle(self, s, client, mask):
        """Let tracking run a few ticks past everything done so far: two nudges of the window that
        the mask is seen to follow. Used before checking that something did not happen."""
        for d in (1, -1):
            self.follows(s, client, mask, d, 0)

    # --- tests ----------------------------------------------------------------------------------

    def test_mask_attaches_follows_moves_and_is_cut_to_the_window(self):
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+300+200")
        mask = self.make_mask(s, xterm)
        self.assertEqual(s.status()["message"], ATTACHED)

        lags = [self.follows(s, xterm, mask, dx, dy) for dx, dy in ((120, 80), (-40, 25), (10, -5))]
        s.screenshot("tracking-followed-move", crop=(250, 150, 900, 700))

        # Narrower than the mask's right edge: the mask is cut to the window, and grows back with it.
        x, y, w, h = s.geometry(mask)
        cx, _, cw, ch = s.geometry(xterm)
        s.run(["xdotool", "windowsize", xterm, str(x + 100 - cx), str(ch)])
        wait_until(lambda: s.geometry(xterm)[2] < cw, 5, "xterm narrower")
        cut = wait_until(lambda: (g := s.geometry(mask))[2] < w and g, 3, "mask cut")
        frame = s.geometry(s.top_level_of(xterm))
        self.assertEqual(cut, (x, y, frame[0] + frame[2] - x, h), "cut to the window's frame")
        s.run(["xdotool", "windowsize", xterm, str(cw), str(ch)])
        wait_until(lambda: s.geometry(mask) == (x, y, w, h), 3, "mask back to its full size")
        self.assertEqual(s.status()["masks"], 1)
        print("mask followed the window %.0f / %.0f / %.0f ms after it moved" % tuple(1000 * v for v in lags))

    def test_a_window_claiming_to_be_velmora_keeps_its_mask(self):
        # Any program can write Velmora's process id or class into its own window; it stays
        # another program's window, and its mask stays over it.
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+300+200")
        mask = self.make_mask(s, xterm)
        self.assertEqual(s.status()["message"], ATTACHED)
        pid = str(s.velmora_proc.pid)
        s.run(["xprop", "-id", xterm, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", pid])
        s.run(["xprop", "-id", xterm, "-f", "WM_CLASS", "8s", "-set", "WM_CLASS", "velmora"])
        wait_until(lambda: pid in s.prop(xterm, "_NET_WM_PID") and "velmora" in s.prop(xterm, "WM_CLASS"), 5,
                   "the claims written")
        self.settle(s, xterm, mask)
        self.shown(s, mask)
        self.follows(s, xterm, mask, 30, 20)
        self.assertTrue(s.is_viewable(mask))

    def test_pinned_to_the_nearer_edge_of_a_widened_window(self):
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+300+200")
        left = self.make_mask(s, xterm, offset=(30, 60), size=(120, 80))
        _, _, cw, ch = s.geometry(xterm)
        right = self.make_mask(s, xterm, offset=(cw - 150, 60), size=(120, 80))
        self.assertEqual(s.status()["masks"], 2)
        lg, rg = s.geometry(left), s.geometry(right)

        s.run(["xdotool", "windowsize", xterm, str(cw + 100), str(ch)])
        # xterm keeps to whole character cells, so the window grows by about as much as asked.
        wider = wait_until(lambda: s.geometry(xterm)[2] - cw > 50 and s.geometry(xterm)[2] - cw, 5, "xterm wider")
        wait_until(lambda: s.geometry(right) == (rg[0] + wider,) + rg[1:], 3, "right mask kept its distance")
        self.assertEqual(s.geometry(left), lg)

    def test_follows_a_window_beside_a_primary_screen_away_from_the_origin(self):
        # Screen space starts at the primary screen's bottom-left corner. Here the primary is the
        # shorter right-hand monitor, so the window on the left lies partly below that origin.
        def monitors(s):
            s.run(["xrandr", "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"])
            s.run(["xrandr", "--setmonitor", "*RIGHT", "960/254x700/185+960+0", "none"])
        s = self.start(monitors)
        notch = s.geometry(s.visible_windows("Velmora controls")[0])
        self.assertGreaterEqual(notch[0], 960, "the controls sit on the primary screen")

        _, xterm = s.start_xterm("work", "80x24+100+600")
        mask = self.make_mask(s, xterm, screens=2)
        self.assertEqual(s.status()["message"], ATTACHED)
        for dx, dy in ((200, 100), (-150, -300)):
            self.follows(s, xterm, mask, dx, dy)

    def test_hidden_while_minimised_or_on_another_desktop(self):
        s = self.start()
        s.run(["wmctrl", "-n", "2"])
        wait_until(lambda: len(s.run(["wmctrl", "-d"]).stdout.splitlines()) == 2, 5, "two desktops")
        _, xterm = s.start_xterm("work", "80x24+300+200")
        mask = self.make_mask(s, xterm)
        before = s.status()

        s.run(["xdotool", "windowminimize", xterm])
        self.hidden(s, mask)
        self.assertEqual(s.status()["masks"], 1)
        s.run(["xdotool", "windowactivate", xterm])
        self.shown(s, mask)

        s.run(["wmctrl", "-s", "1"])
        self.hidden(s, mask)
        s.run(["wmctrl", "-s", "0"])
        self.shown(s, mask)
        self.settle(s, xterm, mask)
        after = s.status()
        self.assertEqual((after["masks"], after["undo"], after["redo"]),
                         (before["masks"], before["undo"], before["redo"]))

    def test_hidden_only_while_a_window_in_front_covers_all_of_it(self):
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+100+100")
        mask = self.make_mask(s, xterm, offset=(40, 40), size=(160, 100))
        mx, my, mw, mh = s.geometry(mask)

        # In front over the right half of the mask: it stays shown.
        _, other = s.start_xterm("other", "80x24+%d+%d" % (mx + mw // 2, my - 30))
        s.run(["xdotool", "windowactivate", "--sync", other])
        ox, oy, ow, oh = s.geometry(s.top_level_of(other))
        self.assertTrue(mx < ox < mx + mw and oy < my and my + mh < oy + oh, "covers a part")
        self.settle(s, xterm, mask)
        self.assertTrue(s.is_viewable(mask))

        # Over all of it: hidden; away again: shown.
        self.move_by(s, other, -(mw // 2 + 30), 0)
        self.hidden(s, mask)
        self.move_by(s, other, 0, 400)
        self.shown(s, mask)

    def test_hidden_while_the_window_shows_another_tab(self):
        s = self.start()
        _, xterm, set_title = s.start_titled_xterm("(3) Inbox", "80x24+300+200")
        mask = self.make_mask(s, xterm)

        set_title("Sent")
        self.hidden(s, mask)
        set_title("(3) Inbox")
        self.shown(s, mask)
        # A new count in front of the same tab's name is the same tab.
        set_title("(4) Inbox")
        self.settle(s, xterm, mask)
        self.assertTrue(s.is_viewable(mask))

    def test_closing_the_window_closes_the_mask_without_an_undo_step(self):
        s = self.start()
        _, xterm = s.start_xterm("work", "80x24+300+200")
        self.make_mask(s, xterm)
        before = s.status()
        self.assertEqual(before["masks"], 1)

        s.run(["wmctrl", "-i", "-c", xterm])
        wait_until(lambda: "Map State" not in s.info(xterm), 5, "xterm window gone")
        gone = time.monotonic()
        wait_until(lambda: not s.windows("Velmora mask"), 3, "mask window destroyed")
        took = time.monotonic() - gone
        after = s.status()
        self.assertEqual(after["masks"], 0)
        self.assertEqual((after["undo"], after["redo"], after["message"]),
                         (before["undo"], before["redo"], before["message"]))
        # The check for closed windows runs once a second; a loaded machine may stretch the
        # ticks that count that second a little.
        self.assertLess(took, 1.5, "mask closed %.2f s after its window" % took)
        print("mask closed %.0f ms after its window" % (1000 * took))

    def test_attaches_and_follows_without_a_window_manager(self):
        s = self.start(window_manager=False)
        _, xterm = s.start_xterm("work", "80x24+300+200")
        mask = self.make_mask(s, xterm)
        self.assertEqual(s.status()["message"], ATTACHED)
        for dx, dy in ((150, 60), (-30, -20)):
            self.follows(s, xterm, mask, dx, dy)
        # Without a window manager a window mapped later stands in front.
        mx, my, _, _ = s.geometry(mask)
        _, front = s.start_xterm("front", "80x24+%d+%d" % (mx - 20, my - 20))
        self.hidden(s, mask)
        s.run(["xdotool", "windowunmap", "--sync", front])
        self.shown(s, mask)
        s.run(["xdotool", "windowunmap", "--sync", xterm])
        self.hidden(s, mask)
        s.run(["xdotool", "windowmap", "--sync", xterm])
        self.shown(s, mask)


class TrackingAt200PercentTest(TrackingTest):
    DPI = 192


if __name__ == "__main__":
    harness.main()
