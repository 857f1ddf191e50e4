"""Screen recording for privacy checks: what a viewer of a screen share would have seen, frame by
frame (ffmpeg's x11grab), and how many frames show what should be hidden."""

import subprocess


def record(display, area, fps, frames, timeout=60):
    """`frames` frames of `area` (x, y, width, height) at `fps`, each as raw RGB bytes."""
    x, y, w, h = area
    argv = ["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
            "-framerate", str(fps), "-video_size", "%dx%d" % (w, h), "-i", "%s+%d,%d" % (display, x, y),
            "-frames:v", str(frames), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"]
    out = subprocess.run(argv, capture_output=True, check=True, timeout=timeout).stdout
    size = w * h * 3
    return [out[i:i + size] for i in range(0, len(out) - size + 1, size)]


def white_pixels(frame):
    """Pixels whose three channels are all above 249 (frosted or tinted white never is)."""
    return sum(1 for i in range(0, len(frame), 3) if frame[i] > 249 and frame[i + 1] > 249 and frame[i + 2] > 249)


def frames_showing_white(frames, at_least=50):
    """How many frames show at least `at_least` white pixels."""
    return sum(1 for f in frames if white_pixels(f) >= at_least)
