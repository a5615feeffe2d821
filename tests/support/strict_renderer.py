#!/usr/bin/python3
"""A UPnP MediaRenderer that behaves like the strictest televisions, for interop tests. Run it only inside a
test's network namespace: it joins the SSDP group on --bind and announces itself there.

Usage: strict_renderer.py --bind IP [--port N] --log FILE --ready-file FILE [--name NAME] [--domain D]
                          [--uuid UUID] [--duration SECONDS] [--short-paths] [--habit NAME]...
                          [--allow-after SECONDS]

What it does, as strict sets do:
- SSDP: answers an M-SEARCH (MAN "ssdp:discover" required) for ssdp:all, upnp:rootdevice, its uuid, its
  device type or a service type by a unicast datagram to the sender; sends NOTIFY ssdp:alive on start.
- Description at /dev/UUID/MediaRenderer/description.xml (longer than 50 characters), control paths just as
  long (--short-paths: /description.xml and /AVTransport/control, for tests about something else), a friendly name given by --name (default: 40 characters, some of them not ASCII), AVTransport:1 and
  RenderingControl:1 under the URN domain --domain (default schemas-upnp-org; a vendor's domain such as
  strict-tv-example-com for the variant), an icon list whose first entry has no url.
- SOAP: SOAPACTION must name the action of the service it is sent to (else 401). SetAVTransportURI: the
  CurrentURIMetaData must be well-formed XML holding a DIDL-Lite res (else 402); a protocolInfo whose MIME
  type is the wildcard video/* is refused with 714; then a HEAD is sent to CurrentURI with
  "getcontentFeatures.dlna.org: 1", and anything but a 2xx answer with a media Content-Type (video/, audio/,
  image/ with a real subtype, or a playlist type) is refused with 714 "Illegal MIME type". Play with no URI
  is 701; Play GETs the first 64 KiB of the media (in the background) and reports TRANSITIONING until that
  came, then PLAYING, with RelTime advancing in GetPositionInfo and TrackDuration --duration (default 10 s);
  a failed GET goes back to STOPPED. Stop when idle is fault 701 (as many sets do); Pause, Seek (REL_TIME),
  GetTransportInfo, GetPositionInfo, GetMediaInfo, GetVolume/SetVolume, GetMute/SetMute work.
- Every request (SSDP, HTTP, SOAP with its arguments and the fault it got, its own HEAD and GET with the
  answers) is appended to --log as one JSON object per line, so a test can read what was sent, e.g. that no
  Play came after a refusal.
- --habit NAME (repeatable) adds one habit that real televisions have:
  stop-unfetched  takes SetAVTransportURI and Play, fetches nothing and is STOPPED 1 s later, unless the
                  CurrentURIMetaData was empty (then it plays as usual; empty metadata is accepted)
  locked          refuses the first SetAVTransportURI with 705 "Transport is locked", and every one after it
                  until a Stop comes after that refusal (a Stop then is answered even when idle), as a set
                  stopped from its own remote does
  ask-allow       asks its user to allow the device first: fetches nothing, TRANSITIONING for --allow-after
                  seconds (default 3) after the first Play, then STOPPED; from then on it behaves as usual and
                  needs a Play again
  seek-abs-only   refuses Seek in REL_TIME with 710; its AVTransport description allows ABS_TIME and ABS_COUNT
  busy-set        refuses a SetAVTransportURI that comes while it plays with 701; after a Stop it is taken
The ready file gets "IP:PORT" once the HTTP server listens and the group is joined. Runs until SIGTERM."""
import argparse
import http.client
import json
import os
import random
import signal
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.etree import ElementTree as ET
from xml.sax.saxutils import escape

GROUP, SSDP_PORT = "239.255.255.250", 1900
DEVICE_TYPE = "urn:schemas-upnp-org:device:MediaRenderer:1"
SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
# 40 characters, eight of them outside ASCII.
DEFAULT_NAME = "Téléviseur « Salon » 客厅电视 StrictRenderer"
PLAYLIST_TYPES = {"application/vnd.apple.mpegurl", "application/x-mpegurl", "application/dash+xml"}
HEAD_TIMEOUT_S = 3  # the HEAD and the first GET each wait at most this long for the media server
FIRST_BYTES = 65536
ERRORS = {401: "Invalid Action", 402: "Invalid Args", 701: "Transition not available",
          710: "Seek mode not supported", 711: "Illegal seek target", 714: "Illegal MIME type",
          705: "Transport is locked", 716: "Resource not found"}
HABITS = ("stop-unfetched", "locked", "ask-allow", "seek-abs-only", "busy-set")


