"""Frosted glass on a real X server, without a compositor and under picom: no text shows through a
glass mask, the tint follows the density, a solid mask is black inside its rounded corners only, and
the glass follows drawing beneath it at a bounded rate and costs nothing while nothing changes; the
same glass at 200 %."""

import math
import os
import re
import subprocess
import time

import harness
from harness import Session, wait_until

MAX_REFRESHES_PER_SECOND = 30
RAGGED_LINES = "awk 'BEGIN { srand(); while (1) { n = int(rand() * 95); s = \"\"; " \
               "for (i = 0; i < n; i++) s = s \"#\"; print s } }'"
TEXT = "seq 1 20000 | paste -sd ' '; exec sleep 3600"
# The part of the xterm that the masks cover, well inside its text and away from the notch panel.
REGION = (220, 220, 400, 240)
MASK_DRAG = (180, 180, 660, 500)


def load_pixels(s, path):
    """(width, height, bytes) of an image as 8-bit RGB."""
    out = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    # The header ends in exactly one whitespace byte: the pixels that follow may start with bytes that
    # look like whitespace (a dark picture), so they must not be split off with the header.
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", out)
    assert header, "not a binary PPM"
    return int(header.group(1)), int(header.group(2)), out[header.end():]


def grey_rows(s, path):
    w, h, data = load_pixels(s, path)
    return [[(data[3 * (y * w + x)] * 299 + data[3 * (y * w + x) + 1] * 587 + data[3 * (y * w + x) + 2] * 114)
             / 1000.0 for x in range(w)] for y in range(h)]


def laplacian_deviation(rows):
    """Standard deviation of the 4-neighbour Laplacian: the picture's high-frequency energy."""
    values = []
    for y in range(1, len(rows) - 1):
        above, row, below = rows[y - 1], rows[y], rows[y + 1]
        for x in range(1, len(row) - 1):
            values.append(row[x - 1] + row[x + 1] + above[x] + below[x] - 4 * row[x])
    mean = sum(values) / len(values)
    return math.sqrt(sum((v - mean) ** 2 for v in values) / len(values))


def mean_grey(rows):
    return sum(sum(r) for r in rows) / (len(rows) * len(rows[0]))


