#!/usr/bin/env python3
"""Serves the page's site (build-web/site/ by default) on this machine, for
trying the page out: with the headers that make it cross-origin isolated,
which its threads need, or with --plain as any static host serves it (the
page's service worker then adds the headers, after one reload).

    tools/serve_web.py                 http://127.0.0.1:8000/
    tools/serve_web.py --port 0        a free port, named on the first line
    tools/serve_web.py --plain DIR     DIR without the isolating headers
"""

import argparse
import functools
import http.server
import os
import sys

# What the page needs from a host: the page and the worker scripts must come
# with these for the browser to give the program shared memory.
ISOLATING_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
}

# Types that Python's table may lack or get wrong.
SITE_TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".html": "text/html",
}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    isolate = True
    quiet = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **SITE_TYPES}

    def end_headers(self):
        if self.isolate:
            for name, value in ISOLATING_HEADERS.items():
                self.send_header(name, value)
        # A rebuilt site shows at the next load.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Serves the page's site on 127.0.0.1.")
    default_site = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-web", "site")
    parser.add_argument("site", nargs="?", default=default_site, help="the folder to serve (build-web/site/)")
    parser.add_argument("--port", type=int, default=8000, help="the port; 0 picks a free one")
    parser.add_argument("--plain", action="store_true", help="send no isolating headers, as a plain static host")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    arguments = parser.parse_args()
    site = os.path.abspath(arguments.site)
    if not os.path.isdir(site) or (arguments.site == default_site and not os.path.isfile(os.path.join(site, "index.html"))):
        print(f"serve_web: {site} holds no index.html; build the page first (cmake --workflow --preset web)",
              file=sys.stderr)
        return 2
    handler = type("Handler", (SiteHandler,), {"isolate": not arguments.plain, "quiet": arguments.quiet})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port),
                                             functools.partial(handler, directory=site))
    kind = "without isolating headers" if arguments.plain else "with isolating headers"
    print(f"Serving {site} {kind} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