class Log:
    def __init__(self, path):
        self.path, self.lock = path, threading.Lock()

    def write(self, kind, **fields):
        fields = dict(kind=kind, t=round(time.time(), 3), **fields)
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(fields, ensure_ascii=False) + "\n")


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def clock(seconds):
    seconds = max(0, int(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def parse_clock(text):
    parts = text.strip().split(":")
    if len(parts) != 3 or not all(p.replace(".", "", 1).isdigit() for p in parts):
        return None
    return int(parts[0]) * 3600 + int(parts[1]) * 60 + float(parts[2])


def media_type_ok(value):
    kind = (value or "").split(";", 1)[0].strip().lower()
    main, _, sub = kind.partition("/")
    if kind in PLAYLIST_TYPES:
        return True
    return main in ("video", "audio", "image") and sub not in ("", "*")


def tiny_png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00\xff\x80\x00"))
            + chunk(b"IEND", b""))


class Renderer:
    """The transport and rendering state, shared by the SOAP handlers (one lock)."""

    def __init__(self, log, duration):
        self.log, self.duration, self.lock = log, duration, threading.Lock()
        self.state, self.uri, self.metadata = "NO_MEDIA_PRESENT", "", ""
        self.position, self.started = 0.0, None  # position at `started` (monotonic) while PLAYING
        self.volume, self.mute, self.generation = 20, False, 0
        self.habits, self.allow_after = set(), 3.0
        self.locked = True    # locked: until a Stop after a refusal
        self.refused_locked = False
        self.allowed = False  # ask-allow: until the user has allowed the device

    def stop_unfetched(self, generation):
        time.sleep(1)
        with self.lock:
            if generation == self.generation and self.state == "TRANSITIONING":
                self.state = "STOPPED"
                self.log.write("habit", habit="stop-unfetched", state="STOPPED")

    def ask_allow(self, generation):
        time.sleep(self.allow_after)
        with self.lock:
            self.allowed = True
            if generation == self.generation and self.state == "TRANSITIONING":
                self.state = "STOPPED"
            self.log.write("habit", habit="ask-allow", allowed=True)

    def now(self):
        if self.state == "PLAYING" and self.started is not None:
            at = self.position + time.monotonic() - self.started
            if at >= self.duration:
                self.state, self.position, self.started = "STOPPED", 0.0, None
                return 0.0
            return at
        return self.position

    def fetch_first_bytes(self, generation, uri):
        outcome = fetch(uri, "GET", {"Range": "bytes=0-%d" % (FIRST_BYTES - 1)}, read=FIRST_BYTES)
        self.log.write("media-get", uri=uri, **outcome)
        with self.lock:
            if generation != self.generation or self.state != "TRANSITIONING":
                return
            if outcome.get("status", 0) // 100 == 2 and outcome.get("bytes", 0) > 0:
                self.state, self.position, self.started = "PLAYING", 0.0, time.monotonic()
            else:
                self.state = "STOPPED"


def fetch(uri, method, headers, read=0):
    """One request to the media server; a dict of what came back (status, type, headers) or the error."""
    split = urllib.parse.urlsplit(uri)
    if split.scheme != "http" or not split.hostname:
        return {"error": "not an http:// address"}
    path = split.path or "/"
    if split.query:
        path += "?" + split.query
    try:
        connection = http.client.HTTPConnection(split.hostname, split.port or 80, timeout=HEAD_TIMEOUT_S)
        connection.request(method, path, headers=dict(headers, **{"User-Agent": "StrictRenderer/1.0 DLNADOC/1.50"}))
        reply = connection.getresponse()
        got = reply.read(read) if read else b""
        connection.close()
        return {"status": reply.status, "content_type": reply.getheader("Content-Type", ""),
                "content_features": reply.getheader("contentFeatures.dlna.org", ""),
                "transfer_mode": reply.getheader("transferMode.dlna.org", ""),
                "accept_ranges": reply.getheader("Accept-Ranges", ""), "bytes": len(got)}
    except (OSError, http.client.HTTPException) as error:
        return {"error": str(error)}


class Fault(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Device:
    def __init__(self, args, log):
        self.args, self.log = args, log
        self.uuid = args.uuid
        base = "" if args.short_paths else "/dev/%s/MediaRenderer" % self.uuid
        self.description_path = base + "/description.xml"
        self.icon_path = base + "/icon/strict-renderer-48.png"
        self.services = {}
        for name in ("AVTransport", "RenderingControl"):
            self.services[name] = {
                "type": "urn:%s:service:%s:1" % (args.domain, name),
                "id": "urn:%s:serviceId:%s" % (args.domain.replace("schemas-", "", 1), name),
                "control": "%s/%s/control" % (base, name) + ("" if args.short_paths else "/" + self.uuid),
                "event": "%s/%s/event/%s" % (base, name, self.uuid),
                "scpd": "%s/%s/scpd.xml" % (base, name),
            }
        self.renderer = Renderer(log, args.duration)
        self.location = ""

    def description(self):
        services = "".join(
            "<service><serviceType>%s</serviceType><serviceId>%s</serviceId><SCPDURL>%s</SCPDURL>"
            "<controlURL>%s</controlURL><eventSubURL>%s</eventSubURL></service>"
            % (s["type"], s["id"], s["scpd"], s["control"], s["event"]) for s in self.services.values())
        return ('<?xml version="1.0" encoding="utf-8"?>\n'
                '<root xmlns="urn:schemas-upnp-org:device-1-0" xmlns:dlna="urn:schemas-dlna-org:device-1-0">'
                "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                "<deviceType>%s</deviceType><friendlyName>%s</friendlyName>"
                "<manufacturer>Mivuno test peers</manufacturer><modelName>Strict Renderer</modelName>"
                "<UDN>uuid:%s</UDN><dlna:X_DLNADOC>DMR-1.50</dlna:X_DLNADOC>"
                "<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>48</height>"
                "<depth>24</depth></icon><icon><mimetype>image/png</mimetype><width>48</width>"
                "<height>48</height><depth>24</depth><url>%s</url></icon></iconList>"
                "<serviceList>%s</serviceList></device></root>"
                % (DEVICE_TYPE, escape(self.args.name), self.uuid, self.icon_path, services)).encode()

    # SOAP actions -------------------------------------------------------------------------------------

    def act(self, service, action, a):
        r = self.renderer
        with r.lock:
            if service == "AVTransport":
                return self.av_transport(r, action, a)
            return self.rendering_control(r, action, a)

    def av_transport(self, r, action, a):
        if action == "SetAVTransportURI":
            uri, metadata = a.get("CurrentURI", ""), a.get("CurrentURIMetaData", "")
            if "locked" in r.habits and r.locked:
                r.refused_locked = True
                raise Fault(705)
            if "busy-set" in r.habits and r.state == "PLAYING":
                raise Fault(701)
            if not ("stop-unfetched" in r.habits and metadata.strip() == ""):
                self.check_metadata(uri, metadata)
            # The HEAD is sent with the lock held: a set does one thing at a time.
            outcome = fetch(uri, "HEAD", {"getcontentFeatures.dlna.org": "1"})
            self.log.write("media-head", uri=uri, **outcome)
            if outcome.get("status", 0) // 100 != 2 or not media_type_ok(outcome.get("content_type")):
                raise Fault(714)
            r.generation += 1
            r.uri, r.metadata, r.state, r.position, r.started = uri, metadata, "STOPPED", 0.0, None
            return {}
        if action == "Play":
            if not r.uri:
                raise Fault(701)
            if r.state == "PAUSED_PLAYBACK":
                r.state, r.started = "PLAYING", time.monotonic()
                return {}
            if r.state in ("PLAYING", "TRANSITIONING"):
                return {}
            r.generation += 1
            r.state, r.position, r.started = "TRANSITIONING", 0.0, None
            if "ask-allow" in r.habits and not r.allowed:
                threading.Thread(target=r.ask_allow, args=(r.generation,), daemon=True).start()
                return {}
            if "stop-unfetched" in r.habits and r.metadata.strip() != "":
                threading.Thread(target=r.stop_unfetched, args=(r.generation,), daemon=True).start()
                return {}
            threading.Thread(target=r.fetch_first_bytes, args=(r.generation, r.uri), daemon=True).start()
            return {}
        if action == "Stop":
            if "locked" in r.habits and r.locked and r.refused_locked:
                r.locked = False
                r.generation += 1
                r.state, r.position, r.started = "STOPPED", 0.0, None
                return {}
            if r.state in ("NO_MEDIA_PRESENT", "STOPPED"):
                raise Fault(701)
            r.generation += 1
            r.state, r.position, r.started = "STOPPED", 0.0, None
            return {}
        if action == "Pause":
            if r.state != "PLAYING":
                raise Fault(701)
            r.position, r.state, r.started = r.now(), "PAUSED_PLAYBACK", None
            return {}
        if action == "Seek":
            units = ("ABS_TIME",) if "seek-abs-only" in r.habits else ("REL_TIME", "ABS_TIME")
            if a.get("Unit") not in units:
                raise Fault(710)
            target = parse_clock(a.get("Target", ""))
            if not r.uri or target is None or target > r.duration:
                raise Fault(711)
            r.position = target
            if r.state == "PLAYING":
                r.started = time.monotonic()
            return {}
        if action == "GetTransportInfo":
            r.now()
            return {"CurrentTransportState": r.state, "CurrentTransportStatus": "OK", "CurrentSpeed": "1"}
        if action == "GetPositionInfo":
            at = clock(r.now())
            return {"Track": "1" if r.uri else "0", "TrackDuration": clock(r.duration) if r.uri else "0:00:00",
                    "TrackMetaData": r.metadata, "TrackURI": r.uri, "RelTime": at, "AbsTime": at,
                    "RelCount": "2147483647", "AbsCount": "2147483647"}
        if action == "GetMediaInfo":
            return {"NrTracks": "1" if r.uri else "0", "MediaDuration": clock(r.duration) if r.uri else "0:00:00",
                    "CurrentURI": r.uri, "CurrentURIMetaData": r.metadata, "NextURI": "", "NextURIMetaData": "",
                    "PlayMedium": "NETWORK", "RecordMedium": "NOT_IMPLEMENTED", "WriteStatus": "NOT_IMPLEMENTED"}
        raise Fault(401)

    def check_metadata(self, uri, metadata):
        try:
            didl = ET.fromstring(metadata)
        except ET.ParseError as error:
            self.log.write("refusal", why="metadata is not well-formed XML: %s" % error)
            raise Fault(402)
        res = [e for e in didl.iter() if local_name(e.tag) == "res"]
        if local_name(didl.tag) != "DIDL-Lite" or not res:
            self.log.write("refusal", why="metadata is no DIDL-Lite with a res")
            raise Fault(402)
        info = res[0].get("protocolInfo", "").split(":")
        mime = info[2].strip().lower() if len(info) == 4 else ""
        self.log.write("didl", protocol_info=res[0].get("protocolInfo", ""), res=(res[0].text or "").strip(),
                       res_is_uri=(res[0].text or "").strip() == uri)
        if mime in ("", "*", "video/*", "audio/*", "image/*", "*/*"):
            self.log.write("refusal", why="protocolInfo names no real MIME type: %r" % mime)
            raise Fault(714)

    def rendering_control(self, r, action, a):
        if a.get("Channel", "Master") != "Master":
            raise Fault(402)
        if action == "GetVolume":
            return {"CurrentVolume": str(r.volume)}
        if action == "SetVolume":
            value = a.get("DesiredVolume", "")
            if not value.isdigit() or int(value) > 100:
                raise Fault(402)
            r.volume = int(value)
            return {}
        if action == "GetMute":
            return {"CurrentMute": "1" if r.mute else "0"}
        if action == "SetMute":
            value = a.get("DesiredMute", "").lower()
            if value not in ("0", "1", "true", "false"):
                raise Fault(402)
            r.mute = value in ("1", "true")
            return {}
        raise Fault(401)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StrictRenderer/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body=b"", content_type="text/xml; charset=\"utf-8\"", head=False):
        self.send_response(status)
        if body or status == 200:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and not head:
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET(head=True)

    def do_GET(self, head=False):
        device = self.server.device
        device.log.write("http", method=self.command, path=self.path)
        if self.path == device.description_path:
            return self.reply(200, device.description(), head=head)
        if self.path == device.icon_path:
            return self.reply(200, tiny_png(), "image/png", head=head)
        for name, s in device.services.items():
            if self.path == s["scpd"]:
                table = ""
                if name == "AVTransport" and "seek-abs-only" in device.renderer.habits:
                    table = ("<serviceStateTable><stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_SeekMode</name>"
                             "<dataType>string</dataType><allowedValueList><allowedValue>ABS_TIME</allowedValue>"
                             "<allowedValue>ABS_COUNT</allowedValue></allowedValueList></stateVariable>"
                             "</serviceStateTable>")
                return self.reply(200, ('<?xml version="1.0"?><scpd xmlns="urn:schemas-upnp-org:service-1-0">'
                                        "<specVersion><major>1</major><minor>0</minor></specVersion>"
                                        "%s</scpd>" % table).encode(), head=head)
        self.reply(404)

    def do_POST(self):
        device = self.server.device
        length = self.headers.get("Content-Length", "")
        if not length.isdigit() or int(length) > 1 << 20:
            device.log.write("http", method="POST", path=self.path, error="no usable Content-Length")
            self.close_connection = True
            return self.reply(411)
        body = self.rfile.read(int(length))
        service = next((n for n, s in device.services.items() if s["control"] == self.path), None)
        if service is None:
            device.log.write("http", method="POST", path=self.path, error="no such control path")
            return self.reply(404)
        stype = device.services[service]["type"]
        soap_action = self.headers.get("SOAPACTION", "").strip().strip('"')
        action, arguments, code, result = "", {}, None, {}
        try:
            envelope = ET.fromstring(body)
            found = [e for e in envelope.iter() if local_name(e.tag) == "Body"]
            call = list(found[0])[0] if found and len(found[0]) else None
            if call is None:
                raise Fault(401)
            action = local_name(call.tag)
            arguments = {local_name(e.tag): e.text or "" for e in call}
            if call.tag != "{%s}%s" % (stype, action) or soap_action != "%s#%s" % (stype, action):
                raise Fault(401)
            result = device.act(service, action, arguments)
        except ET.ParseError:
            code = 402
        except Fault as fault:
            code = fault.code
        device.log.write("soap", service=service, action=action, soapaction=soap_action, args=arguments,
                         fault=code)
        if code is not None:
            body = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="%s" '
                    's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>'
                    "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    "<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault></s:Body>"
                    "</s:Envelope>" % (SOAP_NS, code, ERRORS.get(code, "Action Failed")))
            return self.reply(500, body.encode())
        out = "".join("<%s>%s</%s>" % (k, escape(v), k) for k, v in result.items())
        body = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="%s" '
                's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:%sResponse xmlns:u="%s">'
                "%s</u:%sResponse></s:Body></s:Envelope>" % (SOAP_NS, action, stype, out, action))
        self.reply(200, body.encode())


