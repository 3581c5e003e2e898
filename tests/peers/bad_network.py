#!/usr/bin/env python3
"""Servers that misbehave the way real networks do, for the HTTP facility's tests.

Python's standard library only. Started with a certificate and key; prints one JSON
line with its ports once every socket is bound, then serves until killed:

  https   TLS + HTTP/1.1 keep-alive; the path picks the behaviour (see Handler)
  http    the same handler without TLS (a redirect target that must stay unused)
  silent  accepts TCP, reads, never writes a byte (no TLS, no HTTP)
  full    listens with a full backlog and never accepts: connecting never completes

Every request the HTTP servers receive (except /_seen) is kept; GET /_seen returns
them, DELETE /_seen forgets them; both report how many connections were accepted.
"""

import json
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOLD = 120  # seconds a stalling answer holds its connection at most

seen = []
accepted = {"https": 0, "http": 0}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "https"

    def log_message(self, *args):
        pass

    def _record(self, body):
        with lock:
            seen.append({
                "scheme": self.scheme,
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })

    def _send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def _hold(self):
        # Keeps the connection open and quiet until the client gives up.
        self.connection.settimeout(HOLD)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass
        self.close_connection = True

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/_seen":
            with lock:
                if self.command == "DELETE":
                    seen.clear()
                out = json.dumps({"requests": seen, "accepted": accepted}).encode()
            self._send(200, out, [("Content-Type", "application/json")])
            return
        self._record(body)
        if url.path == "/ok":
            self._send(200, q.get("body", "ok").encode(), [("Content-Type", "text/plain")])
        elif url.path == "/silence":
            self._hold()
        elif url.path == "/headers-then-stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self._hold()
        elif url.path == "/slow":
            # Moving, but slowly: one byte every `gap` seconds.
            n, gap = int(q.get("bytes", "8")), float(q.get("gap", "0.3"))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            for _ in range(n):
                self.wfile.write(b"s")
                self.wfile.flush()
                time.sleep(gap)
        elif url.path == "/redirect":
            self._send(int(q.get("code", "302")), b"", [("Location", q["to"])])
        elif url.path == "/unframed":
            # A body without length or chunking: it ends where the connection ends.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"part of a longer answer")
            self.wfile.flush()
            self.close_connection = True
            if q.get("end") == "notify":
                self.connection.unwrap()  # TLS close_notify, then the TCP close
            else:
                self.connection.shutdown(socket.SHUT_RDWR)  # TCP close only
        else:
            self._send(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = _handle


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def __init__(self, scheme, context):
        handler = type("H", (Handler,), {"scheme": scheme})
        super().__init__(("127.0.0.1", 0), handler)
        self.scheme, self.context = scheme, context

    def get_request(self):
        conn, addr = self.socket.accept()
        with lock:
            accepted[self.scheme] += 1
        if self.context:
            # The handshake runs in the connection's own thread (see finish_request).
            conn = self.context.wrap_socket(conn, server_side=True, do_handshake_on_connect=False)
        return conn, addr

    def finish_request(self, request, client_address):
        if self.context:
            request.settimeout(HOLD)
            try:
                request.do_handshake()
            except (OSError, ssl.SSLError):
                return
            request.settimeout(None)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def silent_listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(64)

    def hold(conn):
        conn.settimeout(HOLD)
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        conn.close()

    def serve():
        while True:
            conn, _ = s.accept()
            threading.Thread(target=hold, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return s


def full_listener():
    # With a backlog of 0 the kernel queues one connection; once that one sits
    # there unaccepted, further connection attempts get no answer at all.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(0)
    fillers = []
    for _ in range(2):
        c = socket.socket()
        c.setblocking(False)
        c.connect_ex(s.getsockname())
        fillers.append(c)
    time.sleep(0.2)
    return s, fillers


def main():
    cert, key = sys.argv[1], sys.argv[2]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    https = Server("https", context)
    http = Server("http", None)
    for server in (https, http):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    silent = silent_listener()
    full, fillers = full_listener()
    ports = {
        "https": https.server_address[1],
        "http": http.server_address[1],
        "silent": silent.getsockname()[1],
        "full": full.getsockname()[1],
    }
    print(json.dumps(ports), flush=True)
    # Serve until killed, or until whoever started us goes away.
    sys.stdin.read()


if __name__ == "__main__":
    main()
