#!/usr/bin/python3
"""Serves the built web site on the loopback interface only.

    scripts/web-serve.py DIR PORT [--quiet]

PORT 0 takes a free port. The first line on stdout names the address
("serving http://127.0.0.1:PORT/"), so that a script can wait for it.
"""

import functools
import http.server
import signal
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".woff2": "font/woff2",
        ".txt": "text/plain; charset=utf-8",
        "": "text/plain; charset=utf-8",
    }
    quiet = False

    def end_headers(self):
        # Always ask again: a rebuilt site is seen at the next load, and the
        # service worker, not the HTTP cache, is what keeps the files offline.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: web-serve.py DIR PORT [--quiet]")
    directory, port = sys.argv[1], int(sys.argv[2])
    SiteHandler.quiet = "--quiet" in sys.argv[3:]
    # Ctrl-C stops the server even when started from a script that ignores
    # SIGINT for its background jobs; SIGTERM stops it the same way.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    handler = functools.partial(SiteHandler, directory=directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
