#!/usr/bin/env python3
"""The page's figures, all in one headless Chromium, one run:

  - key to canvas: a key typed through the DevTools protocol, timed to the
    browser's swap of the first frame that shows it (its screencast frame's
    timestamp), for the page, the browser's floor (a canvas that recolours
    in the key's own event, bench/web/floor.html) and xterm.js echoing the
    key (bench/web/xterm.html, its cursor still for this part);
  - CPU at the prompt: the browser's processes over a quiet spell, with the
    page's cursor blinking, against xterm.js with its cursor blinking and
    the floor;
  - what the page loads, gzipped;
  - navigation to the prompt on the canvas, the whole-second wait included:
    each in a fresh browser context (nothing kept from a visit before).

    cmake --workflow --preset web
    cmake --build build-asan-ubsan --target screen_decode
    bench/web/web_figures.py [--keys 100] [--idle-seconds 10] [--starts 10] [--seed 1]

xterm.js comes from npm (bench/web/package.json and its lock), installed by
this program with `npm ci` into build-web/bench-web/, never a browser.
"""

import argparse
import gzip
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

from headless_chromium import Browser  # noqa: E402
from web_test import DECODER, SITE, Server, decode  # noqa: E402

BENCH_SOURCE = os.path.dirname(os.path.abspath(__file__))
BENCH_SITE = os.path.join(ROOT, "build-web", "bench-web")
WINDOW = (1000, 800)
# Where each page's 640 x 400 canvas lies in the window.
CANVAS = (180, 16, 640, 400)
FLOOR_GREY = "aaaaaa"


def prepare_bench_site():
    """The floor and xterm.js pages with xterm.js from npm, in the build tree;
    npm ci runs again only when the lock changed."""
    os.makedirs(BENCH_SITE, exist_ok=True)
    for name in ("floor.html", "xterm.html", "package.json", "package-lock.json"):
        shutil.copyfile(os.path.join(BENCH_SOURCE, name), os.path.join(BENCH_SITE, name))
    stamp = os.path.join(BENCH_SITE, "node_modules", ".installed-lock")
    with open(os.path.join(BENCH_SITE, "package-lock.json"), encoding="utf-8") as lock:
        wanted = lock.read()
    if os.path.exists(stamp) and open(stamp, encoding="utf-8").read() == wanted:
        return
    subprocess.run(["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund"], cwd=BENCH_SITE, check=True,
                   stdout=subprocess.DEVNULL)
    with open(stamp, "w", encoding="utf-8") as out:
        out.write(wanted)


class Tab:
    """A page of the browser with its screencast's frames collected."""

    def __init__(self, browser, url, ready, context=None):
        self.browser = browser
        params = {"url": "about:blank"}
        if context is not None:
            params["browserContextId"] = context
        self.target = browser.send("Target.createTarget", params)["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": self.target, "flatten": True})["sessionId"]
        from headless_chromium import Page

        self.page = Page(browser, self.target, self.session)
        for domain in ("Page", "Runtime", "Network"):
            browser.send(f"{domain}.enable", session=self.session)
        self.url = url
        self.ready = ready

    def open(self):
        self.page.navigate(self.url)
        if not self.page.wait_for(self.ready, timeout=15):
            raise RuntimeError(f"{self.url} never became ready")

    def start_frames(self):
        self.page.send("Page.startScreencast", {"format": "png", "everyNthFrame": 1})

    def frames(self, until):
        """The screencast's frames, each acknowledged, until the wall clock
        passes until: (swap time, png bytes)."""
        import base64

        taken = []
        while time.time() < until:
            event = self.browser.wait_event("Page.screencastFrame", self.session, timeout=max(0.0, until - time.time()))
            if event is None:
                break
            self.page.send("Page.screencastFrameAck", {"sessionId": event["sessionId"]})
            taken.append((event["metadata"]["timestamp"], base64.b64decode(event["data"])))
        return taken

    def stop_frames(self):
        self.page.send("Page.stopScreencast")
        self.browser.drop_events(self.session)

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})


def key_latencies(tab, keys, seed, shows):
    """Presses keys at random gaps of 150-250 ms; for each, the time from
    the press to the swap of the first frame for which shows(frame, index)
    holds, in ms."""
    generator = random.Random(seed)
    tab.start_frames()
    tab.frames(time.time() + 0.5)
    latencies = []
    for index in range(keys):
        time.sleep(generator.uniform(0.15, 0.25))
        typed, text = ("Digit1", "1") if index % 2 == 0 else ("Backspace", None)
        pressed = time.time()
        if text:
            tab.page.press(typed, text, text=text)
        else:
            tab.page.press(typed, "Backspace", key_code=8)
        for swapped, png in tab.frames(pressed + 0.12):
            if swapped >= pressed and shows(png, index):
                latencies.append((swapped - pressed) * 1000.0)
                break
    tab.stop_frames()
    return latencies


def program_shows(png, index):
    row = decode(png, CANVAS)["rows"][2].rstrip()
    return row == ("? 1" if index % 2 == 0 else "?")


def floor_shows(png, index):
    grey = decode(png, CANVAS)["colours"].get(FLOOR_GREY, 0)
    return (grey >= 640 * 400) == (index % 2 == 0)


def any_frame(png, index):
    return True


