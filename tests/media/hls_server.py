#!/usr/bin/python3
"""A loopback HTTP server of media for the bridge's tests.

Usage: hls_server.py ROOT [--user-agent UA] [--bind IP]

Serves, on 127.0.0.1 (or IP) and a free port (printed as the first line of standard output):
  /live.m3u8     a live playlist over the segments ROOT/seg0.ts ... segN.ts (durations from ROOT/index.m3u8): a
                 window of three segments that moves on by one at each request of the playlist, ENDLIST once it
                 reaches the last segment
  /segK.ts       the segments; with --user-agent, every request without that User-Agent gets 403
  /FILE          any other file directly in ROOT
  /endless.html  an HTML page that never ends
  /loop.m3u8     a master playlist whose only variant is itself
  /variants.m3u8 a master playlist of 300 000 variants (v0.m3u8 ..., each a 404)
  /endless.m3u8  a media playlist that never ends: entries of seg0.ts, written until the client leaves
  /dead.m3u8     a live playlist of segments that are all empty (emptyK.ts): each request lists 1000 new ones
  /emptyK.ts     an empty segment
  /deadmaster.m3u8  a master playlist of 60 variants, each a dead.m3u8
  /requests      the number of requests answered so far (this one not counted), as text
  anything else  404
Runs until killed (SIGTERM)."""
import os
import re
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def read_durations(root):
    durations = []
    with open(os.path.join(root, "index.m3u8")) as index:
        for line in index:
            m = re.match(r"#EXTINF:([0-9.]+)", line)
            if m:
                durations.append(float(m.group(1)))
    return durations


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def stream(self, kind, head, entry, count):
        """Answers with head, then entry (formatted with its index) count times, without a length."""
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.end_headers()
        try:
            self.wfile.write(head)
            for start in range(0, count, 1000):
                self.wfile.write(b"".join(entry % k for k in range(start, min(start + 1000, count))))
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        server = self.server
        path = self.path.split("?")[0]
        if path == "/requests":
            with server.lock:
                answered = server.requests
            self.answer(200, b"%d\n" % answered, "text/plain")
            return
        with server.lock:
            server.requests += 1
        wanted = server.user_agent
        if wanted and self.headers.get("User-Agent") != wanted:
            self.answer(403, b"forbidden\n", "text/plain")
            return
        if path == "/live.m3u8":
            with server.lock:
                first = server.window
                server.window = min(server.window + 1, len(server.durations) - 3)
            last = min(first + 3, len(server.durations))
            lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:%d" % (int(max(server.durations)) + 1),
                     "#EXT-X-MEDIA-SEQUENCE:%d" % first]
            for k in range(first, last):
                lines += ["#EXTINF:%.3f," % server.durations[k], "seg%d.ts" % k]
            if last == len(server.durations):
                lines.append("#EXT-X-ENDLIST")
            self.answer(200, ("\n".join(lines) + "\n").encode(), "application/vnd.apple.mpegurl")
        elif path == "/loop.m3u8":
            self.answer(200, b"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nloop.m3u8\n", "application/x-mpegurl")
        elif path == "/variants.m3u8":
            self.stream("application/vnd.apple.mpegurl", b"#EXTM3U\n",
                        b"#EXT-X-STREAM-INF:BANDWIDTH=1000\nv%d.m3u8\n", 300000)
        elif path == "/endless.m3u8":
            self.stream("application/vnd.apple.mpegurl", b"#EXTM3U\n#EXT-X-TARGETDURATION:2\n",
                        b"#EXTINF:1.0,\nseg0.ts?n=%d\n", 50000000)
        elif path == "/dead.m3u8":
            with server.lock:
                first = server.dead
                server.dead += 1000
            body = b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%d\n" % first + b"".join(
                b"#EXTINF:1.0,\nempty%d.ts\n" % k for k in range(first, first + 1000))
            self.answer(200, body, "application/vnd.apple.mpegurl")
        elif path == "/deadmaster.m3u8":
            body = b"#EXTM3U\n" + b"".join(
                b"#EXT-X-STREAM-INF:BANDWIDTH=%d\ndead.m3u8?v=%d\n" % (1000 + k, k) for k in range(60))
            self.answer(200, body, "application/vnd.apple.mpegurl")
        elif re.fullmatch(r"/empty[0-9]+\.ts", path):
            self.answer(200, b"", "video/mp2t")
        elif path == "/endless.html":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            try:
                for _ in range(200000):
                    self.wfile.write(b"<html><body><p>nothing to see here</p></body></html>\n" * 64)
            except OSError:
                pass
            self.close_connection = True
        else:
            name = path.lstrip("/")
            full = os.path.join(server.root, name)
            if "/" in name or not name or not os.path.isfile(full):
                self.answer(404, b"not found\n", "text/plain")
                return
            with open(full, "rb") as f:
                self.answer(200, f.read(), "video/mp2t" if name.endswith(".ts") else "application/octet-stream")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):  # a client that leaves early is no fault here
        pass


def main():
    args = sys.argv[1:]
    bind = "127.0.0.1"
    if "--bind" in args:
        at = args.index("--bind")
        bind = args[at + 1]
        del args[at:at + 2]
    root = args[0]
    user_agent = args[2] if len(args) >= 3 and args[1] == "--user-agent" else None
    server = QuietServer((bind, 0), Handler)
    server.root = root
    server.user_agent = user_agent
    server.durations = read_durations(root)
    server.window = 0
    server.requests = 0
    server.dead = 0
    server.lock = threading.Lock()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print(server.server_address[1], flush=True)
    server.serve_forever()


main()
