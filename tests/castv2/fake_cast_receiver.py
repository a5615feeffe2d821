#!/usr/bin/python3
"""A fake Cast receiver for the tests: CASTV2 over TLS (a test certificate made by the caller), the 4-byte
big-endian length framing of CastMessage protobufs (coded here by hand from the public field numbers), and the
connection, heartbeat, receiver and media namespaces of the Default Media Receiver.

Each --serve PORT=OUTCOME is one receiver with a state of its own:
  plays       LOAD plays; currentTime advances with the clock while PLAYING
  load-failed LOAD is answered LOAD_FAILED
  idle-error  LOAD is answered BUFFERING, then the media ends IDLE with idleReason ERROR
  silent      nothing is answered after the receiver's CONNECT (not even PING)
  drop-load   the connection is reset when a LOAD arrives
  ping-storm  200 PINGs are sent right after CONNECT, and every request is answered after 20 more
  big-frame   GET_STATUS of the receiver is answered with a frame longer than 64 KiB
  bad-json    GET_STATUS of the receiver is answered with a payload that is not JSON
  hls-only    as plays, but a LOAD of anything but an HLS playlist is answered LOAD_FAILED

A LOAD with text tracks is checked as a receiver's web player would read them: each active track must be
TEXT, text/vtt, and fetched from its address answer 200 with Access-Control-Allow-Origin: * and a body that
begins "WEBVTT"; logged "PORT track ok URL", else "PORT track bad WHY" and answered LOAD_FAILED.
A LOAD of an HLS playlist (application/vnd.apple.mpegurl or application/x-mpegurl) is played as a web player
would begin it: the playlist and its first two segments fetched, each answer 200 with
Access-Control-Allow-Origin: *, the playlist an #EXTM3U with #EXT-X-TARGETDURATION and segments, each segment
MPEG-TS beginning with a PAT packet; logged "PORT hls ok SEGMENTS BYTES", else "PORT hls bad WHY" and
answered LOAD_FAILED.

Every message received is logged to --log as one line "PORT NAMESPACE-TAIL TYPE JSON", and every connection's
opening and end as "PORT open N" and "PORT closed N"; "ready" goes to the log and to stdout once every port
listens. Runs until SIGTERM; every connection is a thread that
ends with its socket.
"""
import argparse
import json
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import urllib.request

NS_CONNECTION = "urn:x-cast:com.google.cast.tp.connection"
NS_HEARTBEAT = "urn:x-cast:com.google.cast.tp.heartbeat"
NS_RECEIVER = "urn:x-cast:com.google.cast.receiver"
NS_MEDIA = "urn:x-cast:com.google.cast.media"
DEFAULT_MEDIA_RECEIVER = "CC1AD845"
FRAME_LIMIT = 64 * 1024
ALL_MEDIA_COMMANDS = 274303


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def encode(source, destination, namespace, payload):
    def field(number, data):
        data = data.encode() if isinstance(data, str) else data
        return varint(number << 3 | 2) + varint(len(data)) + data
    body = (varint(1 << 3) + varint(0) + field(2, source) + field(3, destination) + field(4, namespace) +
            varint(5 << 3) + varint(0) + field(6, payload))
    return struct.pack(">I", len(body)) + body


def decode(body):
    """The fields of a CastMessage: {number: value}; raises ValueError on bytes that are not one."""
    fields, pos = {}, 0
    while pos < len(body):
        key, pos = read_varint(body, pos)
        number, wire = key >> 3, key & 7
        if wire == 0:
            fields[number], pos = read_varint(body, pos)
        elif wire == 2:
            length, pos = read_varint(body, pos)
            if pos + length > len(body):
                raise ValueError("length past the end")
            fields[number] = body[pos:pos + length]
            pos += length
        else:
            raise ValueError("wire type %d" % wire)
    for number in (2, 3, 4):
        if number not in fields:
            raise ValueError("field %d missing" % number)
    return fields


def read_varint(data, pos):
    shift = value = 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("varint")
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos


def track_fault(message):
    """Why the LOAD's text tracks could not be shown (None when they can): the web player's own checks."""
    media = message.get("media", {})
    tracks = {t.get("trackId"): t for t in media.get("tracks", []) if isinstance(t, dict)}
    for track_id in message.get("activeTrackIds", []):
        t = tracks.get(track_id)
        if t is None:
            return "active track %r is not among the tracks" % (track_id,)
        if t.get("type") != "TEXT" or t.get("trackContentType") != "text/vtt":
            return "track %r is not a WebVTT text track" % (track_id,)
        url = t.get("trackContentId", "")
        if not url.startswith("http://"):
            return "track address %r is not http" % (url,)
        try:
            # Straight to the address: no proxy from the environment.
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(url, timeout=3) as answer:
                origin = answer.headers.get("Access-Control-Allow-Origin")
                body = answer.read(64 * 1024)
        except Exception as e:  # a web player shows no track it cannot fetch
            return "track fetch failed: %s" % e
        if origin != "*":
            return "track answer allows origin %r" % (origin,)
        if not body.lstrip(b"\xef\xbb\xbf").startswith(b"WEBVTT"):
            return "track body is not WebVTT: %r" % body[:40]
    return None


