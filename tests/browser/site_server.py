#!/usr/bin/env python3
"""The test site: serves a folder on 127.0.0.1 (a free port, printed first) and logs each
request as "METHOD PATH USER-AGENT" to a file (and each uploaded file as "FILE NAME"). Pages named .php are served as HTML. A POST
answers with a page titled "posted: " and the posted body (to /plain-post: a page titled
"已发送 ✓" whose script fetches /ran.txt?posted, its header naming no charset; to /declared-post the same,
its header naming UTF-8; with ?next=PAGE the answer is a link to PAGE
that the engine does not keep in memory, an unload listener); paths under /attach/ answer with
a small text sent as an attachment. A download link's answer for id=held is logged as "HELD PATH"
on arrival and held until a file named like the log plus ".go" exists (a late answer). Paths under
/cut/ send half of a page and close the connection; /cut/declared names its charset in the header,
any other does not."""
import functools
import html
import http.server
import os
import re
import socket
import struct
import sys
import time
import urllib.parse

root, log_path = sys.argv[1], sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".php": "text/html; charset=utf-8",
                      ".html": "text/html; charset=utf-8",
                      ".txt": "text/plain; charset=utf-8",
                      ".zip": "application/zip"}

    def log_message(self, fmt, *args):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path} {self.headers.get('User-Agent', '')}\n")

    def answer(self, body, content_type, extra=()):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if "id=held" in self.path and "downtype=1" in self.path:
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(f"HELD {self.path}\n")
            end = time.time() + 120
            while not os.path.exists(log_path + ".go") and time.time() < end:
                time.sleep(0.02)
        if self.path.startswith("/cut/"):
            page = ("<html><head><title>半页</title></head><body>" + "中文" * 2000 + "</body></html>").encode("utf-8")
            kind = "text/html; charset=utf-8" if "declared" in self.path else "text/html"
            half = page[:len(page) // 2]
            # Chunked, and closed before the last chunk: the answer is known to be unfinished.
            self.wfile.write(f"HTTP/1.1 200 OK\r\nContent-Type: {kind}\r\nTransfer-Encoding: chunked\r\n\r\n"
                             f"{len(half):x}\r\n".encode() + half + b"\r\n")
            self.wfile.flush()
            time.sleep(0.3)
            # Broken off: reset, not a tidy end of the answer.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        if self.path.startswith("/attach/"):
            self.answer("attached text\n", "text/plain; charset=utf-8",
                        [("Content-Disposition", 'attachment; filename="notes.txt"')])
            return
        super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        # The files of a form upload, one "FILE name" line each.
        with open(log_path, "a", encoding="utf-8") as log:
            for name in re.findall(rb'filename="([^"]*)"', raw):
                log.write(f"FILE {name.decode('utf-8', 'replace')}\n")
        body = html.escape(raw.decode("utf-8", "replace"))
        if self.path.startswith("/plain-post") or self.path.startswith("/declared-post"):
            # ?next=PAGE: the whole answer is a link to that page.
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if "next" in query:
                body = (f"<a href='{html.escape(query['next'][0])}' style='display:block;height:100%'>{body}</a>"
                        "<script>addEventListener('unload', function () {});</script>")
            declared = self.path.startswith("/declared-post")
            self.answer("<html style='height:100%'><head><title>已发送 ✓</title></head>"
                        "<body style='margin:0;height:100%;background:#00ff00'>"
                        f"<script>new Image().src = '/ran.txt?posted';</script>{body}</body></html>",
                        "text/html; charset=utf-8" if declared else "text/html")
            return
        self.answer(f"<html><head><title>posted: {body}</title></head><body>{body}</body></html>",
                    "text/html; charset=utf-8")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
