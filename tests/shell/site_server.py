#!/usr/bin/env python3
"""A stand-in for the maker's site: serves a folder on 127.0.0.1 (a free port, printed first).
The path /redirect answers 302 and /missing 404; pages named .php are HTML; a path holding
"stall" and a digit N is answered only once a file named "releaseN" exists in the folder (a
slow site). A path holding "trickle" and a digit N sends the first half of its file at once and
the rest only once "releaseN" exists (a download that stays partial); one holding "drip" and a
digit N sends nothing at once. Meanwhile both send a byte now and then: the download is slow,
never silent, as a client gives up on a site that sends nothing for a while.
Requests are logged as "PATH AGENT" when they arrive, with the path's escapes decoded."""
import functools
import http.server
import os
import re
import sys
import time
import urllib.parse

root, log_path = sys.argv[1], sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".php": "text/html"}

    def do_GET(self):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(f"{urllib.parse.unquote(self.path)} {self.headers.get('User-Agent', '')}\n")
        if self.path == "/redirect/":
            self.send_response(302)
            self.send_header("Location", "/")
            self.end_headers()
            return
        trickle = re.search(r"(trickle|drip)(\d)", self.path)
        if trickle:
            self.send_trickle(trickle.group(2), trickle.group(1) == "trickle")
            return
        stall = re.search(r"stall(\d)", self.path)
        if stall:
            end = time.time() + 120
            while not os.path.exists(os.path.join(root, "release" + stall.group(1))) and time.time() < end:
                time.sleep(0.1)
        super().do_GET()

    def send_trickle(self, number, half_at_once):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        sent = len(data) // 2 if half_at_once else 0
        try:
            self.wfile.write(data[:sent])
            self.wfile.flush()
            end = time.time() + 600
            # A byte every half second, the last byte kept back until the release.
            while not os.path.exists(os.path.join(root, "release" + number)) and time.time() < end:
                if sent < len(data) - 1:
                    self.wfile.write(data[sent:sent + 1])
                    self.wfile.flush()
                    sent += 1
                time.sleep(0.5)
            self.wfile.write(data[sent:])
        except (BrokenPipeError, ConnectionResetError):
            pass   # the client gave up

    def log_message(self, fmt, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