def ssdp_lines(device, st, usn, lead):
    return ("%s\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: %s\r\nSERVER: Linux/6 UPnP/1.0 StrictRenderer/1.0\r\n"
            "%s: %s\r\nUSN: %s\r\nEXT:\r\n\r\n" % (lead, device.location, "NT" if lead.startswith("NOTIFY")
                                                  else "ST", st, usn)).encode()


def targets(device):
    uuid = "uuid:" + device.uuid
    kinds = [("upnp:rootdevice", uuid + "::upnp:rootdevice"), (uuid, uuid), (DEVICE_TYPE, uuid + "::" + DEVICE_TYPE)]
    kinds += [(s["type"], uuid + "::" + s["type"]) for s in device.services.values()]
    return kinds


def ssdp_loop(device, bind, log, stop, joined):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", SSDP_PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(bind))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(bind))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
    sock.settimeout(0.5)
    joined.set()
    for _ in range(2):
        for nt, usn in targets(device):
            lead = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNTS: ssdp:alive"
            sock.sendto(ssdp_lines(device, nt, usn, lead), (GROUP, SSDP_PORT))
    log.write("ssdp", sent="NOTIFY ssdp:alive")
    while not stop.is_set():
        try:
            data, peer = sock.recvfrom(8192)
        except socket.timeout:
            continue
        text = data.decode("latin-1")
        if not text.startswith("M-SEARCH * HTTP/1.1\r\n"):
            continue
        headers = {}
        for line in text.split("\r\n")[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        st = headers.get("st", "")
        log.write("ssdp", received="M-SEARCH", st=st, man=headers.get("man", ""), peer="%s:%d" % peer)
        if headers.get("man", "").strip('"') != "ssdp:discover":
            continue
        answers = [(t, u) for t, u in targets(device) if st in ("ssdp:all", t)]
        if answers:
            time.sleep(random.uniform(0, 0.1))
        for t, u in answers:
            sock.sendto(ssdp_lines(device, t, u, "HTTP/1.1 200 OK"), peer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--name", default=DEFAULT_NAME)
    parser.add_argument("--domain", default="schemas-upnp-org")
    parser.add_argument("--uuid", default="5c1e6c3a-4b9e-4f0d-9a57-%012x" % os.getpid())
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--short-paths", action="store_true")
    parser.add_argument("--habit", action="append", default=[], choices=HABITS)
    parser.add_argument("--allow-after", type=float, default=3.0)
    args = parser.parse_args()
    log = Log(args.log)
    device = Device(args, log)
    device.renderer.habits, device.renderer.allow_after = set(args.habit), args.allow_after
    server = ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    server.device = device
    device.location = "http://%s:%d%s" % (args.bind, server.server_address[1], device.description_path)
    stop, joined = threading.Event(), threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    ssdp = threading.Thread(target=ssdp_loop, args=(device, args.bind, log, stop, joined), daemon=True)
    ssdp.start()
    if not joined.wait(5):
        print("strict_renderer: the SSDP socket did not open", file=sys.stderr)
        return 1
    tmp = args.ready_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%s:%d\n" % (args.bind, server.server_address[1]))
    os.rename(tmp, args.ready_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
