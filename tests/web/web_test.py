#!/usr/bin/env python3
"""The page in headless Chromium, as a person uses and sees it: keys typed
through the DevTools protocol, and the page's screenshots read back with
the window tests' glyph table (screen_decode). The web phase of test.sh
runs it; by hand:

    cmake --workflow --preset web
    cmake --build build-web --target age_probe_site
    cmake --build build-asan-ubsan --target screen_decode
    tests/web/web_test.py [-k NAME]

AGE_WEB_SITE, AGE_WEB_PROBE_SITE and AGE_SCREEN_DECODE name other builds;
AGE_CHROMIUM another browser.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from headless_chromium import ALT, CONTROL, SHIFT, Browser  # noqa: E402

SITE = os.environ.get("AGE_WEB_SITE", os.path.join(ROOT, "build-web", "site"))
PROBE_SITE = os.environ.get("AGE_WEB_PROBE_SITE", os.path.join(ROOT, "build-web", "probe-site"))
DECODER = os.environ.get("AGE_SCREEN_DECODE", os.path.join(ROOT, "build-asan-ubsan", "tests", "web", "screen_decode"))

# The browser's window: not the frame's aspect, so that full screen
# stretched and with the aspect kept look different.
WINDOW = (1000, 800)
# Full screen with the aspect kept: 1000 wide, trunc(1000 / 1.6F) high,
# centred (the display layer's viewport rule).
ASPECT_KEPT = (0, 88, 1000, 625)
STRETCHED = (0, 0, 1000, 800)

# The program's texts (tests/e2e/program_texts.h has the desktop's).
BANNER = "Eletkor kalkulator"
ASK_BIRTH_YEAR = "Ird be hogy melyik evben szulettel?!:"
ASK_CURRENT_YEAR = "Ird be hogy melyik evet irjuk iden?!:"
YOUR_AGE_IS = "te most ennyi eves vagy:"
PRESS_ANY_KEY = "Press any key to continue"
ENDED = "The program has ended (status 0). Reload the page to run it again."

# How long a picture may take to show: the page's own need is a few
# milliseconds; these only bound a broken run.
SHOW_LIMIT = 10.0
START_LIMIT = 15.0

# Characters as a US keyboard types them: KeyboardEvent.code and Shift.
SHIFTED = {"&": "Digit7", "+": "Equal", "!": "Digit1"}
PLAIN = {".": "Period", "-": "Minus", " ": "Space", ",": "Comma"}


def key_code_of(character):
    if character in SHIFTED:
        return SHIFTED[character], True
    if character in PLAIN:
        return PLAIN[character], False
    if character.isdigit():
        return f"Digit{character}", False
    if character.isalpha():
        return f"Key{character.upper()}", character.isupper()
    raise ValueError(f"no key types {character!r}")


class Server:
    """tools/serve_web.py on a free port: with the isolating headers, or as a
    plain static host."""

    def __init__(self, folder, plain=False):
        command = [sys.executable, os.path.join(ROOT, "tools", "serve_web.py"), "--port", "0", "--quiet", folder]
        if plain:
            command.append("--plain")
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"http://\S+", line)
        if not match:
            self.stop()
            raise RuntimeError(f"the server did not start: {line}")
        self.url = match.group(0)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process.stdout.close()


def decode(png, placement=None, ink=False):
    with tempfile.NamedTemporaryFile(suffix=".png") as picture:
        picture.write(png)
        picture.flush()
        command = [DECODER, picture.name]
        if placement is not None:
            command += ["--frame", *(str(v) for v in placement)]
        if ink:
            command.append("--ink")
        return json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)


class PageCase(unittest.TestCase):
    """One browser per test; every test starts the program afresh."""

    site = SITE
    plain = False
    window = WINDOW
    browser_arguments = ()

    def setUp(self):
        self.server = Server(self.site, plain=self.plain)
        self.addCleanup(self.server.stop)
        self.browser = Browser(window_size=self.window, arguments=self.browser_arguments)
        self.addCleanup(self.browser.close)
        self.page = self.browser.open_page()

    def start(self, url=None):
        """Opens the page and waits until the program runs."""
        self.page.navigate(url or self.server.url)
        started = self.page.wait_for("window.Module && Module.calledRun && document.title === 'Untitled'",
                                     timeout=START_LIMIT)
        self.assertTrue(started, f"the program did not start: {self.status()!r}")

    def status(self):
        return self.page.evaluate("document.getElementById('status').textContent")

    def canvas_placement(self):
        """Where the canvas's pixels are in a screenshot (device pixels)."""
        area = self.page.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " const d = window.devicePixelRatio; return [r.x * d, r.y * d, r.width * d, r.height * d]; })()")
        return tuple(round(v) for v in area)

    def read(self, placement=None, ink=False):
        return decode(self.page.screenshot(), placement or self.canvas_placement(), ink)

    def wait_for_row(self, row, text, placement=None, ink=False):
        """Reads the screen until row (1-based) starts with text; the last
        reading."""
        deadline = time.monotonic() + SHOW_LIMIT
        while True:
            reading = self.read(placement, ink)
            if reading["rows"][row - 1].startswith(text):
                return reading
            if time.monotonic() > deadline:
                shown = "\n".join(r.rstrip() for r in reading["rows"])
                self.fail(f"row {row} never showed {text!r}; the screen shows:\n{shown}")
            time.sleep(0.03)

    def wait_for_status(self, text):
        shown = self.page.wait_for(f"document.getElementById('status').textContent === {json.dumps(text)}",
                                   timeout=SHOW_LIMIT)
        self.assertTrue(shown, f"the page never said {text!r}; it says {self.status()!r}")

    # Keys, as a person types them.
    def type(self, text):
        for character in text:
            code, shifted = key_code_of(character)
            if shifted:
                self.page.key("rawKeyDown", "ShiftLeft", "Shift", modifiers=SHIFT, key_code=16, location=1)
            self.page.press(code, character, text=character, modifiers=SHIFT if shifted else 0)
            if shifted:
                self.page.key("keyUp", "ShiftLeft", "Shift", key_code=16, location=1)

    def enter(self):
        self.page.press("Enter", "Enter", text="\r", key_code=13)

    def backspace(self):
        self.page.press("Backspace", "Backspace", key_code=8)

    def with_modifier(self, modifier, action):
        code, key, bit, key_code = modifier
        self.page.key("rawKeyDown", code, key, modifiers=bit, key_code=key_code, location=1)
        action(bit)
        self.page.key("keyUp", code, key, key_code=key_code, location=1)

    def alt_enter(self):
        self.with_modifier(("AltLeft", "Alt", ALT, 18),
                           lambda bit: self.page.press("Enter", "Enter", text="\r", modifiers=bit, key_code=13))

    def control(self, code, key, key_code):
        self.with_modifier(("ControlLeft", "Control", CONTROL, 17),
                           lambda bit: self.page.press(code, key, modifiers=bit, key_code=key_code))

    def answer_years(self, birth, current):
        self.wait_for_row(3, "? ")
        self.type(birth)
        self.enter()
        self.wait_for_row(5, "? ")
        self.type(current)
        self.enter()


