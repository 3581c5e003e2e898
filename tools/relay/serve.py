#!/usr/bin/env python3
"""Serves the redirect relay page (index.html beside this file) over HTTPS.

  tools/relay/serve.py --cert cert.pem --key key.pem [--port 8444] [--host 127.0.0.1]

Prints "relay listening on https://HOST:PORT/" once bound (port 0 picks a free one).
Only GET of "/" (any query) answers, with the page; everything else is 404. Python's
standard library only; for development and tests.
"""

import argparse
import http.server
import os
import ssl
import sys

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "index.html")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?", 1)[0] != "/":
            self.send_error(404)
            return
        with open(PAGE, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Referrer-Policy", "no-referrer")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        # The query holds the authorization code: log the path alone.
        sys.stderr.write("relay: %s %s\n" % (self.command, self.path.split("?", 1)[0]))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port", type=int, default=8444)
    p.add_argument("--host", default="127.0.0.1")
    a = p.parse_args()
    server = http.server.ThreadingHTTPServer((a.host, a.port), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("relay listening on https://%s:%d/" % (a.host, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
