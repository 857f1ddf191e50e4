"""Global hot keys of the real program on a real X server: which key combinations it holds, when, and
on which physical keys. A second X client (through libxcb) tries the same grabs to see what is held."""

import ctypes
import ctypes.util
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SHIFT, LOCK, CONTROL, MOD1, MOD2, MOD4 = 0x1, 0x2, 0x4, 0x8, 0x10, 0x40
NUMLOCK = MOD2  # where the Xvfb keymap puts NumLock
KEY_1, KEY_Y, KEY_Z, KEY_ESCAPE = 10, 29, 52, 9  # X keycodes of the physical keys (US names)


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
        self.session.start_velmora(wait_for_panel=False)
        harness.wait_until(lambda: self.held_by_velmora(KEY_1 + 1, MOD4), 10, "super+2 held")
        self.probe.ungrab(KEY_1, MOD4 | NUMLOCK | LOCK)
        self.assertTrue(self.free_for_others(KEY_1, MOD4), "part of super+1 is held")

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
