"""Glass under KWin's X11 compositor: while KWin's blur is known active a glass mask lets KWin frost
it (its window asks for the blur, Velmora reads and frosts nothing) and no text shows through; when
the blur effect is switched off, when KWin suspends compositing and when KWin goes away, the glass turns to Velmora's own
frost; the recorded frames that show the text sharp on the way are counted and printed, and must be
one short run (KWin tells nothing in time for none at all, see below)."""

import os
import signal
import sys
import time

try:
    import numpy
except ImportError:  # Debian's numpy is the system interpreter's
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

import harness
from harness import wait_until
from kwin_session import KWinSession, has_blur_region
from test_glass import grey_rows, laplacian_deviation

TEXT = "seq 1 20000 | paste -sd ' '; exec sleep 3600"
REGION = (220, 220, 400, 240)  # inside the xterm's text and inside the mask
MASK_DRAG = (180, 180, 660, 500)
# A frame is sharp when its edge energy keeps more than this share of the clear text's: the tint
# alone over clear text keeps about 80 %, glass keeps under 1 %.
SHARP = 0.05
# How long the text may show once KWin's blur effect is switched off or KWin exits, in frames at
# 60 fps: the time to notice (one question every 50 ms, each answered within a few ms by an idle
# KWin; or the compositor selection let go) and one frame of our own, with ample room for a loaded
# machine. Measured here: 1 to 3 frames.
MOST_SHARP_FRAMES = 30


def edge_energy(frame, width, height):
    """The same measure as laplacian_deviation, for one raw RGB frame, with numpy."""
    rgb = numpy.frombuffer(frame, dtype=numpy.uint8).reshape(height, width, 3).astype(numpy.float64)
    grey = (rgb[:, :, 0] * 299 + rgb[:, :, 1] * 587 + rgb[:, :, 2] * 114) / 1000.0
    lap = grey[1:-1, :-2] + grey[1:-1, 2:] + grey[:-2, 1:-1] + grey[2:, 1:-1] - 4 * grey[1:-1, 1:-1]
    return float(lap.std())


def save_frame(s, name, frame, width, height):
    """A recorded frame as a picture beside the screenshots, to be looked at."""
    folder = harness.SCREENSHOT_DIR or s.tmp
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".ppm"), "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + frame)


class Recording:
    """ffmpeg x11grab of REGION at 60 fps into a file, from start() until stop()."""

    def __init__(self, s, name):
        self.s = s
        self.name = name
        self.path = os.path.join(s.tmp, name + ".rgb")
        x, y, w, h = REGION
        # Spawned by the session, so that it is stopped with the session if the test fails first.
        self.proc = s.spawn(["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
                             "-framerate", "60", "-video_size", "%dx%d" % (w, h), "-i",
                             "%s+%d,%d" % (s.display, x, y), "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", self.path])
        size = w * h * 3
        wait_until(lambda: os.path.exists(self.path) and os.path.getsize(self.path) >= 10 * size, 20,
                   "the recording under way")

    def stop(self):
        """Ends the recording; returns the edge energy of every frame."""
        self.proc.send_signal(signal.SIGINT)  # ffmpeg finishes the file and exits
        self.proc.wait(timeout=20)
        _, _, w, h = REGION
        size = w * h * 3
        with open(self.path, "rb") as f:
            data = f.read()
        frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
        self.keep_sharp = lambda sharp: [save_frame(self.s, "%s-frame-%d" % (self.name, i), frames[i], w, h)
                                         for i in sharp]
        return [edge_energy(frame, w, h) for frame in frames]


