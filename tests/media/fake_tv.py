#!/usr/bin/python3
"""A strict television with a declared Sink, for the bridge's push tests (loopback only).

Usage: fake_tv.py --save FILE [--sink SINK]

Listens on 127.0.0.1 and a free port (printed as the first line of standard output). Serves a description with
AVTransport:1 and ConnectionManager:1; GetProtocolInfo answers with the Sink (default: video/mpeg and video/mp4
with AVC and AAC profiles). SetAVTransportURI is refused with 714 unless the protocolInfo of the DIDL-Lite
names a MIME type the Sink lists (HLS included: it lists none). Play fetches CurrentURI with GET and writes the
whole body to --save (then FILE.done); GetTransportInfo reads TRANSITIONING until 64 KiB arrived, then PLAYING,
and RelTime counts the seconds since the fetch began.
Runs until killed (SIGTERM)."""
import argparse
import html
import os
import re
import signal
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SINK = ("http-get:*:video/mpeg:DLNA.ORG_PN=AVC_TS_HD_EU_ISO,"
        "http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_MP_HD_AAC")
DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><device><friendlyName>Strict TV</friendlyName><serviceList>
<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/avt</controlURL></service>
<service><serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType><controlURL>/cm</controlURL></service>
</serviceList></device></root>"""


def envelope(action, body, urn):
    return ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
            '<u:%sResponse xmlns:u="%s">%s</u:%sResponse></s:Body></s:Envelope>' % (action, urn, body, action))


def fault(code, text):
    return ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
            '<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
            '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
            '<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>'
            % (code, text))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.answer(200, DESCRIPTION)

    def do_POST(self):
        tv = self.server
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        avt = "urn:schemas-upnp-org:service:AVTransport:1"
        if action == "GetProtocolInfo":
            return self.answer(200, envelope(action, "<Source></Source><Sink>%s</Sink>" % tv.sink,
                                             "urn:schemas-upnp-org:service:ConnectionManager:1"))
        if action == "SetAVTransportURI":
            uri = html.unescape(re.search(r"<CurrentURI>(.*?)</CurrentURI>", body, re.S).group(1))
            didl = html.unescape(html.unescape(re.search(r"<CurrentURIMetaData>(.*?)</CurrentURIMetaData>",
                                                         body, re.S).group(1)))
            m = re.search(r'protocolInfo="[^:"]*:[^:"]*:([^:"]*):', didl)
            listed = [e.split(":")[2] for e in tv.sink.split(",") if e.count(":") >= 3]
            if not m or m.group(1) not in listed:
                return self.answer(500, fault(714, "Illegal MIME-type"))
            tv.uri = uri
            return self.answer(200, envelope(action, "", avt))
        if action == "Play":
            if not tv.uri:
                return self.answer(500, fault(701, "Transition not available"))
            threading.Thread(target=tv.fetch, daemon=True).start()
            return self.answer(200, envelope(action, "", avt))
        if action == "GetTransportInfo":
            state = "PLAYING" if tv.received >= 65536 else ("TRANSITIONING" if tv.uri else "NO_MEDIA_PRESENT")
            return self.answer(200, envelope(action, "<CurrentTransportState>%s</CurrentTransportState>"
                                             "<CurrentTransportStatus>OK</CurrentTransportStatus>"
                                             "<CurrentSpeed>1</CurrentSpeed>" % state, avt))
        if action == "GetPositionInfo":
            played = int(time.monotonic() - tv.started) if tv.started else 0
            rel = "0:00:%02d" % min(played, 59) if tv.received >= 65536 else "0:00:00"
            return self.answer(200, envelope(action, "<Track>1</Track><TrackDuration>0:00:06</TrackDuration>"
                                             "<TrackURI>%s</TrackURI><RelTime>%s</RelTime><AbsTime>%s</AbsTime>"
                                             % (html.escape(tv.uri or ""), rel, rel), avt))
        if action == "GetMediaInfo":
            return self.answer(200, envelope(action, "<CurrentURI>%s</CurrentURI>" % html.escape(tv.uri or ""), avt))
        return self.answer(200, envelope(action, "", avt))


class Tv(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass

    def fetch(self):
        self.started = time.monotonic()
        with urllib.request.urlopen(self.uri, timeout=20) as reply, open(self.save, "wb") as out:
            while True:
                data = reply.read(65536)
                if not data:
                    break
                out.write(data)
                self.received += len(data)
        open(self.save + ".done", "w").close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--save", required=True)
    parser.add_argument("--sink", default=SINK)
    args = parser.parse_args()
    tv = Tv(("127.0.0.1", 0), Handler)
    tv.sink, tv.save, tv.uri, tv.received, tv.started = args.sink, args.save, None, 0, None
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print(tv.server_address[1], flush=True)
    tv.serve_forever()


main()
