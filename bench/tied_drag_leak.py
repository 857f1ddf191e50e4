#!/usr/bin/env python3
"""What a screen recording shows of a masked window while it moves.

A solid mask is drawn over the whole content of a window painted in one distinctive colour; the
window is dragged by its title bar (moved with xdotool windowmove where there is no title bar) at
the given speeds while ffmpeg records the screen at 60 frames a second, as a screen-sharing program
would. Every recorded frame is searched for that colour: a frame with any pixel of it leaked.

Baseline in the same run: a free mask (window attachment off) over the same window while the
window is raised above it again and again; the mask must stay in front.

    python3 bench/tied_drag_leak.py                       # every window manager, with and without picom
    python3 bench/tied_drag_leak.py --wm openbox --picom no --speeds 900
    python3 bench/tied_drag_leak.py --scale 2             # the desktop at 200 % (Xft.dpi 192)
    python3 bench/tied_drag_leak.py --glass               # frosted glass masks instead of solid ones

Glass darkens what it frosts (its tint), so the content's own colour never shows through it: any
pixel of that colour is content seen beside the mask.

Needs the build (VELMORA_BIN or build/velmora), Xvfb, xdotool, xterm, ffmpeg, python3-numpy and the
window managers asked for.
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

try:
    import numpy  # noqa: E402
except ImportError:  # Debian's numpy is the system interpreter's
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

from harness import Session, wait_until  # noqa: E402

CONTENT = (0, 255, 0)
FPS = 60
WIDTH, HEIGHT = 1280, 800


TITLE_BAR = False  # --title-bar: drag by the title bar where a synthetic drag gets through
SOLID = "true"  # --glass: "false"
RADIUS = 14  # the masks' rounded corners in points: what lies beneath shows there by design
SCALE = 1.0  # --scale: device pixels per point (Xft.dpi / 96); sizes and speeds are device pixels


def session(**kwargs):
    return Session(width=WIDTH, height=HEIGHT, dpi=round(96 * SCALE) if SCALE != 1 else None, **kwargs)


def leaked_pixels(frame, still):
    """Pixels of the content colour that a viewer sees and should not: any outside the mask's four
    rounded corners (the corner squares of the coloured pixels' bounding box), and any more than
    the corners showed while nothing moved (`still`)."""
    ys, xs = numpy.nonzero(numpy.all(frame == CONTENT, axis=2))
    if len(xs) == 0:
        return 0, None
    x0, x1, y0, y1 = xs.min(), xs.max(), ys.min(), ys.max()
    radius = RADIUS * SCALE
    corner = (((xs < x0 + radius) | (xs > x1 - radius)) & ((ys < y0 + radius) | (ys > y1 - radius)))
    outside = int(numpy.count_nonzero(~corner))
    return outside + max(0, len(xs) - outside - still), int(x0)


def leaked_frames(path, size, still, area=None):
    """(frames, leaked frames, most leaked pixels in one frame, distance the mask travelled) of a raw
    rgb24 recording of `size` (w, h), looking inside `area` (x, y, w, h of the recording) only."""
    width, height = size
    x, y, w, h = area or (0, 0, width, height)
    size = width * height * 3
    frames = leaked = worst = 0
    seen = []
    with open(path, "rb") as f:
        while True:
            data = f.read(size)
            if len(data) < size:
                break
            frame = numpy.frombuffer(data, numpy.uint8).reshape(height, width, 3)[y:y + h, x:x + w]
            count, left = leaked_pixels(frame, still)
            if left is not None:
                seen.append(left)
            frames += 1
            if count:
                leaked += 1
                worst = max(worst, count)
    # How far the window was seen to travel: its corners show where it is.
    return frames, leaked, worst, (max(seen) - min(seen) if seen else 0)


def still_count(s):
    raw = subprocess.run(["/usr/bin/import", "-display", s.display, "-window", "root", "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, check=True, timeout=30).stdout
    frame = numpy.frombuffer(raw, numpy.uint8).reshape(HEIGHT, WIDTH, 3)
    return int(numpy.count_nonzero(numpy.all(frame == CONTENT, axis=2)))


class Recording:
    """ffmpeg x11grab of `area` (x, y, w, h) of the screen into a raw file, started before and stopped
    after a block. Every frame written is one grab: none is repeated to fill the rate."""

    def __init__(self, session, seconds, area):
        self.session = session
        self.path = os.path.join(session.tmp, "recording-%d.rgb" % time.monotonic_ns())
        self.seconds = seconds
        self.area = area

    def __enter__(self):
        x, y, w, h = self.area
        self.proc = self.session.spawn(
            ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-framerate", str(FPS),
             "-video_size", "%dx%d" % (w, h), "-i", "%s+%d,%d" % (self.session.display, x, y),
             "-t", str(self.seconds), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", self.path])
        wait_until(lambda: os.path.exists(self.path) and os.path.getsize(self.path) >= 3 * w * h * 3, 15,
                   "ffmpeg recording")
        return self

    def __exit__(self, *exc):
        wait_until(lambda: self.proc.poll() is not None, self.seconds + 30, "ffmpeg done")
        return False


def xdotool_chain(steps):
    """One xdotool process running `steps` (lists of words) one frame apart."""
    argv = ["xdotool"]
    for i, step in enumerate(steps):
        if i:
            argv += ["sleep", "%.4f" % (1.0 / FPS)]
        argv += step
    return argv


def make_mask(s, x, y, w, h):
    s.velmora("blur-area")
    wait_until(lambda: s.visible_windows("Velmora selection"), 10, "selection overlay")
    s.drag(x, y, x + w, y + h)
    wait_until(lambda: not s.visible_windows("Velmora selection"), 10, "overlay gone")
    return wait_until(lambda: s.visible_windows("Velmora mask"), 10, "mask")[0]


def content_window(s):
    _, win = s.start_xterm("content", "40x10+200+250",
                           extra=("-bg", "#00ff00", "-fg", "#00ff00", "-cr", "#00ff00", "-b", "0", "-bw", "0"))
    return win


def drag_run(wm, picom, speed):
    with session(window_manager=wm, picom=picom) as s:
        s.write_settings("[General]\nonboarded=true\nsolid=%s\n" % SOLID)
        s.start_velmora()
        win = content_window(s)
        x, y, w, h = s.geometry(win)
        mask = make_mask(s, x, y, w, h)
        wait_until(lambda: s.status()["message"].startswith("Attached"), 5, "mask tied")
        mx, my, mw, mh = s.geometry(mask)
        assert (mx, my, mw, mh) == (x, y, w, h), "mask %s over window %s" % ((mx, my, mw, mh), (x, y, w, h))

        frame = s.geometry(s.top_level_of(win))
        distance = 500

        def title_steps(path):
            gx, gy = x + w // 2, (frame[1] + y) // 2
            steps = [["mousemove", "--sync", str(gx), str(gy), "mousedown", "1"]]
            steps += [["mousemove", "--sync", str(gx + d), str(gy)] for d in path]
            steps[-1] += ["mouseup", "1"]
            return steps

        def move_steps(path):
            return [["windowmove", "--sync", win, str(frame[0] + d), str(frame[1])] for d in path]

        # A title bar is dragged as a user does, where the window manager lets a synthetic drag
        # through; otherwise the window is moved by requests. A short trial run (there and back)
        # also measures how long a step takes here, to size the steps for the speed asked.
        trial = [4 * i for i in range(1, 11)]
        trial += trial[::-1][1:] + [0]
        how, make = "windowmove", move_steps
        if TITLE_BAR and frame[1] < y:
            s.run(xdotool_chain(title_steps(trial[:10])), timeout=60)
            if s.geometry(s.top_level_of(win))[0] != frame[0]:
                how, make = "title bar", title_steps
                s.run(xdotool_chain(title_steps(trial[10:])), timeout=60)
        started = time.monotonic()
        s.run(xdotool_chain(make(trial)), timeout=60)
        per_step = max(1.0 / FPS, (time.monotonic() - started) / len(trial))
        # Some window managers keep a drag threshold: start from wherever the trial left it.
        frame = s.geometry(s.top_level_of(win))
        x, y, w, h = s.geometry(win)
        per_frame = speed * per_step
        count = int(distance / per_frame)
        path = [round(i * per_frame) for i in range(1, count + 1)]
        path += [distance - d for d in path]  # and back
        steps = make(path)
        still = still_count(s)
        seconds = len(steps) / FPS + 1.5
        # The strip the window travels along, with room for the title bar and a leak on either side.
        area = (max(0, frame[0] - 40), max(0, frame[1] - 20), min(WIDTH - frame[0] + 40, frame[2] + distance + 80),
                frame[3] + 40)
        with Recording(s, seconds, area) as rec:
            started = time.monotonic()
            s.run(xdotool_chain(steps), timeout=60)
            took = time.monotonic() - started
        frames, leaked, worst, travel = leaked_frames(rec.path, area[2:], still)
        return "%s %d/s" % (how, 2 * distance / took), frames, leaked, worst, travel


def raise_run(wm, picom):
    with session(window_manager=wm, picom=picom) as s:
        s.write_settings("[General]\nonboarded=true\nsolid=%s\nattachToWindows=false\n" % SOLID)
        s.start_velmora()
        win = content_window(s)
        _, other = s.start_xterm("other", "40x10+600+250")
        x, y, w, h = s.geometry(win)
        mask = make_mask(s, x, y, w, h)
        assert s.geometry(mask) == (x, y, w, h)
        steps = []
        for _ in range(40):
            steps += [["windowraise", win], ["windowraise", other]]
        still = still_count(s)
        with Recording(s, len(steps) / FPS + 1.5, (x, y, w, h)) as rec:
            s.run(xdotool_chain(steps), timeout=60)
        frames, leaked, worst, _ = leaked_frames(rec.path, (w, h), still)
        return "raise", frames, leaked, worst, 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wm", default="openbox,none,fluxbox,icewm,xfwm4")
    parser.add_argument("--picom", default="no,yes")
    parser.add_argument("--speeds", default="900,3000")
    parser.add_argument("--title-bar", action="store_true",
                        help="drag by the title bar instead of moving the window by requests")
    parser.add_argument("--scale", type=float, default=1.0, help="the desktop's scale: 1, 1.25, 1.5, 2")
    parser.add_argument("--glass", action="store_true", help="frosted glass masks instead of solid ones")
    args = parser.parse_args()
    global TITLE_BAR, SCALE, SOLID
    TITLE_BAR = args.title_bar
    SCALE = args.scale
    SOLID = "false" if args.glass else "true"
    print("scale %g (Xft.dpi %d)" % (SCALE, round(96 * SCALE)))
    print("%-8s %-6s %-16s %-19s %7s %7s %9s %8s" % ("wm", "picom", "case", "moved by", "frames", "leaked",
                                                       "worst px", "travel"))
    failed = False
    for wm_name in args.wm.split(","):
        wm = {"openbox": True, "none": False}.get(wm_name, wm_name)
        for picom in [p == "yes" for p in args.picom.split(",")]:
            runs = [("tied %s px/s" % v, lambda v=int(v): drag_run(wm, picom, v)) for v in args.speeds.split(",")]
            runs.append(("free, raised", lambda: raise_run(wm, picom)))
            for name, run in runs:
                try:
                    how, frames, leaked, worst, travel = run()
                except Exception as e:  # one broken combination must not hide the others
                    print("%-8s %-6s %-10s error: %s" % (wm_name, "yes" if picom else "no", name, e))
                    failed = True
                    continue
                print("%-8s %-6s %-16s %-19s %7d %7d %9d %8d" % (wm_name, "yes" if picom else "no", name, how,
                                                                 frames, leaked, worst, travel), flush=True)
                failed |= leaked > 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