class KWinBlurTest(harness.unittest.TestCase):
    def mask_asks_for_blur(self, s, mask):
        return has_blur_region(s.prop(mask, "_KDE_NET_WM_BLUR_BEHIND_REGION"))

    def refreshes(self, s, mask):
        out = s.prop(mask, "_VELMORA_GLASS_REFRESHES")
        return int(out.split("=")[1]) if "=" in out else 0

    def region(self, s, name):
        return laplacian_deviation(grey_rows(s, s.screenshot(name, crop=REGION)))

    def sharp_frames(self, recording, clear, what):
        """The recorded frames that show the text sharp, printed and kept as pictures."""
        energies = recording.stop()
        self.assertGreater(len(energies), 30, "frames recorded %s" % what)
        sharp = [i for i, e in enumerate(energies) if e > SHARP * clear]
        print("%s: %d frames, %d sharp, worst edge energy %.2f %% of the clear text's" % (
            what, len(energies), len(sharp), 100 * max(energies) / clear))
        recording.keep_sharp(sharp)
        return sharp

    def assert_short_run(self, sharp):
        """Sharp frames, if any, are one short run that ends: the glass never turns clear again."""
        if sharp:
            self.assertEqual(sharp, list(range(sharp[0], sharp[-1] + 1)), "sharp frames come back")
            self.assertLessEqual(len(sharp), MOST_SHARP_FRAMES, "text sharp for too long")

    def glass_over_text(self, s, name, tied):
        """An xterm full of text and a glass mask drawn over it; returns the text's edge energy
        before the mask and the mask's window."""
        s.spawn(["xterm", "-T", "text", "-geometry", "100x40+100+100", "-e", "sh", "-c", TEXT])
        wait_until(lambda: s.find_client("text"), 15, "xterm")
        clear = wait_until(lambda: (d := self.region(s, name)) > 20 and d, 20, "text drawn")
        s.write_settings("[General]\nonboarded=true\n" + ("" if tied else "attachToWindows=false\n"))
        s.env["VELMORA_GLASS_DEBUG"] = "1"
        s.start_velmora()
        self.assertEqual(s.velmora("blur-area").returncode, 0)
        wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
        s.drag(*MASK_DRAG)
        return clear, wait_until(lambda: s.windows("Velmora mask"), 10, "mask")[0]

    def test_blur_then_fallbacks(self):
        with KWinSession() as s:
            # Not tied to the xterm: a tied mask rides inside the xterm's frame, where KWin's blur
            # does not reach (see the test below); a mask of its own is KWin's to blur.
            clear, mask = self.glass_over_text(s, "kwin-text", tied=False)

            # KWin frosts it: the window asks for the blur, is 32 bits deep, and nothing is read.
            wait_until(lambda: self.mask_asks_for_blur(s, mask), 10, "the mask asking for KWin's blur")
            self.assertIn("Depth: 32", s.info(mask))
            blurred = wait_until(lambda: (e := self.region(s, "kwin-blur")) < SHARP * clear and e, 10,
                                 "the text blurred by KWin")
            s.screenshot("kwin-blur-mask", crop=(140, 140, 560, 400))
            print("KWin blur: edge energy %.2f %% of the clear text's" % (100 * blurred / clear))
            time.sleep(1)  # a stretch in which glass relying on KWin must read nothing
            self.assertEqual(self.refreshes(s, mask), 0, "screen reads while KWin blurs")

            # The effect switched off over D-Bus: our own frost, with no sharp frame on the way.
            recording = Recording(s, "unload")
            s.effects("unloadEffect", "blur")
            wait_until(lambda: not self.mask_asks_for_blur(s, mask) and self.refreshes(s, mask) >= 1, 10,
                       "the glass back to its own frost")
            time.sleep(0.5)  # frames after the switch, too
            # KWin says nothing when an effect goes: Velmora learns it by asking, every 50 ms while
            # glass relies on the blur, and KWin draws the glass unblurred as soon as the effect is
            # gone. What a viewer can see is the text under the tint for that short while, once.
            self.assert_short_run(self.sharp_frames(recording, clear, "while KWin's blur is switched off"))
            s.screenshot("kwin-own-frost", crop=(140, 140, 560, 400))
            self.assertLess(self.region(s, "kwin-frost"), SHARP * clear)

            # Back on: KWin frosts again.
            s.effects("loadEffect", "blur")
            wait_until(lambda: self.mask_asks_for_blur(s, mask), 10, "the mask asking for the blur again")
            wait_until(lambda: self.region(s, "kwin-blur-again") < SHARP * clear, 10, "blurred by KWin again")

            # Compositing suspended (Alt+Shift+F12): KWin lets the compositor selection go.
            recording = Recording(s, "suspend")
            s.compositing("suspend")
            wait_until(lambda: not self.mask_asks_for_blur(s, mask), 10, "the glass back to its own frost")
            time.sleep(0.5)
            self.assert_short_run(self.sharp_frames(recording, clear, "while KWin suspends compositing"))
            self.assertLess(self.region(s, "kwin-suspended"), SHARP * clear)
            s.compositing("resume")
            wait_until(lambda: self.mask_asks_for_blur(s, mask), 10, "the mask asking for the blur after resuming")
            wait_until(lambda: self.region(s, "kwin-blur-resumed") < SHARP * clear, 10, "blurred by KWin again")

            # KWin goes away altogether: nothing composites, the alpha channel is ignored.
            recording = Recording(s, "kwin-gone")
            s.stop_kwin()
            wait_until(lambda: not self.mask_asks_for_blur(s, mask), 10, "the glass back to its own frost")
            time.sleep(0.5)
            # Known gap: KWin hands the windows back to the server before it lets the compositor
            # selection go, and the server gives our 32-bit window a new picture copied from what
            # lies beneath it, drawn as it is until we notice and paint: about two frames here.
            self.assert_short_run(self.sharp_frames(recording, clear, "while KWin exits"))
            s.screenshot("kwin-gone", crop=(140, 140, 560, 400))
            self.assertLess(self.region(s, "kwin-gone-region"), SHARP * clear)
            self.assertIsNone(s.velmora_proc.poll(), "velmora still running")

    def test_a_mask_tied_to_a_window_keeps_its_own_frost(self):
        # Inside another window's frame KWin blurs nothing: the mask must not ask for it, and the
        # text stays frosted by Velmora.
        with KWinSession() as s:
            clear, mask = self.glass_over_text(s, "kwin-tied-text", tied=True)
            wait_until(lambda: self.refreshes(s, mask) >= 1, 10, "the tied glass frosted by Velmora")
            self.assertFalse(self.mask_asks_for_blur(s, mask))
            self.assertLess(self.region(s, "kwin-tied-frost"), SHARP * clear)


if __name__ == "__main__":
    harness.main()