def process_tree(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks


def idle_cpu(browser, seconds):
    """The browser's processes' CPU over seconds, in % of one core: what each
    process that is there at the end used since the start (a process that
    ended meanwhile, a closed page's, takes its time with it)."""
    before = cpu_ticks(process_tree(browser.process.pid))
    started = time.monotonic()
    time.sleep(seconds)
    after = cpu_ticks(process_tree(browser.process.pid))
    used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
    return used / os.sysconf("SC_CLK_TCK") / (time.monotonic() - started) * 100.0


def loaded_bytes(browser, server_url):
    """Every file of the site (the page loads them all: its workers load the
    worker script, the service worker keeps every file), as served and
    gzipped, and whether the page's own requests named it."""
    tab = Tab(browser, server_url, "window.Module && Module.calledRun")
    tab.open()
    time.sleep(1.5)
    requested = set()
    while True:
        event = browser.wait_event("Network.responseReceived", tab.session, timeout=0)
        if event is None:
            break
        requested.add(urllib.parse.urlparse(event["response"]["url"]).path.lstrip("/") or "index.html")
    tab.close()
    files = []
    for directory, _, names in os.walk(SITE):
        for name in names:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, SITE)
            with open(path, "rb") as content:
                data = content.read()
            files.append((relative, len(data), len(gzip.compress(data, 9)), relative in requested))
    return sorted(files)


def navigation_times(browser, server_url, starts):
    """Navigation to the prompt on the canvas, each in a fresh context."""
    times = []
    for _ in range(starts):
        context = browser.send("Target.createBrowserContext")["browserContextId"]
        tab = Tab(browser, server_url, "true", context)
        tab.start_frames()
        sent = time.time()
        tab.page.send("Page.navigate", {"url": server_url})
        for swapped, png in tab.frames(sent + 5.0):
            if decode(png, CANVAS)["rows"][2].startswith("? "):
                times.append((swapped - sent) * 1000.0)
                break
        tab.stop_frames()
        tab.close()
        browser.send("Target.disposeBrowserContext", {"browserContextId": context})
    return times


def summary(values):
    values = sorted(values)
    if not values:
        return "no samples"
    p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
    return f"median {statistics.median(values):.1f} ms, p90 {p90:.1f} ms, max {values[-1]:.1f} ms (n {len(values)})"


def main():
    parser = argparse.ArgumentParser(description="The page's figures in headless Chromium.")
    parser.add_argument("--keys", type=int, default=100)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", default="latency,idle,size,start",
                        help="the figures to measure, of latency, idle, size and start")
    arguments = parser.parse_args()
    only = set(arguments.only.split(","))
    if not os.path.isfile(os.path.join(SITE, "index.html")) or not os.access(DECODER, os.X_OK):
        print("web_figures: build the page (cmake --workflow --preset web) and the decoder "
              "(cmake --build build-asan-ubsan --target screen_decode) first", file=sys.stderr)
        return 2
    prepare_bench_site()
    program_server = Server(SITE)
    bench_server = Server(BENCH_SITE)
    try:
        with Browser(window_size=WINDOW) as browser:
            pages = {
                "page": (program_server.url, "window.Module && Module.calledRun && document.title === 'Untitled'",
                         program_shows),
                "floor": (bench_server.url + "floor.html", "true", floor_shows),
                "xterm.js": (bench_server.url + "xterm.html?blink=0", "window.terminalReady", any_frame),
            }
            latency = {}
            for name, (url, ready, shows) in pages.items() if "latency" in only else ():
                tab = Tab(browser, url, ready)
                tab.open()
                time.sleep(1.2)
                latency[name] = key_latencies(tab, arguments.keys, arguments.seed, shows)
                tab.close()
            idle = {}
            idle_pages = (("page", program_server.url, pages["page"][1]),
                          ("xterm.js", bench_server.url + "xterm.html", "window.terminalReady"),
                          ("floor", bench_server.url + "floor.html", "true"))
            for name, url, ready in idle_pages if "idle" in only else ():
                tab = Tab(browser, url, ready)
                tab.open()
                time.sleep(1.5)
                idle[name] = idle_cpu(browser, arguments.idle_seconds)
                tab.close()
            files = loaded_bytes(browser, program_server.url) if "size" in only else []
            starts = navigation_times(browser, program_server.url, arguments.starts) if "start" in only else []
    finally:
        program_server.stop()
        bench_server.stop()

    if latency:
        print("key to canvas (random gaps of 150-250 ms):")
        for name, values in latency.items():
            print(f"  {name:9} {summary(values)}")
        gap = statistics.median(latency["page"]) - statistics.median(latency["floor"])
        print(f"  the page's median minus the floor's: {gap:+.1f} ms (goal: at most 1 ms)")
    if idle:
        print(f"CPU at the prompt, {arguments.idle_seconds:.0f} s, the browser's processes:")
        for name, value in idle.items():
            print(f"  {name:9} {value:.2f} % of a core")
    if files:
        print_files(files)
    if starts:
        print(f"navigation to the prompt on the canvas: {summary(starts)} (goal: within 1.5 s)")
    return 0


def print_files(files):
    print("what the page loads (the whole site; * the page's own requests, the rest its workers' and the "
          "service worker's):")
    for name, raw, packed, requested in files:
        print(f"  {name:34}{'*' if requested else ' '} {raw:8d} bytes, {packed:7d} gzipped")
    print(f"  in all: {sum(f[1] for f in files)} bytes, {sum(f[2] for f in files) / 1000:.1f} kB gzipped "
          "(goal: at most 150 kB)")


if __name__ == "__main__":
    sys.exit(main())
