"""Global hot keys of the real program on a real X server: what they do whatever has the focus and
whatever locks are on, which key combinations the program holds, when, and on which physical keys.
A second X client (through libxcb) tries the same grabs to see what is held."""

import ctypes
import ctypes.util
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SHIFT, LOCK, CONTROL, MOD1, MOD2, MOD4 = 0x1, 0x2, 0x4, 0x8, 0x10, 0x40
NUMLOCK = MOD2  # where the Xvfb keymap puts NumLock
KEY_1, KEY_Y, KEY_Z, KEY_B, KEY_ESCAPE = 10, 29, 52, 56, 9  # X keycodes of the physical keys (US names)
SETTINGS = "[General]\nonboarded=true\nattachToWindows=false\n"


class _Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


_xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
_libc = ctypes.CDLL(None)
_xcb.xcb_connect.restype = ctypes.c_void_p
_xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
_xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
_xcb.xcb_grab_key_checked.restype = _Cookie
_xcb.xcb_grab_key_checked.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint16,
                                      ctypes.c_uint8, ctypes.c_uint8, ctypes.c_uint8]
_xcb.xcb_ungrab_key_checked.restype = _Cookie
_xcb.xcb_ungrab_key_checked.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint16]
_xcb.xcb_request_check.restype = ctypes.c_void_p
_xcb.xcb_request_check.argtypes = [ctypes.c_void_p, _Cookie]
_xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
_libc.free.argtypes = [ctypes.c_void_p]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def lock_variants(mods):
    return [mods, mods | LOCK, mods | NUMLOCK, mods | NUMLOCK | LOCK]


class KeyProbe:
    """Another X client holding keys the way other programs do."""

    def __init__(self, session):
        self.c = _xcb.xcb_connect(session.display.encode(), None)
        if not self.c or _xcb.xcb_connection_has_error(self.c):
            raise RuntimeError("cannot connect to %s" % session.display)
        out = session.run(["xwininfo", "-root"]).stdout
        self.root = int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def close(self):
        _xcb.xcb_disconnect(self.c)

    def _check(self, cookie):
        error = _xcb.xcb_request_check(self.c, cookie)
        if error:
            _libc.free(error)
        return not error

    def grab(self, keycode, mods):
        return self._check(_xcb.xcb_grab_key_checked(self.c, 0, self.root, mods, keycode, 1, 1))

    def ungrab(self, keycode, mods):
        self._check(_xcb.xcb_ungrab_key_checked(self.c, keycode, self.root, mods))

    def free_sets(self, keycode, mod_sets):
        """The modifier sets of `keycode` nobody else holds (each tried and given back at once)."""
        free = []
        for mods in mod_sets:
            if self.grab(keycode, mods):
                free.append(mods)
                self.ungrab(keycode, mods)
        return free


class HotKeyTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session()
        self.session.__enter__()
        self.addCleanup(self.session.stop)
        self.probe = KeyProbe(self.session)
        self.addCleanup(self.probe.close)

    def held_by_velmora(self, keycode, mods):
        return not self.probe.free_sets(keycode, lock_variants(mods))

    def free_for_others(self, keycode, mods):
        return len(self.probe.free_sets(keycode, lock_variants(mods))) == 4

    # --- the program as a user sees it ---------------------------------------------------------

    def write_settings(self, text=SETTINGS):
        os.makedirs(os.path.dirname(self.session.settings_path()), exist_ok=True)
        with open(self.session.settings_path(), "w", encoding="utf-8") as f:
            f.write(text)

    def status(self):
        return self.session.status()["message"]

    def wait_status(self, text):
        harness.wait_until(lambda: self.status() == text, 10, "status %r" % text)

    def overlays(self, count=1):
        return harness.wait_until(lambda: len(v := self.session.visible_windows("Velmora selection")) == count and v,
                                  10, "%d selection overlays" % count)

    def no_overlays(self):
        harness.wait_until(lambda: not self.session.visible_windows("Velmora selection"), 10, "overlays gone")

    def masks(self):
        return self.session.visible_windows("Velmora mask")

    def make_mask(self, x0, y0, x1, y1):
        before = len(self.masks())
        self.session.key("super+1")
        self.overlays()
        self.session.drag(x0, y0, x1, y1)
        self.no_overlays()
        harness.wait_until(lambda: len(self.masks()) == before + 1, 10, "mask %d" % (before + 1))

    def panel_width(self):
        notch = harness.wait_until(lambda: self.session.visible_windows("Velmora controls"), 10, "notch")[0]
        return self.session.geometry(notch)[2]

    def focused(self):
        return hex(int(self.session.run(["xdotool", "getwindowfocus"]).stdout.strip()))

    def lock_is_on(self, name):
        return re.search(r"%s:\s+on" % name, self.session.run(["xset", "q"]).stdout) is not None

    def set_lock(self, key, name, on):
        if self.lock_is_on(name) != on:
            self.session.key(key)
        harness.wait_until(lambda: self.lock_is_on(name) == on, 5, "%s %s" % (name, "on" if on else "off"))

    # --- tests ----------------------------------------------------------------------------------

    def test_the_four_commands_fire_in_every_lock_state(self):
        self.write_settings()
        self.session.start_velmora()
        harness.wait_until(lambda: self.panel_width() == 180, 10, "collapsed strip")
        for key, name in ((None, None), ("Num_Lock", "Num Lock"), ("Caps_Lock", "Caps Lock")):
            with self.subTest(lock=name):
                if key:
                    self.set_lock(key, name, True)
                self.session.key("super+1")
                self.overlays()
                self.session.key("Escape")
                self.no_overlays()
                if key:
                    self.set_lock(key, name, False)

        self.make_mask(200, 200, 500, 400)
        self.session.key("super+2")
        harness.wait_until(lambda: self.session.visible_windows("Velmora cover"), 10, "the cover")
        # The cover's button sits in the middle of the screen; no password is asked by default.
        harness.wait_until(lambda: self.session.pixel(960, 540) != self.session.pixel(960, 300), 5, "button painted")
        self.session.click(960, 540)
        harness.wait_until(lambda: not self.session.visible_windows("Velmora cover"), 10, "the cover gone")
        self.assertEqual(len(self.masks()), 1)

        self.session.key("super+3")
        harness.wait_until(lambda: not self.masks(), 10, "masks cleared")
        self.wait_status("Masks cleared \u2014 \u2318Z to undo")

        self.session.key("super+4")
        harness.wait_until(lambda: self.panel_width() == 460, 10, "panel open")
        self.session.key("super+4")
        harness.wait_until(lambda: self.panel_width() == 180, 10, "panel closed")
        self.assertIsNone(self.session.velmora_proc.poll())

    def test_escape_ends_a_selection_whichever_overlay_has_the_focus(self):
        self.session.set_two_monitors()
        self.write_settings()
        self.session.start_velmora()
        _, term = self.session.start_xterm("elsewhere", "80x24+100+600")
        for x in (480, 1440):
            with self.subTest(pointer_x=x):
                self.session.move(x, 300)
                self.session.key("super+1")
                overlays = self.overlays(2)
                under_pointer = [w for w in overlays if self.session.geometry(w)[0] == x - 480]
                harness.wait_until(lambda: self.focused() == under_pointer[0], 5, "the overlay under the pointer focused")
                self.session.key("Escape")
                self.no_overlays()
        # With the keyboard on another window, Escape still ends it: the key is taken for the selection.
        # The overlay takes the focus first; only then is it moved away.
        self.session.key("super+1")
        self.overlays(2)
        harness.wait_until(lambda: self.focused() in self.session.visible_windows("Velmora selection"), 5,
                           "an overlay focused")
        self.session.run(["xdotool", "windowfocus", "--sync", term])
        harness.wait_until(lambda: self.focused() == term, 5, "the xterm focused")
        self.session.key("Escape")
        self.no_overlays()
        self.assertTrue(self.free_for_others(KEY_ESCAPE, 0), "Escape still held after the selection")
        self.assertEqual(self.masks(), [])

    def test_undo_key_is_held_only_inside_the_undo_window(self):
        self.write_settings()
        self.session.start_velmora()
        typed = os.path.join(self.session.tmp, "typed")
        open(typed, "w").close()
        # Every byte the xterm is sent lands in the file at once.
        self.session.spawn(["xterm", "-T", "typing", "-geometry", "80x24+1000+600", "-e", "sh", "-c",
                            "stty raw -echo; exec dd bs=1 of=%s 2>/dev/null" % typed])
        term = harness.wait_until(lambda: self.session.find_client("typing"), 15, "the typing xterm")
        harness.wait_until(lambda: self.session.is_viewable(term), 10, "the typing xterm mapped")

        self.make_mask(100, 100, 400, 300)
        self.make_mask(500, 100, 800, 300)
        self.wait_status("Area hidden \u2014 \u2318Z to undo")
        self.session.run(["xdotool", "windowactivate", "--sync", term])
        harness.wait_until(lambda: self.focused() == term, 5, "the xterm focused")

        self.session.key("super+z")
        harness.wait_until(lambda: len(self.masks()) == 1, 10, "the last mask undone")
        undone_at = time.monotonic()
        self.wait_status("Undone \u2014 \u21e7\u2318Z to redo")
        # One change is left to undo: the key stays ours for the new window, then goes back.
        self.assertTrue(self.held_by_velmora(KEY_Z, MOD4))
        harness.wait_until(lambda: self.free_for_others(KEY_Z, MOD4), 12, "super+z given back")
        self.assertGreater(time.monotonic() - undone_at, 6.0, "super+z given back before the window closed")
        self.assertEqual(read(typed), "", "the xterm received the undo key")

        self.session.key("super+z")
        harness.wait_until(lambda: read(typed) == "z", 10, "super+z typed into the xterm")
        self.assertEqual(len(self.masks()), 1)

    def test_a_recorded_shortcut_works_at_once_replaces_the_old_one_and_survives_a_restart(self):
        self.write_settings()
        self.session.start_velmora()
        self.session.key("super+4")
        notch = self.session.visible_windows("Velmora controls")[0]
        x, y, w, h = harness.wait_until(lambda: (g := self.session.geometry(notch))[2] == 460 and g, 10, "panel open")
        # The page fades in and takes clicks once it shows: wait for the "Blur area" button's face.
        harness.wait_until(lambda: self.session.pixel(x + 30, y + 80) != self.session.pixel(x + 5, y + 120), 5,
                           "the main page painted")
        # Where the control panel's layout puts them: "Settings" beside "Quit" at the bottom right of
        # the main page, the first shortcut's key cap at the top right of the settings page.
        self.session.click(x + w - 85, y + h - 26)
        harness.wait_until(lambda: self.session.geometry(notch)[3] > h, 10, "the settings page")
        self.session.screenshot("settings-page", crop=self.session.geometry(notch))
        self.session.click(x + w - 62, y + 81)
        self.wait_status("Press a shortcut with \u2318, \u2303 or \u2325")
        harness.wait_until(lambda: self.focused() == notch, 5, "the keyboard on the control panel")

        self.session.key("ctrl+alt+b")
        self.wait_status("Blur area: \u2303\u2325B")
        self.assertTrue(self.held_by_velmora(KEY_B, CONTROL | MOD1))
        self.assertTrue(self.free_for_others(KEY_1, MOD4), "the old shortcut is still held")
        self.session.key("ctrl+alt+b")
        self.overlays()
        self.session.key("Escape")
        self.no_overlays()

        self.session.stop_velmora()
        self.session.start_velmora()
        harness.wait_until(lambda: self.held_by_velmora(KEY_B, CONTROL | MOD1), 10, "ctrl+alt+b held after restart")
        self.session.key("ctrl+alt+b")
        self.overlays()
        self.assertTrue(self.free_for_others(KEY_1, MOD4), "the old shortcut came back")

    def test_command_keys_are_held_in_every_lock_state_while_running_and_given_back_at_exit(self):
        self.session.start_velmora(wait_for_panel=False)
        for keycode in range(KEY_1, KEY_1 + 4):
            harness.wait_until(lambda: self.held_by_velmora(keycode, MOD4), 10, "super+%d held" % (keycode - 9))
        # Undo and Escape are only taken while they are needed: not while idle.
        self.assertTrue(self.free_for_others(KEY_Z, MOD4))
        self.assertTrue(self.free_for_others(KEY_Z, MOD4 | SHIFT))
        self.assertTrue(self.free_for_others(KEY_ESCAPE, 0))

        self.session.stop_velmora()
        for keycode in range(KEY_1, KEY_1 + 4):
            self.assertTrue(self.free_for_others(keycode, MOD4), "super+%d still held" % (keycode - 9))

    def test_a_combination_held_elsewhere_leaves_no_part_of_it_grabbed(self):
        # The other program holds only the last lock variant: the ones before it were taken and must
        # have been given back.
        self.assertTrue(self.probe.grab(KEY_1, MOD4 | NUMLOCK | LOCK))
        self.write_settings()
        self.session.start_velmora()
        harness.wait_until(lambda: self.held_by_velmora(KEY_1 + 1, MOD4), 10, "super+2 held")
        self.assertEqual(self.status(), "Shortcut \u23181 unavailable")
        self.probe.ungrab(KEY_1, MOD4 | NUMLOCK | LOCK)
        self.assertTrue(self.free_for_others(KEY_1, MOD4), "part of super+1 is held")
        self.session.key("super+1")
        # The command's other keys still work, and the refused one started nothing meanwhile.
        self.session.key("super+4")
        harness.wait_until(lambda: self.panel_width() == 460, 10, "panel open")
        self.assertEqual(self.session.visible_windows("Velmora selection"), [])

    def test_a_recorded_shortcut_stays_on_its_physical_key_across_a_layout_switch(self):
        # Blur area recorded as control+option and the key US keyboards label Y (virtual key 16).
        os.makedirs(os.path.dirname(self.session.settings_path()), exist_ok=True)
        with open(self.session.settings_path(), "w", encoding="utf-8") as f:
            f.write('[General]\nshortcuts="{\\"1\\":{\\"keyCode\\":16,\\"modifiers\\":6144,'
                    '\\"label\\":\\"\u2303\u2325Y\\"}}"\n')
        self.session.start_velmora(wait_for_panel=False)
        harness.wait_until(lambda: self.held_by_velmora(KEY_Y, CONTROL | MOD1), 10, "ctrl+alt+Y held")
        self.assertTrue(self.free_for_others(KEY_1, MOD4), "the stored shortcut was not used")

        self.session.run(["setxkbmap", "de"])
        # The German layout puts Z on that key: the shortcut stays there, whatever it types now.
        harness.wait_until(lambda: "z" in self.session.run(["xmodmap", "-pke"]).stdout.split(
            "keycode  %d =" % KEY_Y)[1].split("\n")[0].split(), 10, "the German layout")
        self.assertTrue(self.held_by_velmora(KEY_Y, CONTROL | MOD1))
        self.assertTrue(self.free_for_others(KEY_Z, CONTROL | MOD1))
        self.assertIsNone(self.session.velmora_proc.poll())


if __name__ == "__main__":
    harness.main()