class GlassTest(harness.unittest.TestCase):
    def write_settings(self, s, **values):
        os.makedirs(os.path.dirname(s.settings_path()), exist_ok=True)
        with open(s.settings_path(), "w") as f:
            f.write("[General]\nonboarded=true\n")
            for key, value in values.items():
                f.write("%s=%s\n" % (key, value))

    def start(self, s, **settings):
        self.write_settings(s, **settings)
        s.env["VELMORA_GLASS_DEBUG"] = "1"
        s.start_velmora()

    def xterm(self, s, title, command, geometry="100x40+100+100"):
        s.spawn(["xterm", "-T", title, "-geometry", geometry, "-e", "sh", "-c", command])
        win = wait_until(lambda: s.find_client(title), 15, "xterm %r" % title)
        wait_until(lambda: s.is_viewable(win), 10, "xterm %r mapped" % title)
        return win

    def make_mask(self, s, glass=True):
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
        s.drag(*MASK_DRAG)
        wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
        mask = wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]
        if glass:
            wait_until(lambda: self.refreshes(s, mask) >= 1, 10, "the glass read once")
        return mask

    def remove_masks(self, s):
        s.velmora("clear")
        wait_until(lambda: not s.visible_windows("Velmora mask"), 10, "masks cleared")

    def refreshes(self, s, mask):
        out = s.prop(mask, "_VELMORA_GLASS_REFRESHES")
        return int(out.split("=")[1]) if "=" in out else 0

    def region(self, s, name):
        return grey_rows(s, s.screenshot(name, crop=REGION))

    def wait_for_text(self, s):
        return wait_until(lambda: (d := laplacian_deviation(self.region(s, "text"))) > 20 and d, 15, "text drawn")

    def check_glass(self, s, label):
        self.xterm(s, "text", TEXT)
        clear = self.wait_for_text(s)

        # Glass at the default density: no glyph survives, and the picture is the tinted blur.
        self.start(s)
        mask = self.make_mask(s)
        s.screenshot("glass-%s" % label, crop=(140, 140, 560, 400))
        glass = self.region(s, "glass-region-%s" % label)
        self.assertLess(laplacian_deviation(glass), 0.05 * clear,
                        "high-frequency energy under the glass (clear text: %.1f)" % clear)
        light = mean_grey(glass)
        print("%s: edge energy under the glass %.2f %% of the clear text's" % (label, 100 * laplacian_deviation(glass) / clear))

        # Nothing changes beneath: nothing is read again.
        count = self.refreshes(s, mask)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertEqual(self.refreshes(s, mask), count, "refresh while nothing changed")
            time.sleep(0.1)

        # Density 0.8 over the same content: black at 0.8 instead of 0.2 leaves a quarter of the light.
        s.stop_velmora()
        self.start(s, density=0.8)
        self.make_mask(s)
        s.screenshot("glass-dense-%s" % label, crop=(140, 140, 560, 400))
        dark = mean_grey(self.region(s, "glass-dense-region-%s" % label))
        self.assertAlmostEqual(dark / light, 0.2 / 0.8, delta=0.03, msg="%.1f vs %.1f" % (dark, light))

        # Solid: exactly black inside the rounded rectangle, the text beneath outside its corners.
        s.stop_velmora()
        self.start(s, solid="true")
        mask = self.make_mask(s, glass=False)
        x, y, w, h = s.geometry(mask)
        path = s.screenshot("solid-%s" % label, crop=(x, y, w, h))
        pw, ph, data = load_pixels(s, path)
        self.assertEqual((pw, ph), (w, h))
        radius = 14 * s.scale  # points

        def inside(px, py):
            cx = min(max(px + 0.5, radius), w - radius)
            cy = min(max(py + 0.5, radius), h - radius)
            return math.hypot(px + 0.5 - cx, py + 0.5 - cy) <= radius - 1

        not_black = [(px, py) for py in range(h) for px in range(w)
                     if inside(px, py) and data[3 * (py * w + px):3 * (py * w + px) + 3] != b"\0\0\0"]
        self.assertEqual(not_black[:5], [], "pixels inside the solid mask that are not black")
        for px, py in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            self.assertNotEqual(data[3 * (py * w + px):3 * (py * w + px) + 3], b"\0\0\0",
                                "corner %d,%d shows what lies beneath" % (px, py))

    def check_scrolling(self, s, label):
        pidfile = os.path.join(s.tmp, "yes.pid")
        self.start(s)
        # Lines of random length scrolling by: even blurred, the picture keeps changing.
        self.xterm(s, "scroll", "%s & echo $! > %s; wait; exec sleep 3600" % (RAGGED_LINES, pidfile))
        mask = self.make_mask(s)
        first = load_pixels(s, s.screenshot("scroll-a-%s" % label, crop=REGION))
        # The glass changes with what scrolls beneath it...
        wait_until(lambda: load_pixels(s, s.screenshot("scroll-b-%s" % label, crop=REGION)) != first, 10,
                   "the glass to change")
        # ...at most at the rate bound: n refreshes need n - 1 intervals of the bound. (A costly
        # refresh on a loaded machine waits longer, down to two a second.)
        before = self.refreshes(s, mask)
        began = time.monotonic()
        after = wait_until(lambda: (n := self.refreshes(s, mask)) >= before + 12 and n, 15, "12 refreshes")
        elapsed = time.monotonic() - began
        rate = (after - before - 1) / elapsed
        self.assertLessEqual(rate, MAX_REFRESHES_PER_SECOND, "%d refreshes in %.2fs" % (after - before, elapsed))

        # Once the scrolling stops, so do the refreshes.
        with open(pidfile) as f:
            os.kill(int(f.read()), 15)
        settled = {"count": -1, "since": time.monotonic()}

        def quiet():
            n = self.refreshes(s, mask)
            if n != settled["count"]:
                settled.update(count=n, since=time.monotonic())
            return time.monotonic() - settled["since"] > 1.0

        wait_until(quiet, 15, "the glass to settle")
        count = self.refreshes(s, mask)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertEqual(self.refreshes(s, mask), count, "refresh after the scrolling stopped")
            time.sleep(0.1)

    def test_glass_without_compositor(self):
        with Session() as s:
            self.check_glass(s, "plain")

    def test_glass_under_picom(self):
        with Session(picom=True) as s:
            self.check_glass(s, "picom")

    def test_glass_at_200_percent(self):
        with Session(dpi=192) as s:
            self.check_glass(s, "200")

    def test_scrolling_without_compositor(self):
        with Session() as s:
            self.check_scrolling(s, "plain")

    def test_scrolling_under_picom(self):
        with Session(picom=True) as s:
            self.check_scrolling(s, "picom")


if __name__ == "__main__":
    harness.main()
