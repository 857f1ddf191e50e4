"""A glass mask tied to a window rides inside that window's top-level X window like a solid one, and
frosts what lies beneath it there: the window's own content, read apart from our mask above it. No
text shows through, the frost is of the content (not the dark shown where nothing can be read), it
keeps up with drawing beneath, it is not read again while the window only moves (the content moves
with it), and its own drawing never makes it read again. Under openbox and without a window
manager, with and without picom."""

import os
import time

import harness
from harness import Session, wait_until
from test_glass import grey_rows, laplacian_deviation, mean_grey

# Text; then, while a flag file exists, lines of random length scrolling by; then, once a second
# flag exists, the screen in reverse video (light text on black), and a third file once it is.
CONTENT = ("seq 1 20000 | paste -sd ' '; while [ ! -e {0} ]; do sleep 0.05; done; "
           "while [ -e {0} ]; do seq 1 $(( $(date +%N) % 60 + 1 )) | paste -sd ' '; done; "
           "while [ ! -e {1} ]; do sleep 0.05; done; printf '\\033[?5h'; touch {2}; exec sleep 3600")


def refreshes(s, mask):
    out = s.prop(mask, "_VELMORA_GLASS_REFRESHES")
    return int(out.split("=")[1]) if "=" in out else 0


class TiedGlassTest(harness.unittest.TestCase):
    def start(self, **session):
        s = Session(**session)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        s.write_settings("[General]\nonboarded=true\n")
        s.env["VELMORA_GLASS_DEBUG"] = "1"
        return s

    def make_mask(self, s, client, offset=(60, 50), size=(400, 240)):
        x, y, _, _ = s.geometry(client)
        x0, y0 = x + offset[0], y + offset[1]
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
        s.drag(x0, y0, x0 + size[0], y0 + size[1])
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        mask = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]
        wait_until(lambda: s.top_level_of(mask) == s.top_level_of(client) and s.is_viewable(mask), 10,
                   "glass mask inside the xterm's top-level window")
        wait_until(lambda: refreshes(s, mask) >= 1, 10, "the glass read once")
        return mask

    def still(self, s, mask, seconds=1.5):
        """The refresh count once it has settled, checked not to move for `seconds`."""
        seen = {"count": -1, "since": time.monotonic()}

        def settled():
            n = refreshes(s, mask)
            if n != seen["count"]:
                seen.update(count=n, since=time.monotonic())
            return time.monotonic() - seen["since"] > 1.0

        wait_until(settled, 15, "the glass to settle")
        count = refreshes(s, mask)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(refreshes(s, mask), count, "glass read again while nothing beneath changed")
            time.sleep(0.1)
        return count

    def check(self, s, label):
        flag, dark, darkened = (os.path.join(s.tmp, name) for name in ("scrolling", "dark", "darkened"))
        _, text = s.start_xterm("text", "100x40+100+100", command=["sh", "-c", CONTENT.format(flag, dark, darkened)])
        x, y, _, _ = s.geometry(text)
        region = (x + 90, y + 80, 340, 180)  # inside the mask, clear of its rounded corners
        clear = wait_until(lambda: (d := laplacian_deviation(grey_rows(s, s.screenshot("clear", crop=region))))
                           > 20 and d, 15, "text drawn")

        s.start_velmora()
        mask = self.make_mask(s, text)
        s.screenshot("tied-glass-%s" % label, crop=(x, y, 560, 400))
        frosted = grey_rows(s, s.screenshot("tied-glass-region-%s" % label, crop=region))
        energy = laplacian_deviation(frosted)
        print("%s: edge energy under tied glass %.2f %% of the clear text's" % (label, 100 * energy / clear))
        self.assertLess(energy, 0.05 * clear, "text shows through the glass")
        # A white xterm frosted under the default tint is light; the dark of unread glass is not.
        self.assertGreater(mean_grey(frosted), 120, "the glass shows the content's frost")

        # Its own painting is not something beneath it: no refresh follows it.
        count = self.still(s, mask)

        # The window moves, its content and the glass with it: nothing to read again.
        fx, fy, _, _ = s.geometry(s.top_level_of(text))
        for step in range(1, 6):
            s.run(["xdotool", "windowmove", "--sync", text, str(fx + 25 * step), str(fy + 10 * step)])
        wait_until(lambda: s.geometry(mask)[:2] == (x + 125 + 60, y + 50 + 50), 5, "mask moved with the window")
        self.assertEqual(self.still(s, mask), count, "glass read again because its window moved")

        # Drawing beneath: the glass keeps up with it, and settles once it stops.
        open(flag, "w").close()
        wait_until(lambda: refreshes(s, mask) >= count + 5, 10, "the glass to follow the scrolling")
        os.remove(flag)
        self.still(s, mask)
        moved = s.screenshot("tied-glass-moved-%s" % label, crop=(x + 125 + 90, y + 50 + 80, 340, 180))
        self.assertGreater(mean_grey(grey_rows(s, moved)), 120, "the glass frosts the content where it went")

        # Minimised, the content changes; restored, the glass frosts the new content, not the old.
        if s.window_manager:
            s.run(["xdotool", "windowminimize", text])
            wait_until(lambda: not s.is_viewable(mask), 5, "mask hidden with its window")
            open(dark, "w").close()
            wait_until(lambda: os.path.exists(darkened), 5, "the content in reverse video")
            s.run(["xdotool", "windowactivate", text])
            wait_until(lambda: s.is_viewable(mask), 5, "mask back with its window")
            wait_until(lambda: mean_grey(grey_rows(s, s.screenshot("tied-glass-dark-%s" % label, crop=(
                x + 125 + 90, y + 50 + 80, 340, 180)))) < 60, 10, "the glass frosting the new, dark content")
        self.assertIsNone(s.velmora_proc.poll(), "velmora is still running")

    def test_under_openbox_and_without_window_manager(self):
        for wm in (True, False):
            for picom in (False, True):
                with self.subTest(wm=wm, picom=picom):
                    s = self.start(window_manager=wm, picom=picom)
                    self.check(s, "%s-%s" % ("openbox" if wm else "none", "picom" if picom else "plain"))
                    s.__exit__(None, None, None)


if __name__ == "__main__":
    harness.main()
