#!/usr/bin/env python3
"""A loopback HTTP(S) server for the update service's tests.

    feed_server.py ROUTES LOG [--tls CERT KEY] [--lifetime SECONDS]

ROUTES is a JSON object that maps a raw request path (as sent, escapes included) to an answer:
    {"status": 200, "body": "text"}                      a text
    {"status": 200, "file": "/path"}                     a file's bytes
    {"status": 200, "repeat": 1048576, "noLength": true} that many bytes of "a", no Content-Length
    {"status": 302, "location": "http://..."}            a redirect
    "trickle": [bytes, delayMs]                          sends the body that many bytes at a time
A path without a route answers 404. The file is read again for every request, so a test can change
the routes while the server runs.

Every request is appended to LOG as "GET <path>", and every answer that ended early as
"CUT <path> <bytes sent>". The port is printed on the first line of the standard output. The server
listens on 127.0.0.1 only and stops by itself after the lifetime (default 60 s).
"""

import http.server
import json
import socketserver
import ssl
import sys
import threading
import time


def main():
    routes_file, log_file = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    tls = None
    lifetime = 60.0

    while args:
        if args[0] == "--tls":
            tls, args = (args[1], args[2]), args[3:]
        elif args[0] == "--lifetime":
            lifetime, args = float(args[1]), args[2:]
        else:
            raise SystemExit("unknown argument " + args[0])

    log_lock = threading.Lock()

    def log(line):
        with log_lock, open(log_file, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def do_GET(self):
            log("GET " + self.path)

            with open(routes_file, encoding="utf-8") as f:
                route = json.load(f).get(self.path)

            if route is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            if "file" in route:
                with open(route["file"], "rb") as f:
                    body = f.read()
            elif "repeat" in route:
                body = None
            else:
                body = route.get("body", "").encode("utf-8")

            length = route["repeat"] if body is None else len(body)
            self.send_response(route.get("status", 200))

            if "location" in route:
                self.send_header("Location", route["location"])

            if not route.get("noLength", False):
                self.send_header("Content-Length", str(length))

            self.end_headers()
            chunk, delay = route.get("trickle", [65536, 0])
            sent = 0

            try:
                while sent < length:
                    n = min(chunk, length - sent)
                    self.wfile.write(b"a" * n if body is None else body[sent:sent + n])
                    self.wfile.flush()
                    sent += n

                    if delay:
                        time.sleep(delay / 1000.0)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                log("CUT %s %d" % (self.path, sent))

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)

    if tls is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)

    print(server.server_address[1], flush=True)
    threading.Timer(lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