class ProgramRun(PageCase):
    def test_readme_run_shows_the_age_and_the_next_key_ends_it(self):
        self.start()
        self.answer_years("1990", "2014")
        reading = self.wait_for_row(25, PRESS_ANY_KEY)
        rows = [r.rstrip() for r in reading["rows"]]
        self.assertEqual(rows[:7], [BANNER, ASK_BIRTH_YEAR, "? 1990", ASK_CURRENT_YEAR, "? 2014", YOUR_AGE_IS, " 24"])
        self.assertEqual(rows[7:24], [""] * 17)
        # The palette's grey on black, byte for byte: nothing else is drawn.
        self.assertEqual(set(reading["colours"]), {"000000", "aaaaaa"})
        self.type("x")
        self.wait_for_status(ENDED)
        # The last frame stays.
        self.assertEqual(self.read()["rows"][6].rstrip(), " 24")

    def test_refused_keys_are_taken_back_at_once(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1x9 9q0")
        reading = self.wait_for_row(3, "? 1990")
        self.assertEqual(reading["rows"][2].rstrip(), "? 1990")

    def test_a_hexadecimal_year_is_typed_with_the_layouts_shift(self):
        self.start()
        self.answer_years("&H7C6", "2014")
        reading = self.wait_for_row(25, PRESS_ANY_KEY)
        self.assertEqual(reading["rows"][2].rstrip(), "? &H7C6")
        self.assertEqual(reading["rows"][6].rstrip(), " 24")

    def test_backspace_takes_back_what_it_follows(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1999")
        self.wait_for_row(3, "? 1999")
        self.backspace()
        self.backspace()
        self.wait_for_row(3, "? 19 ")
        self.type("85")
        self.enter()
        self.wait_for_row(5, "? ")
        self.type("2014")
        self.enter()
        self.assertEqual(self.wait_for_row(7, " 29")["rows"][2].rstrip(), "? 1985")

    def test_ctrl_m_acts_as_enter(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1990")
        self.control("KeyM", "m", 77)
        self.wait_for_row(4, ASK_CURRENT_YEAR)

    def test_ctrl_enter_does_not_end_the_answer(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1990")
        self.control("Enter", "Enter", 13)
        self.type("5")
        self.enter()
        reading = self.wait_for_row(4, ASK_CURRENT_YEAR)
        self.assertEqual(reading["rows"][2].rstrip(), "? 19905")

    def test_the_keypads_decimal_key_types_the_point_whatever_the_layout(self):
        self.start()
        self.wait_for_row(3, "? ")
        for digit in "1990":
            self.page.press(f"Numpad{digit}", digit, text=digit, location=3)
        # A Hungarian layout's keypad gives a comma.
        self.page.press("NumpadDecimal", ",", text=",", location=3)
        self.page.press("Numpad5", "5", text="5", location=3)
        self.wait_for_row(3, "? 1990.5")
        self.page.press("NumpadEnter", "Enter", text="\r", key_code=13, location=3)
        self.wait_for_row(5, "? ")
        self.type("2014")
        self.enter()
        self.wait_for_row(7, " 23.5")

    def test_pause_holds_the_program_until_the_next_key_which_does_nothing_else(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.page.press("Pause", "Pause", key_code=19)
        self.type("1")
        self.type("9")
        reading = self.wait_for_row(3, "? 9")
        self.assertEqual(reading["rows"][2].rstrip(), "? 9")

    def test_ctrl_break_ends_the_program(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.control("Pause", "Cancel", 3)
        self.wait_for_status(ENDED)

    def test_ctrl_c_is_break_where_there_is_no_pause_key(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.control("KeyC", "c", 67)
        self.wait_for_status(ENDED)

    def test_the_page_is_titled_as_the_window_and_shows_the_icons(self):
        self.start()
        self.assertEqual(self.page.evaluate("document.title"), "Untitled")
        icons = self.page.evaluate(
            "Promise.all([...document.querySelectorAll('link[rel=icon]')].map(async (link) => {"
            " const image = new Image(); image.src = link.href; await image.decode();"
            " return [link.sizes.value, `${image.naturalWidth}x${image.naturalHeight}`]; }))")
        self.assertGreaterEqual(len(icons), 1)
        for sizes, natural in icons:
            self.assertEqual(sizes, natural)
        manifest = self.page.evaluate("fetch('manifest.webmanifest').then((r) => r.json())")
        self.assertEqual(manifest["name"], "Age calculator")
        self.assertEqual(sorted(i["sizes"] for i in manifest["icons"]), sorted(s for s, _ in icons))


class FullScreen(PageCase):
    # Alt+Enter's steps: (placement, smooth), as on the desktop.
    STEPS = [(STRETCHED, False), (STRETCHED, True), (ASPECT_KEPT, False), (ASPECT_KEPT, True)]

    def full_screen_element(self):
        return self.page.evaluate("document.fullscreenElement ? document.fullscreenElement.id : ''")

    def read_step(self, placement, smooth):
        """Reads the whole screenshot with the frame sampled from placement,
        until row 3 shows the prompt (the frame in its new size)."""
        deadline = time.monotonic() + SHOW_LIMIT
        while True:
            reading = decode(self.page.screenshot(), placement, ink=smooth)
            if reading["width"] == WINDOW[0] and reading["rows"][2].startswith("? 1990") and \
                    (reading["blended"] > 0) == smooth:
                return reading
            if time.monotonic() > deadline:
                self.fail(f"full screen {placement} smooth={smooth} never showed; blended {reading['blended']}, "
                          f"rows: {[r.rstrip() for r in reading['rows'][:4]]}")
            time.sleep(0.05)

    def test_alt_enter_steps_through_the_four_full_screen_modes_and_back(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1990")
        self.wait_for_row(3, "? 1990")
        for placement, smooth in self.STEPS:
            self.alt_enter()
            reading = self.read_step(placement, smooth)
            self.assertEqual(self.full_screen_element(), "screen")
            self.assertEqual(reading["rows"][0].rstrip(), BANNER)
            # Black bars, and nothing lit outside the frame.
            self.assertEqual(reading["lit_outside"], 0)
            if not smooth:
                self.assertEqual(set(reading["colours"]), {"000000", "aaaaaa"})
        self.alt_enter()
        self.assertTrue(self.page.wait_for("!document.fullscreenElement", timeout=SHOW_LIMIT))
        reading = self.wait_for_row(3, "? 1990")
        self.assertEqual(self.canvas_placement()[2:], (640, 400))
        self.assertEqual(reading["blended"], 0)

    def test_full_screen_left_by_the_browser_is_followed(self):
        self.start()
        self.wait_for_row(3, "? ")
        self.type("1990")
        self.alt_enter()
        self.read_step(STRETCHED, False)
        # As Escape does it: the browser's own way out.
        self.page.evaluate("document.exitFullscreen()")
        self.assertTrue(self.page.wait_for("!document.fullscreenElement", timeout=SHOW_LIMIT))
        self.wait_for_row(3, "? 1990")
        self.assertEqual(self.canvas_placement()[2:], (640, 400))
        # The program knows it is windowed again: the next Alt+Enter starts
        # the cycle afresh.
        self.alt_enter()
        self.read_step(STRETCHED, False)


class DevicePixels(PageCase):
    # Two device pixels to a page pixel, on a screen that has room for the
    # window at twice its size.
    browser_arguments = ("--force-device-scale-factor=2",)
    window = (1400, 900)

    def test_the_frame_is_shown_at_the_devices_whole_number_scale(self):
        self.start()
        self.assertTrue(self.page.wait_for("document.getElementById('screen').width === 1280", timeout=SHOW_LIMIT))
        placement = self.canvas_placement()
        self.assertEqual(placement[2:], (1280, 800))
        reading = self.wait_for_row(3, "? ", placement)
        self.assertEqual(reading["rows"][0].rstrip(), BANNER)
        self.assertEqual(reading["blended"], 0)


class ErrorBox(PageCase):
    site = PROBE_SITE

    def wait_for_box(self):
        shown = self.page.wait_for("document.getElementById('box').open", timeout=START_LIMIT)
        self.assertTrue(shown, f"no box; the page says {self.status()!r}")
        return self.page.evaluate(
            "[document.getElementById('box-caption').textContent, document.getElementById('box-text').textContent,"
            " [...document.querySelectorAll('#box-buttons button')].map((b) => b.textContent),"
            " document.activeElement.textContent]")

    def test_yes_goes_on_with_the_next_statement(self):
        self.page.navigate(self.server.url)
        caption, text, buttons, focused = self.wait_for_box()
        self.assertEqual(caption, "Unhandled Error #6")
        self.assertEqual(text, "Line:3\nOverflow\nContinue?")
        self.assertEqual(buttons, ["Yes", "No"])
        self.assertEqual(focused, "Yes")
        self.enter()
        self.assertTrue(self.page.wait_for("!document.getElementById('box').open", timeout=SHOW_LIMIT))
        self.wait_for_row(4, "? ")
        self.assertEqual(self.status(), "")

    def test_no_ends_the_program(self):
        self.page.navigate(self.server.url)
        self.wait_for_box()
        self.page.press("Tab", "Tab", key_code=9)
        self.assertEqual(self.page.evaluate("document.activeElement.textContent"), "No")
        self.enter()
        self.wait_for_status(ENDED)

    def test_escape_answers_no(self):
        self.page.navigate(self.server.url)
        self.wait_for_box()
        self.page.press("Escape", "Escape", key_code=27)
        self.wait_for_status(ENDED)

    def test_an_alert_has_one_ok_button_which_return_and_escape_both_give(self):
        self.page.navigate(self.server.url)
        self.wait_for_box()
        self.enter()
        self.wait_for_row(4, "? ")
        for key, code in (("Enter", 13), ("Escape", 27)):
            self.page.evaluate("Module._probe_alert()")
            caption, text, buttons, focused = self.wait_for_box()
            self.assertEqual((caption, text, buttons, focused), ("Alert", "The probe's alert", ["OK"], "OK"))
            self.page.press(key, key, text="\r" if key == "Enter" else None, key_code=code)
            # box_result_ok
            self.assertTrue(self.page.wait_for("Module._probe_alert_answer() === 1", timeout=SHOW_LIMIT), key)
            self.assertFalse(self.page.evaluate("document.getElementById('box').open"))
        # The program goes on.
        self.type("2014")
        self.wait_for_row(4, "? 2014")

    def test_the_lock_states_come_with_the_pages_keys(self):
        self.page.navigate(self.server.url)
        self.wait_for_box()
        self.enter()
        self.wait_for_row(4, "? ")
        caps_on, num_on = 0x40, 0x20
        for caps, num in ((True, False), (False, True), (False, False)):
            self.page.evaluate(
                "window.dispatchEvent(new KeyboardEvent('keydown', {code: 'ShiftLeft', key: 'Shift',"
                f" modifierCapsLock: {json.dumps(caps)}, modifierNumLock: {json.dumps(num)}}}))")
            wanted = (caps_on if caps else 0) | (num_on if num else 0)
            flags = self.page.wait_for(f"(Module._probe_keyboard_flags() & 0x60) === {wanted}", timeout=SHOW_LIMIT)
            self.assertTrue(flags, f"Caps Lock {caps} and Num Lock {num} never reached the flag byte "
                                   f"({self.page.evaluate('Module._probe_keyboard_flags()')})")


class Hosting(PageCase):
    plain = True

    def test_a_plain_static_host_is_isolated_by_the_service_worker_and_works_offline(self):
        self.start()
        self.assertTrue(self.page.evaluate("crossOriginIsolated"))
        self.assertTrue(self.page.evaluate("!!navigator.serviceWorker.controller"))
        self.wait_for_row(3, "? ")
        # Offline: the host is gone, the kept site starts the program again.
        self.server.stop()
        self.start()
        self.answer_years("1990", "2014")
        self.wait_for_row(7, " 24")

    def test_the_page_can_be_installed(self):
        self.start()
        self.assertTrue(self.page.wait_for("!!navigator.serviceWorker.controller", timeout=SHOW_LIMIT))
        errors = self.page.send("Page.getInstallabilityErrors").get("installabilityErrors", [])
        self.assertEqual(errors, [])


class IsolatingHost(PageCase):
    def test_a_host_that_sends_the_headers_needs_no_reload(self):
        self.start()
        self.assertTrue(self.page.evaluate("crossOriginIsolated"))
        self.assertEqual(self.page.evaluate("performance.getEntriesByType('navigation').length"), 1)
        self.assertIsNone(self.page.evaluate("sessionStorage.getItem('age-calculator-isolation-reload')"))


def main():
    for path, what in ((SITE, "the page (cmake --workflow --preset web)"),
                       (PROBE_SITE, "the probe page (cmake --build build-web --target age_probe_site)")):
        if not os.path.isfile(os.path.join(path, "index.html")):
            print(f"web_test: {path} holds no page; build {what}", file=sys.stderr)
            return 2
    if not os.access(DECODER, os.X_OK):
        print(f"web_test: no {DECODER}; build it (cmake --build build-asan-ubsan --target screen_decode)",
              file=sys.stderr)
        return 2
    program = unittest.main(module=__name__, exit=False, verbosity=2)
    result = program.result
    failed = len(result.failures) + len(result.errors)
    print(f"web tests: {result.testsRun - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
