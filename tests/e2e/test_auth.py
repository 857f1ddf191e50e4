"""Revealing the full-screen cover with the user's password, checked by PAM.

PAM is redirected by pam_wrapper to services written by the test, so /etc/pam.d is never used.
"""

import glob
import os
import re
import subprocess
import unittest

import harness
from harness import Session, wait_until

PASSWORD = "Orchid-Velvet-314"
WRONG_PASSWORD = "Badger-Copper-271"
PROMPT = "Velmora authentication"
COVER = "Velmora cover"


def pam_matrix():
    found = glob.glob("/usr/lib/*/pam_wrapper/pam_matrix.so") + glob.glob("/usr/lib/pam_wrapper/pam_matrix.so")
    if not found:
        raise unittest.SkipTest("pam_wrapper is not installed")
    return found[0]


def pam_environment(session, configured=True):
    """The environment that points PAM at services of the test's own: `velmora` knows this user
    with PASSWORD, or, when not `configured`, no service exists at all (not even `other`)."""
    services = os.path.join(session.tmp, "pam.d")
    os.makedirs(services)
    if configured:
        passdb = os.path.join(session.tmp, "passdb")
        with open(passdb, "w") as f:
            f.write("%s:%s:velmora\n" % (subprocess.run(["id", "-un"], stdout=subprocess.PIPE, text=True,
                                                        check=True).stdout.strip(), PASSWORD))
        with open(os.path.join(services, "velmora"), "w") as f:
            for kind in ("auth", "account"):
                f.write("%s required %s passdb=%s\n" % (kind, pam_matrix(), passdb))
    else:
        pam_matrix()
    return {"LD_PRELOAD": "libpam_wrapper.so", "PAM_WRAPPER": "1", "PAM_WRAPPER_SERVICE_DIR": services}


def turn_authentication_on(session):
    os.makedirs(os.path.dirname(session.settings_path()), exist_ok=True)
    with open(session.settings_path(), "w") as f:
        f.write("[General]\nauthentication=true\nonboarded=true\n")


class Reveal(unittest.TestCase):
    def start(self, session, configured=True):
        turn_authentication_on(session)
        # Only velmora runs with the test's PAM; the tools driving it keep the plain environment.
        plain = dict(session.env)
        session.env.update(pam_environment(session, configured))
        try:
            session.start_velmora()
        finally:
            session.env = plain
        self.assertEqual(session.velmora("cover").returncode, 0)
        covers = wait_until(lambda: len(session.visible_windows(COVER)) == 2 and session.visible_windows(COVER),
                            10, "a cover on each monitor")
        wait_until(lambda: session.pixel(1440, 540) != session.pixel(1440, 300), 5, "the button painted")
        return covers

    def click_reveal_on_right_monitor(self, session):
        # The button sits in the middle of each cover.
        session.click(960 + 480, 540)

    def open_prompt(self, session):
        self.click_reveal_on_right_monitor(session)
        return wait_until(lambda: (session.visible_windows(PROMPT) or [None])[0], 10, "the password prompt")

    def has_red_text(self, session, prompt):
        """Whether the prompt shows its red line (a refused password)."""
        x, y, w, h = session.geometry(prompt)
        out = session.run(["/usr/bin/import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "txt:-"]).stdout
        for r, g, b in re.findall(r"\((\d+),(\d+),(\d+)", out):
            if int(r) > 150 and int(g) < 90 and int(b) < 90:
                return True
        return False

    def test_right_password_uncovers_both_monitors_and_is_never_written(self):
        with Session(monitors=2) as session:
            self.start(session)
            prompt = self.open_prompt(session)

            # Above the covers, which stay on both monitors, and centred on the monitor clicked.
            order = session.stacking()
            self.assertEqual(order[-1], prompt)
            self.assertEqual(set(order[-3:-1]), set(session.visible_windows(COVER)))
            x, y, w, h = session.geometry(prompt)
            self.assertAlmostEqual(x + w / 2, 1440, delta=2)
            self.assertAlmostEqual(y + h / 2, 540, delta=2)
            self.assertIn('"velmora", "Velmora"', session.prop(prompt, "WM_CLASS"))

            session.run(["xdotool", "type", "--delay", "10", WRONG_PASSWORD])
            session.key("Return")
            wait_until(lambda: self.has_red_text(session, prompt), 10, "the retry text")
            self.assertEqual(len(session.visible_windows(COVER)), 2)
            self.assertTrue(session.is_viewable(prompt))
            session.screenshot("auth-prompt-over-cover")
            # The program still answers while the prompt is open.
            self.assertEqual(session.velmora("cover").returncode, 0)

            session.run(["xdotool", "type", "--delay", "10", PASSWORD])
            session.key("Return")
            wait_until(lambda: not session.visible_windows(COVER), 10, "both monitors uncovered")
            self.assertFalse(session.visible_windows(PROMPT))
            wait_until(lambda: session.visible_windows("Velmora controls"), 10, "the notch panel back")

            # Everything velmora printed, and every file in its home and runtime folders.
            velmora_log = session.velmora_proc.log_path
            session.stop_velmora()
            texts = {}
            with open(velmora_log, "rb") as f:
                texts["velmora's output"] = f.read()
            for folder in (session.home, session.runtime):
                for base, _, files in os.walk(folder):
                    for name in files:
                        path = os.path.join(base, name)
                        try:
                            with open(path, "rb") as f:
                                texts[path] = f.read()
                        except OSError:
                            pass
            self.assertIn(session.settings_path(), texts)
            for secret in (PASSWORD, WRONG_PASSWORD):
                for where, text in texts.items():
                    self.assertNotIn(secret.encode(), text, "found in %s" % where)
                    self.assertNotIn(secret.encode("utf-16-le"), text, "found in %s" % where)

    def test_cancel_keeps_the_covers_and_the_button_works_again(self):
        with Session(monitors=2) as session:
            covers = self.start(session)
            self.open_prompt(session)
            session.key("Escape")
            wait_until(lambda: not session.visible_windows(PROMPT), 10, "the prompt closed")
            self.assertEqual(set(session.stacking()[-2:]), set(covers), "the covers stand on top again")

            prompt = self.open_prompt(session)
            session.run(["xdotool", "type", "--delay", "10", PASSWORD])
            session.key("Return")
            wait_until(lambda: not session.visible_windows(COVER), 10, "both monitors uncovered")
            self.assertFalse(session.is_viewable(prompt))

    def test_unavailable_service_uncovers_at_once(self):
        with Session(monitors=2) as session:
            self.start(session, configured=False)
            self.click_reveal_on_right_monitor(session)
            wait_until(lambda: not session.visible_windows(COVER), 10, "both monitors uncovered")
            self.assertFalse(session.visible_windows(PROMPT))


if __name__ == "__main__":
    harness.main()
