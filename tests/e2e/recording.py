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


class Recorder:
    """`record` in the background: `first()` returns once ffmpeg has captured its first frame (so what
    happens after it is on the recording), `rest()` waits for the others."""

    def __init__(self, display, area, fps, frames):
        x, y, w, h = area
        self._size = w * h * 3
        self._frames = frames
        argv = ["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
                "-framerate", str(fps), "-video_size", "%dx%d" % (w, h), "-i", "%s+%d,%d" % (display, x, y),
                "-frames:v", str(frames), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"]
        self._proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def _read(self):
        data = self._proc.stdout.read(self._size)
        return data if len(data) == self._size else None

    def first(self):
        return self._read()

    def rest(self, timeout=60):
        frames = []
        while len(frames) < self._frames - 1 and (f := self._read()) is not None:
            frames.append(f)
        self._proc.wait(timeout=timeout)
        return frames

    def stop(self):
        if self._proc.poll() is None:
            self._proc.kill()
            self._proc.wait()


def white_pixels(frame):
    """Pixels whose three channels are all above 249 (frosted or tinted white never is)."""
    return sum(1 for i in range(0, len(frame), 3) if frame[i] > 249 and frame[i + 1] > 249 and frame[i + 2] > 249)


def frames_showing_white(frames, at_least=50):
    """How many frames show at least `at_least` white pixels."""
    return sum(1 for f in frames if white_pixels(f) >= at_least)
