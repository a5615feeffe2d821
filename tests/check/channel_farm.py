#!/usr/bin/python3
"""A loopback channel farm for the channel check's tests: one HTTP port with every kind of channel, a port
that accepts and never answers, a "TLS" port that answers in plain text, a port nobody listens on, an HTTPS
port with a self-signed certificate (the same channels), a tiny RTSP server and a tiny RTMP server.

Prints "ports HTTP SILENT TLS REFUSED HTTPS RTSP RTMP" once it serves, then serves until it is ended.
Everything binds to 127.0.0.1 only. GET /hits?path=P says how often P was asked for, GET /held how many
connections the silent port has taken, GET /cert.pem the HTTPS port's certificate, GET /capped?run=R the most connections that asked for
/capped/...?run=R at once (a connection counts for the run of its first request), GET /busy?run=R how many
requests of /busy/...?run=R were served and how many refused.
"""
import os
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

HOST = "127.0.0.1"
TS_PACKET = bytes([0x47, 0x40, 0x00, 0x10]) + b"\xff" * 184
TS = TS_PACKET * 10
# One ADTS frame: AAC LC, 44.1 kHz, stereo, 16 bytes long (7 header + 9 payload).
ADTS = bytes([0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC]) + b"\x00" * 9
# One MPEG-1 Layer III frame header (128 kbit/s, 44.1 kHz) and its 417-byte frame.
MP3 = (bytes([0xFF, 0xFB, 0x90, 0x64]) + b"\x00" * 413) * 3
MEDIA = {
    "mp4": b"\x00\x00\x00\x18ftypisom\x00\x00\x02\x00isomiso2" + b"\x00" * 64,
    "aac": ADTS * 4,
    "mp3": MP3,
    "flv": b"FLV\x01\x05\x00\x00\x00\x09" + b"\x00" * 64,
    "mkv": b"\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x88matroska" + b"\x00" * 64,
    "id3": b"ID3\x04\x00\x00\x00\x00\x00\x0a" + b"\x00" * 10 + ADTS * 4,
}
HTML = b"<!DOCTYPE html>\n<html><head><title>Not here</title></head><body>gone</body></html>\n"
JSON = b'{"error": "no such channel"}\n'
# Bytes that no sniffer takes for media (what an encrypted segment looks like to us).
RANDOMISH = bytes((i * 73 + 41) % 251 for i in range(2048))

hits = {}
hits_lock = threading.Lock()
CERT_PEM = b""  # the HTTPS port's self-signed certificate, served at /cert.pem
# Connections that asked for /capped/...?run=R, by R: [open now, the most at once].
capped = {}
# Requests of /busy/...?run=R, by R: [open now, served, refused].
busy = {}
# Every path under /hdr/ answers only to these headers.
NEEDED_HEADERS = {"User-Agent": "MivunoTest/1", "Referer": "http://127.0.0.1/portal", "X-Token": "t1"}
# fMP4 boxes: an init section and a media segment.
INIT_MP4 = b"\x00\x00\x00\x18ftypiso6\x00\x00\x02\x00iso6dash" + b"\x00\x00\x00\x08moov"
SEGMENT_M4S = b"\x00\x00\x00\x18stypmsdh\x00\x00\x00\x00msdhmsix" + b"\x00\x00\x00\x10moof" + b"\x00" * 8
KEY = bytes(range(16))
MPD = (b'<?xml version="1.0" encoding="UTF-8"?>\n<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static">'
       b'<Period><AdaptationSet mimeType="video/mp4"><SegmentTemplate initialization="$RepresentationID$/init.mp4"'
       b' media="$RepresentationID$/seg-$Number$.m4s" startNumber="1"/><Representation id="v1" bandwidth="1"/>'
       b'</AdaptationSet></Period></MPD>\n')


def playlist(*lines):
    return ("#EXTM3U\n" + "".join(line + "\n" for line in lines)).encode()


def media_playlist(segment, *extra):
    return playlist("#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:6", "#EXT-X-MEDIA-SEQUENCE:1", *extra,
                    "#EXTINF:6.0,", segment, "#EXTINF:6.0,", segment + "?next")