HLS_TYPES = ("application/vnd.apple.mpegurl", "application/x-mpegurl")


def fetch(url, limit):
    """The answer's Access-Control-Allow-Origin and up to limit bytes of its body, straight to the address."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(url, timeout=15) as answer:
        return answer.headers.get("Access-Control-Allow-Origin"), answer.read(limit)


def hls_fault(url):
    """Why a web player could not begin the HLS playlist at url (None when it can), and what it fetched."""
    if not url.startswith("http://"):
        return "playlist address %r is not http" % (url,), ""
    done, fetched = [], 0
    # A live playlist is reloaded, as players do, until it has listed two segments or its end (at most 20
    # loads, half a second apart).
    for _ in range(20):
        try:
            origin, body = fetch(url, 64 * 1024)
        except Exception as e:
            return "playlist fetch failed: %s" % e, ""
        if origin != "*":
            return "playlist answer allows origin %r" % (origin,), ""
        lines = body.decode("utf-8", "replace").splitlines()
        if not lines or lines[0] != "#EXTM3U" or not any(l.startswith("#EXT-X-TARGETDURATION:") for l in lines):
            return "not a media playlist: %r" % body[:80], ""
        for name in [l for l in lines if l and not l.startswith("#")]:
            if name in done or len(done) == 2:
                continue
            try:
                origin, data = fetch(urllib.parse.urljoin(url, name), 64 * 1024 * 1024)
            except Exception as e:
                return "segment %s fetch failed: %s" % (name, e), ""
            if origin != "*":
                return "segment %s allows origin %r" % (name, origin), ""
            # A PAT: sync byte, payload start with PID 0.
            if len(data) < 188 or data[0] != 0x47 or (data[1] & 0x1F) != 0 or data[2] != 0:
                return "segment %s does not begin with a PAT" % name, ""
            done.append(name)
            fetched += len(data)
        if len(done) == 2 or "#EXT-X-ENDLIST" in lines:
            break
        time.sleep(0.5)
    if not done:
        return "the playlist lists no segment", ""
    return None, "%d %d" % (len(done), fetched)


class Receiver:
    """The state of one fake receiver: its volume, the running application and its media."""

    def __init__(self, port, outcome, log):
        self.port, self.outcome, self.log = port, outcome, log
        self.lock = threading.Lock()
        self.level, self.muted = 0.5, False
        self.app_session = None  # the Default Media Receiver's session id while it runs
        self.transport = "fake-transport-%d" % port
        self.media = None
        self.next_media_session = 1
        self.connections = 0

    def note(self, text):
        with self.lock:
            self.log.write("%d %s\n" % (self.port, text))
            self.log.flush()

    def receiver_status(self, request_id):
        apps = []
        if self.app_session:
            apps.append({"appId": DEFAULT_MEDIA_RECEIVER, "displayName": "Default Media Receiver",
                         "sessionId": self.app_session, "transportId": self.transport, "statusText": "",
                         "isIdleScreen": False,
                         "namespaces": [{"name": NS_MEDIA}, {"name": "urn:x-cast:com.google.cast.cac"}]})
        return {"type": "RECEIVER_STATUS", "requestId": request_id,
                "status": {"applications": apps, "isActiveInput": True, "isStandBy": False,
                           "volume": {"controlType": "attenuation", "level": self.level, "muted": self.muted,
                                      "stepInterval": 0.05}}}

    def current_time(self):
        m = self.media
        if m["state"] == "PLAYING":
            return min(m["duration"], m["time"] + time.monotonic() - m["since"])
        return m["time"]

    def media_status(self, request_id):
        status = []
        if self.media:
            m = self.media
            entry = {"mediaSessionId": m["id"], "playbackRate": 1, "playerState": m["state"],
                     "currentTime": self.current_time(), "supportedMediaCommands": ALL_MEDIA_COMMANDS,
                     "volume": {"level": 1, "muted": False},
                     "media": {"contentId": m["contentId"], "contentType": m["contentType"],
                               "streamType": m["streamType"], "duration": m["duration"],
                               "metadata": m["metadata"]}}
            if m.get("idleReason"):
                entry["idleReason"] = m["idleReason"]
            status.append(entry)
        return {"type": "MEDIA_STATUS", "requestId": request_id, "status": status}


class Connection:
    def __init__(self, receiver, tls, number):
        self.r, self.tls, self.number = receiver, tls, number
        self.send_lock = threading.Lock()
        self.silent = False
        self.pending_pings = 0

    def send(self, source, destination, namespace, message):
        payload = message if isinstance(message, (bytes, str)) else json.dumps(message)
        frame = encode(source, destination, namespace, payload)
        with self.send_lock:
            self.tls.sendall(frame)

    def run(self):
        buffer = b""
        try:
            while True:
                while len(buffer) >= 4:
                    length = struct.unpack(">I", buffer[:4])[0]
                    if length > FRAME_LIMIT:
                        self.r.note("bad-frame %d" % length)
                        return
                    if len(buffer) < 4 + length:
                        break
                    body, buffer = buffer[4:4 + length], buffer[4 + length:]
                    if not self.handle(decode(body)):
                        return
                data = self.tls.recv(65536)
                if not data:
                    return
                buffer += data
        except (OSError, ValueError, ssl.SSLError) as error:
            self.r.note("error %d %s" % (self.number, type(error).__name__))
        finally:
            self.r.note("closed %d" % self.number)
            try:
                self.tls.close()
            except OSError:
                pass

    def handle(self, fields):
        source = fields[2].decode()
        destination = fields[3].decode()
        namespace = fields[4].decode()
        if fields.get(5, 0) != 0:
            return True
        text = fields.get(6, b"").decode()
        message = json.loads(text)
        kind = message.get("type", "")
        self.r.note("%s %s %s" % (namespace.rsplit(".", 1)[-1], kind, text))
        if self.silent:
            return True
        outcome = self.r.outcome
        reply = lambda ns, m: self.send(destination, source, ns, m)  # noqa: E731
        request_id = message.get("requestId", 0)
        if namespace == NS_CONNECTION:
            if kind == "CONNECT" and destination == "receiver-0":
                if outcome == "silent":
                    self.silent = True
                elif outcome == "ping-storm":
                    for _ in range(200):
                        reply(NS_HEARTBEAT, {"type": "PING"})
                    self.pending_pings = 20
            return kind != "CLOSE" or destination != "receiver-0"
        if namespace == NS_HEARTBEAT:
            if kind == "PING":
                reply(NS_HEARTBEAT, {"type": "PONG"})
            return True
        if self.pending_pings:
            for _ in range(self.pending_pings):
                reply(NS_HEARTBEAT, {"type": "PING"})
        if namespace == NS_MEDIA and kind == "LOAD" and message.get("activeTrackIds"):
            # Fetched outside the receiver's lock: the fetch may take its whole timeout.
            fault = track_fault(message)
            if fault:
                self.r.note("track bad " + fault)
                reply(NS_MEDIA, {"type": "LOAD_FAILED", "requestId": request_id, "reason": "INVALID_PARAMS"})
                return True
            for t in message["media"]["tracks"]:
                self.r.note("track ok " + t["trackContentId"])
        if namespace == NS_MEDIA and kind == "LOAD":
            media = message.get("media", {})
            if media.get("contentType") in HLS_TYPES:
                fault, fetched = hls_fault(media.get("contentId", ""))
                if fault:
                    self.r.note("hls bad " + fault)
                    reply(NS_MEDIA, {"type": "LOAD_FAILED", "requestId": request_id, "reason": "INVALID_PARAMS"})
                    return True
                self.r.note("hls ok " + fetched)
            elif self.r.outcome == "hls-only":
                reply(NS_MEDIA, {"type": "LOAD_FAILED", "requestId": request_id, "reason": "NOT_SUPPORTED"})
                return True
        with self.r.lock:
            answers = self.answer(namespace, destination, kind, message, request_id)
        for ns, m in answers:
            if m is None:
                # drop-load: a reset, not a close
                self.tls.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return False
            reply(ns, m)
        return True

    def answer(self, namespace, destination, kind, message, request_id):
        r, outcome = self.r, self.r.outcome
        if namespace == NS_RECEIVER:
            if kind == "GET_STATUS":
                if outcome == "big-frame":
                    return [(NS_RECEIVER, json.dumps({"type": "RECEIVER_STATUS", "pad": "x" * (FRAME_LIMIT + 10)}))]
                if outcome == "bad-json":
                    return [(NS_RECEIVER, "{\"type\": \"RECEIVER_STATUS\", ")]
                return [(NS_RECEIVER, r.receiver_status(request_id))]
            if kind == "LAUNCH":
                if message.get("appId") != DEFAULT_MEDIA_RECEIVER:
                    return [(NS_RECEIVER, {"type": "LAUNCH_ERROR", "requestId": request_id, "reason": "NOT_FOUND"})]
                if not r.app_session:
                    r.app_session = "fake-session-%d" % r.port
                    r.media = None
                return [(NS_RECEIVER, r.receiver_status(request_id))]
            if kind == "SET_VOLUME":
                volume = message.get("volume", {})
                if "level" in volume:
                    r.level = max(0.0, min(1.0, float(volume["level"])))
                if "muted" in volume:
                    r.muted = bool(volume["muted"])
                return [(NS_RECEIVER, r.receiver_status(request_id))]
            if kind == "STOP":
                r.app_session, r.media = None, None
                return [(NS_RECEIVER, r.receiver_status(request_id))]
            return [(NS_RECEIVER, {"type": "INVALID_REQUEST", "requestId": request_id, "reason": "INVALID_COMMAND"})]
        if namespace != NS_MEDIA:
            return []
        if destination != r.transport or not r.app_session:
            return [(NS_MEDIA, {"type": "INVALID_REQUEST", "requestId": request_id, "reason": "INVALID_SESSION"})]
        if kind == "GET_STATUS":
            return [(NS_MEDIA, r.media_status(request_id))]
        if kind == "LOAD":
            if outcome == "drop-load":
                return [(NS_MEDIA, None)]
            if outcome == "load-failed":
                return [(NS_MEDIA, {"type": "LOAD_FAILED", "requestId": request_id, "reason": "NOT_SUPPORTED"})]
            media = message.get("media", {})
            r.media = {"id": r.next_media_session, "contentId": media.get("contentId", ""),
                       "contentType": media.get("contentType", ""), "streamType": media.get("streamType", ""),
                       "metadata": media.get("metadata", {}), "duration": 600.0,
                       "time": float(message.get("currentTime", 0) or 0), "since": time.monotonic(),
                       "state": "PLAYING" if message.get("autoplay", True) else "PAUSED"}
            r.next_media_session += 1
            if outcome == "idle-error":
                r.media["state"] = "BUFFERING"
                first = r.media_status(request_id)
                r.media["state"], r.media["idleReason"] = "IDLE", "ERROR"
                return [(NS_MEDIA, first), (NS_MEDIA, r.media_status(0))]
            return [(NS_MEDIA, r.media_status(request_id))]
        if kind in ("PLAY", "PAUSE", "SEEK", "STOP"):
            if not r.media or message.get("mediaSessionId") != r.media["id"]:
                return [(NS_MEDIA, {"type": "INVALID_REQUEST", "requestId": request_id,
                                    "reason": "INVALID_MEDIA_SESSION_ID"})]
            m = r.media
            m["time"], m["since"] = r.current_time(), time.monotonic()
            if kind == "PLAY":
                m["state"] = "PLAYING"
            elif kind == "PAUSE":
                m["state"] = "PAUSED"
            elif kind == "SEEK":
                m["time"] = max(0.0, min(m["duration"], float(message.get("currentTime", 0))))
                resume = message.get("resumeState")
                if resume in ("PLAYBACK_START", "PLAYBACK_PAUSE"):
                    m["state"] = "PLAYING" if resume == "PLAYBACK_START" else "PAUSED"
            else:
                m["state"], m["idleReason"] = "IDLE", "CANCELLED"
            return [(NS_MEDIA, r.media_status(request_id))]
        return [(NS_MEDIA, {"type": "INVALID_REQUEST", "requestId": request_id, "reason": "INVALID_COMMAND"})]


def serve(listener, context, receiver):
    while True:
        try:
            plain, _ = listener.accept()
        except OSError:
            return
        try:
            plain.settimeout(30)
            tls = context.wrap_socket(plain, server_side=True)
        except (OSError, ssl.SSLError):
            plain.close()
            continue
        with receiver.lock:
            receiver.connections += 1
            number = receiver.connections
        receiver.note("open %d" % number)
        threading.Thread(target=Connection(receiver, tls, number).run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ip", default="0.0.0.0")
    parser.add_argument("--serve", action="append", required=True, help="PORT=OUTCOME")
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    log = open(args.log, "a", encoding="utf-8")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    threads = []
    for item in args.serve:
        port, outcome = item.split("=", 1)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((args.ip, int(port)))
        listener.listen(8)
        receiver = Receiver(int(port), outcome, log)
        t = threading.Thread(target=serve, args=(listener, context, receiver), daemon=True)
        t.start()
        threads.append(t)
    log.write("ready\n")
    log.flush()
    print("ready", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
