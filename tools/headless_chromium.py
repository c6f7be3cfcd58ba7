"""Debian's headless Chromium driven through the DevTools protocol, over the
pipe the browser opens on descriptors 3 and 4 (--remote-debugging-pipe):
messages are JSON texts, each ended by a zero byte. For the page's tests
(tests/web/) and figures (bench/web/); nothing here downloads a browser.

    with Browser() as browser:
        page = browser.open_page("http://127.0.0.1:8000/")
        page.evaluate("document.title")
        page.press("Digit1", "1")
        png = page.screenshot()
"""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

# The shell that Debian's chromium-headless-shell installs; AGE_CHROMIUM
# names another.
DEFAULT_CHROMIUM = "/usr/lib/chromium/chromium-headless-shell"

# Modifier bits of Input.dispatchKeyEvent.
ALT = 1
CONTROL = 2
META = 4
SHIFT = 8


class BrowserError(Exception):
    pass


def chromium_path():
    path = os.environ.get("AGE_CHROMIUM") or DEFAULT_CHROMIUM
    if not os.access(path, os.X_OK):
        raise BrowserError(f"no headless Chromium at {path} (Debian's chromium-headless-shell; AGE_CHROMIUM names another)")
    return path


class Browser:
    """One browser with a fresh profile, ended (and its profile removed) on
    close."""

    def __init__(self, window_size=(1000, 800), arguments=()):
        self.profile = tempfile.mkdtemp(prefix="age-chromium-")
        self.log_path = os.path.join(self.profile, "chromium.log")
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()
        command = [
            chromium_path(),
            "--headless",
            "--remote-debugging-pipe",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-default-apps",
            "--mute-audio",
            f"--user-data-dir={self.profile}",
            f"--window-size={window_size[0]},{window_size[1]}",
            *arguments,
        ]
        # Chromium's sandbox refuses root; as any other user it stays on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")

        # The browser's ends go to descriptors 3 and 4 in the child, from
        # numbers well above them so that neither is overwritten first;
        # every other descriptor of ours is closed at the browser's exec.
        child_read = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_write = fcntl.fcntl(replies_write, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(commands_read)
        os.close(replies_write)

        def pipes_on_3_and_4():
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)

        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            close_fds=False, preexec_fn=pipes_on_3_and_4)
        os.close(child_read)
        os.close(child_write)
        self.next_id = 1
        self.lock = threading.Condition()
        self.answers = {}
        self.events = []
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.replies, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                with self.lock:
                    self.closed = True
                    self.lock.notify_all()
                return
            pending += chunk
            while b"\0" in pending:
                text, pending = pending.split(b"\0", 1)
                message = json.loads(text)
                with self.lock:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append(message)
                    self.lock.notify_all()

    def send(self, method, params=None, session=None, timeout=30.0):
        """Sends a command and returns its result; a protocol error raises."""
        with self.lock:
            number = self.next_id
            self.next_id += 1
        message = {"id": number, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.answers:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    raise BrowserError(f"{method}: no answer ({'browser gone' if self.closed else 'time out'})")
                self.lock.wait(left)
            answer = self.answers.pop(number)
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def wait_event(self, method, session=None, matches=lambda params: True, timeout=30.0):
        """The first event of method (of session) whose params match, taken
        from those not yet taken; None when none comes in time."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for i, event in enumerate(self.events):
                    if event.get("method") == method and event.get("sessionId") == session and \
                            matches(event.get("params", {})):
                        return self.events.pop(i)["params"]
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    return None
                self.lock.wait(left)

    def drop_events(self, session=None):
        with self.lock:
            self.events = [e for e in self.events if e.get("sessionId") != session]

    def open_page(self, url=None):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable", session=session)
        if url is not None:
            page.navigate(url)
        return page

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for end in (self.commands, self.replies):
            try:
                os.close(end)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url, timeout=30.0):
        self.browser.drop_events(self.session)
        self.send("Page.navigate", {"url": url})
        if self.browser.wait_event("Page.loadEventFired", self.session, timeout=timeout) is None:
            raise BrowserError(f"{url} did not load")

    def evaluate(self, expression, timeout=30.0):
        """The value of a JavaScript expression (a promise is awaited)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True, "userGesture": True}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise BrowserError(f"{expression}: {details.get('exception', {}).get('description', details)}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout=10.0, every=0.02):
        """Evaluates expression until it is truthy; its value, or None when
        the time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() >= deadline:
                return None
            time.sleep(every)

    def key(self, kind, code, key, text=None, modifiers=0, key_code=0, location=0, repeat=False):
        params = {"type": kind, "code": code, "key": key, "modifiers": modifiers,
                  "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code, "location": location,
                  "autoRepeat": repeat}
        if text is not None:
            params["text"] = text
            params["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", params)

    def press(self, code, key, text=None, modifiers=0, key_code=0, location=0):
        """A key pressed and released, as a person types it: a key that types
        text gives its characters too."""
        self.key("keyDown" if text else "rawKeyDown", code, key, text, modifiers, key_code, location)
        self.key("keyUp", code, key, None, modifiers, key_code, location)

    def screenshot(self):
        """What the page shows, as PNG bytes."""
        data = self.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})["data"]
        return base64.b64decode(data)

    def console_lines(self):
        lines = []
        while True:
            event = self.browser.wait_event("Runtime.consoleAPICalled", self.session, timeout=0)
            if event is None:
                return lines
            lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in event.get("args", [])))