def master(variant):
    return playlist('#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS="avc1.4d401e,mp4a.40.2"',
                    variant, "#EXT-X-STREAM-INF:BANDWIDTH=1600000", "other/" + variant)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def finish(self):
        run = getattr(self, "counted", None)
        if run is not None:
            with hits_lock:
                capped[run][0] -= 1
        super().finish()

    def raw(self, head, body):
        """Answers with head as the whole status line and header, then body, and closes."""
        self.close_connection = True
        try:
            self.wfile.write(head + body)
        except OSError:
            pass

    def send(self, status, body=b"", ctype="application/octet-stream", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def redirect(self, location):
        self.send(302, b"", "text/plain", [("Location", location)])

    def stream(self, head, unit, total=None, tail=b""):
        """Sends head, unit over and over and tail (total bytes in all, or without end), until the client goes."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if total is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        sent = 0
        try:
            self.wfile.write(head)
            sent = len(head)
            chunk = unit * max(1, 65536 // len(unit))
            while total is None or sent < total - len(tail):
                piece = chunk if total is None else chunk[: total - len(tail) - sent]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.write(tail)
        except OSError:
            self.close_connection = True

    def trickle(self, unit, count, pause):
        """Sends unit count times, pause seconds apart, in a body of that length."""
        self.send_response(200)
        self.send_header("Content-Length", str(len(unit) * count))
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(unit)
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            self.close_connection = True

    def do_GET(self):
        url = urlsplit(self.path)
        path, query = url.path, parse_qs(url.query)
        with hits_lock:
            hits[path] = hits.get(path, 0) + 1
        port = self.server.server_address[1]
        base = "http://%s:%d" % (HOST, port)

        run = query.get("run", [""])[0]
        if path.startswith("/capped/") and getattr(self, "counted", None) is None:
            self.counted = run
            with hits_lock:
                counts = capped.setdefault(run, [0, 0])
                counts[0] += 1
                counts[1] = max(counts[1], counts[0])
        if path == "/capped":
            with hits_lock:
                most = capped.get(run, [0, 0])[1]
            return self.send(200, str(most).encode(), "text/plain")
        if path.startswith("/capped/"):
            time.sleep(0.15)
            return self.send(200, TS, "video/mp2t")
        if path.startswith("/hdr/"):
            if any(self.headers.get(k) != v for k, v in NEEDED_HEADERS.items()):
                return self.send(403, b"", "text/plain")
            if path == "/hdr/master.m3u8":
                return self.send(200, master("media.m3u8"), "application/vnd.apple.mpegurl")
            if path == "/hdr/media.m3u8":
                return self.send(200, media_playlist("seg.m4s", '#EXT-X-KEY:METHOD=AES-128,URI="key",IV=0x1',
                                                     '#EXT-X-MAP:URI="init.mp4"'))
            if path == "/hdr/key":
                return self.send(200, KEY)
            if path == "/hdr/init.mp4":
                return self.send(200, INIT_MP4)
            if path in ("/hdr/seg.m4s", "/hdr/seg.ts"):
                return self.send(200, RANDOMISH if path.endswith("m4s") else TS)
        if path == "/key":
            return self.send(200, KEY)
        # A master whose first variant is gone, or whose first variant's segments are; a third never tried.
        if path == "/fallback/master.m3u8":
            return self.send(200, playlist("#EXT-X-STREAM-INF:BANDWIDTH=1", "gone.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=2",
                                           "good.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=3", "third.m3u8"))
        if path == "/fallback/broken.m3u8":
            return self.send(200, playlist("#EXT-X-STREAM-INF:BANDWIDTH=1", "noseg.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=2",
                                           "good.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=3", "third.m3u8"))
        if path == "/fallback/noseg.m3u8":
            return self.send(200, media_playlist("/status/404"))
        if path == "/fallback/allgone.m3u8":
            return self.send(200, playlist("#EXT-X-STREAM-INF:BANDWIDTH=1", "gone.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=2",
                                           "gone2.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=3", "good.m3u8"))
        if path == "/fallback/good.m3u8":
            return self.send(200, media_playlist("/seg/fallback.ts"))
        # A live window whose oldest segment has expired.
        if path == "/window.m3u8":
            return self.send(200, playlist("#EXT-X-TARGETDURATION:6", "#EXT-X-MEDIA-SEQUENCE:40", "#EXTINF:6,",
                                           "/status/404", "#EXTINF:6,", "/status/410", "#EXTINF:6,", "/seg/newest.ts"))
        # A segment server that refuses every range.
        if path == "/norange.m3u8":
            return self.send(200, media_playlist("/norange.ts"))
        if path == "/norange.ts":
            if self.headers.get("Range"):
                return self.send(416, b"", "text/plain")
            return self.send(200, TS, "video/mp2t")
        if path == "/nokey.m3u8":
            return self.send(200, media_playlist("/ts", '#EXT-X-KEY:METHOD=AES-128,URI="/status/404"'))
        if path == "/shortkey.m3u8":
            return self.send(200, media_playlist("/ts", '#EXT-X-KEY:METHOD=AES-128,URI="/status/200"'))
        if path == "/noinit.m3u8":
            return self.send(200, media_playlist("/ts", '#EXT-X-MAP:URI="/status/404"'))
        if path == "/icy":
            return self.raw(b"ICY 200 OK\r\nicy-name: Farm Radio\r\ncontent-type: audio/mpeg\r\nicy-br: 128\r\n\r\n", MP3)
        if path == "/radio10":
            return self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: audio/aacp\r\n\r\n", ADTS * 8)
        if path == "/dash/stream.mpd":
            return self.send(200, MPD, "application/dash+xml")
        if path == "/dash/v1/init.mp4":
            return self.send(200, INIT_MP4)
        if path == "/dash/v1/seg-1.m4s":
            return self.send(200, SEGMENT_M4S)
        # A live manifest that started 100 s ago, 2 s segments: only those near the live edge (about 49) are there.
        if path == "/dash/live.mpd":
            start = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - 100))
            live = MPD.replace(b'type="static"', b'type="dynamic" availabilityStartTime="%s"' % start.encode())
            live = live.replace(b'startNumber="1"', b'startNumber="1" duration="2" timescale="1"')
            return self.send(200, live.replace(b"$RepresentationID$/", b"live/$RepresentationID$/"),
                             "application/dash+xml")
        if path == "/dash/live/v1/init.mp4":
            return self.send(200, INIT_MP4)
        if path.startswith("/dash/live/v1/seg-"):
            n = int(path[len("/dash/live/v1/seg-"):].split(".")[0])
            return self.send(200, SEGMENT_M4S) if 40 <= n <= 55 else self.send(404, b"", "text/plain")
        if path == "/dash/gone.mpd":
            return self.send(200, MPD.replace(b"seg-$Number$", b"missing-$Number$"), "application/dash+xml")
        # Busy once (429, come back in a second), then there; busy for good (503).
        if path.startswith("/flaky/"):
            with hits_lock:
                first = hits[path] == 1
            if first:
                return self.send(429, b"", "text/plain", [("Retry-After", "1")])
            return self.send(200, TS, "video/mp2t")
        if path == "/cert.pem":
            return self.send(200, CERT_PEM, "application/x-pem-file")
        if path == "/held":
            return self.send(200, str(len(held)).encode(), "text/plain")
        if path == "/hits":
            with hits_lock:
                count = hits.get(query.get("path", [""])[0], 0)
            return self.send(200, str(count).encode(), "text/plain")
        if path in ("/ts", "/r/deep/s.ts") or path.startswith("/seg/"):
            return self.send(200, TS, "video/mp2t")
        # The first request of each path is never answered (held until the client goes, 20 s at most); the
        # next one is.
        if path.startswith("/silentfirst/"):
            if hits[path] == 1:
                select.select([self.connection], [], [], 20)
                self.close_connection = True
                return None
            return self.send(200, TS, "video/mp2t")
        # Too many requests, and come back far later than any check waits.
        if path.startswith("/slowdown/"):
            return self.send(429, b"", "text/plain", [("Retry-After", "30")])
        # /busy/...?run=R&max=M: 429 (naming no pause) while more than M requests of R are open at once, else
        # media after 300 ms; GET /busy?run=R says how many were served and how many refused.
        if path == "/busy":
            with hits_lock:
                served, refused = busy.get(run, [0, 0, 0])[1:]
            return self.send(200, ("%d %d" % (served, refused)).encode(), "text/plain")
        if path.startswith("/busy/"):
            most = int(query.get("max", ["1"])[0])
            with hits_lock:
                counts = busy.setdefault(run, [0, 0, 0])
                counts[0] += 1
                over = counts[0] > most
                counts[2 if over else 1] += 1
            try:
                if over:
                    return self.send(429, b"", "text/plain")
                time.sleep(0.3)
                return self.send(200, TS, "video/mp2t")
            finally:
                with hits_lock:
                    counts[0] -= 1
        if path == "/delay.ts":
            time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
            return self.send(200, TS, "video/mp2t")
        if path.startswith("/media/") and path[7:] in MEDIA:
            return self.send(200, MEDIA[path[7:]])
        if path == "/html":
            return self.send(200, HTML, "text/html")
        if path == "/json":
            return self.send(200, JSON, "application/json")
        if path.startswith("/status/"):
            return self.send(int(path[8:]), b"", "text/plain")
        if path == "/loop":
            return self.redirect("/loop")
        if path == "/tofile":
            return self.redirect("file:///etc/passwd")
        if path.startswith("/rank/"):
            return self.rank(path[6:])
        if path == "/trickle":
            return self.trickle(b"\x47", 100, 1)
        # HLS chains: relative, absolute and behind a redirect.
        if path == "/live.m3u8":
            return self.send(200, media_playlist("seg/0.ts"), "application/vnd.apple.mpegurl")
        if path == "/master.m3u8":
            return self.send(200, master("media/index.m3u8"), "application/vnd.apple.mpegurl")
        if path == "/media/index.m3u8":
            return self.send(200, media_playlist("../seg/1.ts"), "application/vnd.apple.mpegurl")
        if path == "/absmaster.m3u8":
            return self.send(200, master(base + "/abs/index.m3u8"), "application/vnd.apple.mpegurl")
        if path == "/abs/index.m3u8":
            return self.send(200, media_playlist(base + "/seg/2.ts"), "application/vnd.apple.mpegurl")
        if path == "/redir/start.m3u8":
            return self.redirect(base + "/r/deep/master.m3u8")
        if path == "/r/deep/master.m3u8":
            return self.send(200, master("v.m3u8"))
        if path == "/r/deep/v.m3u8":
            return self.redirect("/r/deep/moved/v.m3u8")
        if path == "/r/deep/moved/v.m3u8":
            return self.send(200, media_playlist("../s.ts"))
        if path.startswith("/slow/"):
            # /slow/MS/...: each step of the chain answers after MS milliseconds.
            ms, rest = path[6:].split("/", 1)
            time.sleep(int(ms) / 1000.0)
            if rest == "master.m3u8":
                return self.send(200, master("media.m3u8"))
            if rest == "media.m3u8":
                return self.send(200, media_playlist("seg.ts"))
            return self.send(200, TS, "video/mp2t")
        if path == "/empty.m3u8":
            return self.send(200, playlist("#EXT-X-TARGETDURATION:6", "#EXT-X-ENDLIST"))
        if path == "/selfmaster.m3u8":
            return self.send(200, master("selfmaster.m3u8"))
        if path == "/seghtml.m3u8":
            return self.send(200, media_playlist("/html"))
        if path == "/seg404.m3u8":
            return self.send(200, media_playlist("/status/404"))
        if path == "/segfile.m3u8":
            return self.send(200, media_playlist("file:///etc/passwd"))
        if path == "/enc.m3u8":
            return self.send(200, media_playlist("/randomish", '#EXT-X-KEY:METHOD=AES-128,URI="/key",IV=0x1'))
        if path == "/randomish":
            return self.send(200, RANDOMISH)
        # Caps: 10 MB playlists (the segment first, or only after all of it), bodies without end.
        filler = b"#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00.000Z\n"
        if path == "/bigfirst.m3u8":
            return self.stream(playlist("#EXT-X-TARGETDURATION:6", "#EXTINF:6,", "/ts"), filler, 10 << 20)
        if path == "/biglast.m3u8":
            tail = b"#EXTINF:6,\n/ts\n"
            return self.stream(playlist("#EXT-X-TARGETDURATION:6"), filler, 10 << 20, tail)
        if path == "/endless.m3u8":
            return self.stream(playlist("#EXT-X-TARGETDURATION:6"), filler)
        if path == "/endless.ts":
            return self.stream(b"", TS_PACKET)
        if path == "/endless.txt":
            return self.stream(b"", b"all work and no play makes jack a dull boy\n")
        self.send(404, b"", "text/plain")


    def rank(self, name):
        """Sources that play well or badly on this line: /rank/NAME.m3u8 is a master with one variant of
        BANDWIDTH and RESOLUTION (fast: 720p at 800 kbit/s; sd: 360p at 400 kbit/s; slow: 1080p at 8 Mbit/s
        whose segment trickles at about 30 kB/s), /rank/made.m3u8 a media playlist without either whose 1 s
        segment ffmpeg made at the start (320x240 MPEG-2 video)."""
        hls = "application/vnd.apple.mpegurl"
        variants = {"fast": (800000, "1280x720", "seg.ts"), "sd": (400000, "640x360", "seg.ts"),
                    "slow": (8000000, "1920x1080", "trickle.ts")}
        if name.endswith(".m3u8") and name[:-5] in variants:
            bandwidth, size, _ = variants[name[:-5]]
            return self.send(200, playlist("#EXT-X-STREAM-INF:BANDWIDTH=%d,RESOLUTION=%s,CODECS=\"avc1.64001f\""
                                           % (bandwidth, size), "v/" + name), hls)
        if name.startswith("v/") and name[2:-5] in variants:
            segment = variants[name[2:-5]][2]
            return self.send(200, playlist("#EXT-X-TARGETDURATION:2", "#EXTINF:2.0,", "../" + segment,
                                           "#EXT-X-ENDLIST"), hls)
        if name == "seg.ts":
            return self.send(200, TS_PACKET * 2000, "video/mp2t")  # 376 kB, more than 3 s of 800 kbit/s
        if name == "trickle.ts":
            # 1880 bytes every 60 ms for at most 20 s (the check leaves long before).
            return self.trickle(TS, 333, 0.06)
        if name == "made.m3u8":
            return self.send(200, playlist("#EXT-X-TARGETDURATION:1", "#EXTINF:1.0,", "made.ts", "#EXT-X-ENDLIST"),
                             hls)
        if name == "made.ts" and MADE_TS:
            return self.send(200, MADE_TS, "video/mp2t")
        return self.send(404, b"", "text/plain")


held = []
MADE_TS = b""  # a second of 320x240 MPEG-2 video in MPEG-TS, made by ffmpeg at the start


def make_segment(folder):
    """Makes MADE_TS with ffmpeg; it stays empty (its address answers 404) when ffmpeg cannot."""
    global MADE_TS
    out = os.path.join(folder, "made.ts")
    try:
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25", "-t", "1", "-c:v", "mpeg2video", "-f", "mpegts", out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(out, "rb") as f:
            MADE_TS = f.read()
    except (OSError, subprocess.SubprocessError):
        pass


def serve_each(listener, serve):
    """Serves every connection of listener on a thread of its own."""
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def rtsp(listener):
    """Answers each RTSP request with 200 OK and its CSeq, OPTIONS or not."""
    def serve(conn):
        data = b""
        try:
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
                while b"\r\n\r\n" in data:
                    request, data = data.split(b"\r\n\r\n", 1)
                    cseq = b"0"
                    for line in request.split(b"\r\n"):
                        if line.lower().startswith(b"cseq:"):
                            cseq = line.split(b":", 1)[1].strip()
                    conn.sendall(b"RTSP/1.0 200 OK\r\nCSeq: " + cseq + b"\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY\r\n\r\n")
        except OSError:
            pass
        finally:
            conn.close()

    serve_each(listener, serve)


def rtmp(listener):
    """The server side of the RTMP handshake: reads C0+C1, sends S0+S1+S2, then waits for the client to go."""
    def serve(conn):
        data = b""
        try:
            while len(data) < 1537:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
            if data[0] == 3:
                conn.sendall(bytes([3]) + bytes(1536) + data[1:1537])
                conn.recv(4096)
        except OSError:
            pass
        finally:
            conn.close()

    serve_each(listener, serve)


def tls_context(folder):
    """A server context with a self-signed certificate for 127.0.0.1, made by openssl."""
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    global CERT_PEM
    with open(cert, "rb") as f:
        CERT_PEM = f.read()
    shutil.rmtree(folder)
    return context


def silent(listener):
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # kept open, never read or answered


def plaintext_tls(listener):
    while True:
        conn, _ = listener.accept()
        try:
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        except OSError:
            pass
        conn.close()


def listener():
    s = socket.socket()
    s.bind((HOST, 0))
    s.listen(1024)
    return s


def main():
    ThreadingHTTPServer.request_queue_size = 1024
    ThreadingHTTPServer.daemon_threads = True
    http = ThreadingHTTPServer((HOST, 0), Handler)
    quiet, tls = listener(), listener()
    closed = socket.socket()
    closed.bind((HOST, 0))
    refused_port = closed.getsockname()[1]
    closed.close()
    folder = tempfile.mkdtemp(prefix="channel-farm-")
    make_segment(folder)
    https = ThreadingHTTPServer((HOST, 0), Handler)
    context = tls_context(folder)
    https.handle_error = lambda request, address: None  # a refused certificate is what some tests want
    https.socket = context.wrap_socket(https.socket, server_side=True, do_handshake_on_connect=False)
    rtsp_listener, rtmp_listener = listener(), listener()
    threading.Thread(target=silent, args=(quiet,), daemon=True).start()
    threading.Thread(target=plaintext_tls, args=(tls,), daemon=True).start()
    threading.Thread(target=https.serve_forever, daemon=True).start()
    threading.Thread(target=rtsp, args=(rtsp_listener,), daemon=True).start()
    threading.Thread(target=rtmp, args=(rtmp_listener,), daemon=True).start()
    print("ports %d %d %d %d %d %d %d" % (http.server_address[1], quiet.getsockname()[1], tls.getsockname()[1],
                                          refused_port, https.server_address[1], rtsp_listener.getsockname()[1],
                                          rtmp_listener.getsockname()[1]), flush=True)
    http.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
