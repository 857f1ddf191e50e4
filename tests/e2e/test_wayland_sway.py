"""Velmora through Xwayland on a Wayland session (headless sway): it names the session and what is
limited there, the strip closes when the pointer leaves for a Wayland window, the selection overlay
shows the screen dimmed instead of black, a mask over a Wayland window (foot) is tied to it, follows
it, hides while it is on another workspace and closes with it, and the cover hides it until revealed.
Keys come from a virtual keyboard on sway's seat: a combination bound in sway's config to a velmora
command works over a Wayland window, Velmora's own hot keys only while an X11 window has the focus.

Runs as an ordinary user (see sway_harness); skips where sway cannot run."""

import shlex
import statistics
import time

import harness
import sway_harness
from harness import wait_until
from sway_harness import SwaySession

SETTINGS = "[General]\nonboarded=true\n"
FOOT_RECT = (200, 200, 800, 500)
NOTICE = "Wayland: hot keys and glass limited (velmora status)"


class SwayTest(harness.unittest.TestCase):
    def start(self, **session_args):
        s = SwaySession(**session_args)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        return s

    def floating_foot(self, s, title="work", rect=FOOT_RECT):
        proc, view = s.start_foot(title)
        x, y, w, h = rect
        s.swaymsg('[con_id=%d] floating enable, resize set %d %d, move position %d %d' % (view["id"], w, h, x, y))
        wait_until(lambda: self.rect_of(s, view["id"]) == rect, 5, "foot at %s" % (rect,))
        return proc, view

    @staticmethod
    def focus(s, view):
        s.swaymsg("[con_id=%d] focus" % view["id"])
        wait_until(lambda: [v for v in s.views() if v["id"] == view["id"] and v.get("focused")], 5,
                   "%s focused" % view["name"])

    @staticmethod
    def rect_of(s, con_id):
        for v in s.views():
            if v["id"] == con_id:
                r = v["rect"]
                return (r["x"], r["y"], r["width"], r["height"])
        return None

    def start_velmora(self, s):
        s.write_settings(SETTINGS)
        s.start_velmora()

    def make_mask(self, s, x0, y0, x1, y1):
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        overlay = wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")[0]
        s.drag(x0, y0, x1, y1, window=overlay)
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        return wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]

    # --- tests --------------------------------------------------------------------------------

    def test_names_the_session_and_the_strip_closes_when_the_pointer_leaves_for_a_wayland_window(self):
        s = self.start()
        self.floating_foot(s)
        self.start_velmora(s)
        report = s.status_report()
        self.assertIn(("session", "Wayland (sway) through Xwayland"), report)
        limited = [v for k, v in report if k == "limited"]
        self.assertEqual(len(limited), 2, report)
        self.assertTrue(limited[0].startswith("hot keys: only while an X11 window has the focus"), limited)
        self.assertEqual(dict(report)["message"], NOTICE)

        controls = s.visible_windows("Velmora controls")[0]
        width = lambda: s.geometry(controls)[2]
        self.assertEqual(width(), 180)
        for _ in range(2):
            s.move(500, 400)  # over foot
            s.move(960, 5)  # onto the strip
            wait_until(lambda: width() == 460, 5, "panel open")
            s.move(960, 300)
            s.move(500, 400)  # back over foot: Xwayland now reports the last place it saw
            wait_until(lambda: width() == 180, 5, "panel closed")

    def test_selection_overlay_shows_the_screen_dimmed(self):
        s = self.start()
        s.start_backdrop()
        self.floating_foot(s)
        self.start_velmora(s)
        desktop = s.pixel_of(s.frame(), 1600, 900)
        self.assertEqual(desktop, SwaySession.BACKGROUND)
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        overlay = wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")[0]

        def dimmed():
            frame = s.frame()
            return all(s.pixel_of(frame, x, y) != desktop for x, y in ((1600, 900), (100, 100))) and frame
        frame = wait_until(dimmed, 5, "overlay painted")
        s.screenshot("sway-selection-overlay")
        for x, y in ((1600, 900), (100, 100), (1900, 1070)):
            r, g, b = s.pixel_of(frame, x, y)
            # A light dim over the blue desktop, nowhere near black.
            for got, was in zip((r, g, b), desktop):
                self.assertAlmostEqual(got, was * 0.88, delta=6, msg="(%d, %d): %s" % (x, y, (r, g, b)))
        s.drag(1300, 700, 1500, 850, window=overlay)
        wait_until(lambda: s.mask_count() == 1, 5, "one mask")
        # Drawn over the backdrop, a tiled Wayland window: tied to it.
        self.assertEqual(dict(s.status_report())["message"], "Attached to foot \u2014 \u2318Z to undo")

    def test_mask_over_a_wayland_window_follows_hides_and_closes_with_it(self):
        from Xlib import display as xdisplay
        s = self.start()
        proc, foot = self.floating_foot(s)
        self.start_velmora(s)
        mask = self.make_mask(s, 300, 300, 500, 420)
        self.assertEqual(s.geometry(mask), (300, 300, 200, 120))
        self.assertEqual(dict(s.status_report())["message"], "Attached to foot \u2014 \u2318Z to undo")
        wait_until(lambda: s.pixel_of(s.frame(), 400, 360) != s.pixel_of(s.frame(), 600, 360), 5, "glass painted")
        s.screenshot("sway-glass-over-foot", crop=(150, 150, 900, 600))

        # Follows `swaymsg move position`: the time from sway's reply to the mask in its place,
        # read straight from the X server.
        from Xlib import error as xerror
        x = xdisplay.Display(s.display)
        root = x.screen().root
        current = {"id": mask}

        def mask_origin():
            # Read by id; a mask window made anew in the meantime is found again by its name.
            try:
                window = x.create_resource_object("window", int(current["id"], 16))
                g = window.get_geometry()
                t = window.translate_coords(root, 0, 0)
                return (-t.x, -t.y, g.width, g.height)
            except (xerror.BadDrawable, xerror.BadWindow):
                found = s.windows("Velmora mask")
                if found:
                    current["id"] = found[0]
                return None

        lags = []
        fx, fy = FOOT_RECT[:2]
        for px, py in ((700, 300), (250, 500), (900, 150)):
            dx, dy = px - fx, py - fy
            s.swaymsg("[con_id=%d] move position %d %d" % (foot["id"], px, py))
            moved = time.monotonic()
            want = (300 + dx, 300 + dy, 200, 120)
            wait_until(lambda: mask_origin() == want, 2, "mask at %s" % (want,), interval=0.001)
            lags.append(time.monotonic() - moved)
        x.close()
        mask = current["id"]
        print("mask followed foot %s ms after sway moved it" % " / ".join("%.0f" % (1000 * v) for v in lags))
        self.assertLessEqual(statistics.median(lags), 0.05, lags)

        s.swaymsg("[con_id=%d] move to workspace 2" % foot["id"])
        wait_until(lambda: not s.is_viewable(mask), 3, "mask hidden with foot on another workspace")
        s.swaymsg("[con_id=%d] move to workspace 1" % foot["id"])
        wait_until(lambda: s.is_viewable(mask), 3, "mask back with foot")

        s.swaymsg("[con_id=%d] kill" % foot["id"])
        wait_until(lambda: not s.windows("Velmora mask"), 5, "mask closed with foot")
        self.assertEqual(s.mask_count(), 0)
        self.assertIsNone(s.velmora_proc.poll())

    def test_mask_over_an_x11_window_follows_it_and_hides_on_another_workspace(self):
        s = self.start()
        s.start_backdrop()
        s.spawn(["xterm", "-T", "xwork", "-e", "sleep", "3600"])
        xterm = wait_until(lambda: [v for v in s.views() if v.get("window") and v["name"] == "xwork"], 20,
                           "xterm")[0]
        s.swaymsg("[con_id=%d] floating enable, resize set 640 400, move position 300 200" % xterm["id"])
        wait_until(lambda: self.rect_of(s, xterm["id"]) == (300, 200, 640, 400), 5, "xterm placed")
        self.start_velmora(s)
        mask = self.make_mask(s, 400, 300, 560, 400)
        self.assertEqual(dict(s.status_report())["message"], "Attached to XTerm \u2014 \u2318Z to undo")
        s.swaymsg("[con_id=%d] move position 500 250" % xterm["id"])
        want = (600, 350, 160, 100)
        wait_until(lambda: s.is_viewable(mask) and s.geometry(mask) == want, 3, "mask at %s" % (want,))
        # sway keeps an X window on a hidden workspace mapped: the mask hides all the same.
        s.swaymsg("[con_id=%d] move to workspace 2" % xterm["id"])
        wait_until(lambda: not s.is_viewable(mask), 3, "mask hidden with xterm on another workspace")
        s.swaymsg("[con_id=%d] move to workspace 1" % xterm["id"])
        wait_until(lambda: s.is_viewable(mask), 3, "mask back with xterm")

    def test_cover_hides_a_wayland_window_until_revealed_by_command_and_by_a_key_bound_in_sway(self):
        # The user's way on sway: the command bound in sway's config. sway's default config has
        # Mod4+2 for a workspace; this session's config binds nothing else.
        bind = "bindsym Mod4+2 exec %s cover\n" % shlex.quote(harness.VELMORA_BIN)
        s = self.start(keyboard=True, sway_config=bind)
        _, foot = self.floating_foot(s)
        self.start_velmora(s)
        before = s.frame()
        foot_bg = s.pixel_of(before, 600, 600)
        self.assertNotEqual(foot_bg, SwaySession.BACKGROUND)
        for way in ("command", "key"):
            with self.subTest(way=way):
                if way == "command":
                    self.assertEqual(s.velmora("cover").returncode, 0)
                else:
                    # foot has the keyboard: Xwayland sees no key, only sway's binding can act.
                    self.focus(s, foot)
                    s.keys("super+2")
                cover = wait_until(lambda: s.visible_windows("Velmora cover"), 10, "cover")[0]
                self.assertEqual(s.geometry(cover), (0, 0, 1920, 1080))
                wait_until(lambda: s.pixel_of(s.frame(), 600, 600) != foot_bg, 5, "cover painted")
                frame = s.frame()
                s.screenshot("sway-cover-over-foot-by-%s" % way)
                shown = [(x, y) for x in range(210, 1000, 37) for y in range(210, 700, 23)
                         if s.pixel_of(frame, x, y) == foot_bg]
                self.assertEqual(shown, [], "foot shows through the cover")
                s.click(960, 540, window=cover)  # the cover's button
                wait_until(lambda: not s.visible_windows("Velmora cover"), 10, "cover gone")
                wait_until(lambda: s.visible_windows("Velmora controls"), 5, "notch back")
        self.assertIsNone(s.velmora_proc.poll())

    def test_own_hot_keys_fire_while_an_x11_window_has_the_focus_and_not_a_wayland_one(self):
        s = self.start(keyboard=True)
        _, foot = self.floating_foot(s, rect=(1100, 200, 600, 400))
        s.spawn(["xterm", "-T", "xwork", "-e", "sleep", "3600"])
        xterm = wait_until(lambda: [v for v in s.views() if v.get("window") and v["name"] == "xwork"], 20,
                           "xterm")[0]
        s.swaymsg("[con_id=%d] floating enable, resize set 640 400, move position 200 200" % xterm["id"])
        s.write_settings(SETTINGS + "attachToWindows=false\n")
        s.start_velmora()
        controls = s.visible_windows("Velmora controls")[0]
        width = lambda: s.geometry(controls)[2]
        self.assertEqual(width(), 180)

        # Super+1 (blur-area) while foot has the keyboard goes to foot alone. Super+4 (toggle the
        # panel) pressed after it over the xterm shows that velmora has read every key before: had
        # the first reached it, its overlay would be up by then.
        self.focus(s, foot)
        s.keys("super+1")
        self.focus(s, xterm)
        s.keys("super+4")
        wait_until(lambda: width() == 460, 5, "panel open by its hot key")
        self.assertEqual(s.visible_windows("Velmora selection"), [], "a hot key fired over a Wayland window")
        s.keys("super+4")
        wait_until(lambda: width() == 180, 5, "panel closed by its hot key")

        s.keys("super+1")
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay by its hot key")
        # Escape is grabbed just after the overlay maps: a press in between goes to the xterm, so
        # press again until one lands (a press after the overlay closed is the xterm's).
        def escape_closes():
            s.keys("Escape")
            return not s.visible_windows("Velmora selection")
        wait_until(escape_closes, 10, "overlay closed by Escape", interval=0.1)
        self.assertEqual(s.mask_count(), 0)

if __name__ == "__main__":
    sway_harness.run_as_user()
    harness.main()
