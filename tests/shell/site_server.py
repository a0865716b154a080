#!/usr/bin/env python3
"""A stand-in for the maker's site: serves a folder on 127.0.0.1 (a free port, printed first).
The path /redirect answers 302 and /missing 404; requests are logged as "PATH AGENT"."""
import functools
import http.server
import sys

root, log_path = sys.argv[1], sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/redirect/":
            self.send_response(302)
            self.send_header("Location", "/")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, fmt, *args):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.path} {self.headers.get('User-Agent', '')}\n")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
