#!/usr/bin/python3
"""Serves the built web site on the loopback interface only.

    scripts/web-serve.py DIR PORT [--quiet]
    scripts/web-serve.py --check-port PORT

PORT 0 takes a free port. The first line on stdout names the address
("serving http://127.0.0.1:PORT/"), so that a script can wait for it.
--check-port only tells whether PORT is free (status 0) or not (one line on
stderr, status 1), so that scripts/web.sh can stop before it builds.

Every response carries the page's Content-Security-Policy (the one of the
<meta> element in DIR/index.html, which does not reach the worker scripts)
and X-Content-Type-Options: nosniff. Framing is allowed: course pages embed
the page.
"""

import functools
import html.parser
import http.server
import signal
import socket
import sys


class PolicyReader(html.parser.HTMLParser):
    """The content of <meta http-equiv="Content-Security-Policy">."""

    def __init__(self):
        super().__init__()
        self.policy = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "meta" and (attributes.get("http-equiv") or "").lower() == "content-security-policy":
            self.policy = attributes.get("content")


def page_policy(directory):
    reader = PolicyReader()
    try:
        with open(f"{directory}/index.html", encoding="utf-8") as index:
            reader.feed(index.read())
    except OSError:
        return None
    return reader.policy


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
        # Read for each response: a rebuild may change the policy.
        policy = page_policy(self.directory)
        if policy:
            self.send_header("Content-Security-Policy", policy)
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def port_number(text):
    try:
        port = int(text, 10)
    except ValueError:
        port = -1
    if not 0 <= port <= 65535:
        print(f"web-serve.py: the port must be an integer from 0 to 65535, not '{text}'", file=sys.stderr)
        sys.exit(2)
    return port


def port_in_use(port, error):
    print(f"web-serve.py: cannot serve on 127.0.0.1:{port}: {error.strerror or error}", file=sys.stderr)
    sys.exit(1)


def check_port(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        # As the server binds: a port left in TIME_WAIT counts as free.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError as error:
            port_in_use(port, error)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check-port":
        check_port(port_number(sys.argv[2]))
        return
    if len(sys.argv) < 3:
        print("usage: web-serve.py DIR PORT [--quiet] | --check-port PORT", file=sys.stderr)
        sys.exit(2)
    directory, port = sys.argv[1], port_number(sys.argv[2])
    SiteHandler.quiet = "--quiet" in sys.argv[3:]
    # Ctrl-C stops the server even when started from a script that ignores
    # SIGINT for its background jobs; SIGTERM stops it the same way.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    handler = functools.partial(SiteHandler, directory=directory)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        port_in_use(port, error)
    with server:
        print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
