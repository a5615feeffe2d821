#!/usr/bin/python3
"""Finds a UPnP MediaRenderer the way a control point does and prints where its services are, as shell
assignments for a runner to eval. Run it only inside a test's network namespace (it sends an SSDP M-SEARCH to
239.255.255.250:1900).

Usage: upnp_find.py --bind IP --host RENDERER-IP [--seconds N] [--prefix P]

Sends an M-SEARCH for urn:schemas-upnp-org:device:MediaRenderer:1 from IP (three times, 0.5 s apart, within
N seconds, default 5), takes the first answer from RENDERER-IP, reads its LOCATION and the description found
there, and prints (P defaults to RENDERER_):
  P_DESCRIPTION_URL=...   the LOCATION
  P_HOSTPORT=IP:PORT      of the description's host
  P_FRIENDLY_NAME=...     the device's friendlyName
  P_CONTROL_PATH=...      the AVTransport control path (any URN domain), made absolute against URLBase or
                          the LOCATION
  P_RC_CONTROL_PATH=...   the RenderingControl control path, likewise
  P_AVT_SERVICE=...       the AVTransport service type as announced (urn:DOMAIN:service:AVTransport:N)
  P_RC_SERVICE=...        the RenderingControl service type
Exit 1 with a message on stderr when nothing answered in time or the description lacks AVTransport."""
import argparse
import shlex
import socket
import sys
import time
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

GROUP = ("239.255.255.250", 1900)


def search(bind, host, seconds):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(bind))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
    sock.bind((bind, 0))
    message = ("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
               "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n").encode()
    deadline = time.monotonic() + seconds
    next_send, sends = 0.0, 0
    while time.monotonic() < deadline:
        now = time.monotonic()
        if sends < 3 and now >= next_send:
            sock.sendto(message, GROUP)
            sends += 1
            next_send = now + 0.5
        sock.settimeout(max(0.05, min(next_send if sends < 3 else deadline, deadline) - now))
        try:
            data, peer = sock.recvfrom(8192)
        except socket.timeout:
            continue
        if peer[0] != host:
            continue
        for line in data.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            if name.strip().lower() == "location":
                return value.strip()
    return None


def local(tag):
    return tag.rsplit("}", 1)[-1]


def describe(location):
    with urllib.request.urlopen(location, timeout=3) as reply:
        root = ET.fromstring(reply.read())
    base = location
    for element in root.iter():
        if local(element.tag) == "URLBase" and element.text and element.text.strip():
            base = element.text.strip()
    name, controls = "", {}
    for element in root.iter():
        tag = local(element.tag)
        if tag == "friendlyName" and not name:
            name = (element.text or "").strip()
        if tag == "service":
            fields = {local(child.tag): (child.text or "").strip() for child in element}
            kind = fields.get("serviceType", "").split(":")
            if len(kind) == 5 and kind[2] == "service" and kind[3] not in controls:
                controls[kind[3]] = (urllib.parse.urlsplit(urllib.parse.urljoin(base, fields.get("controlURL", ""))),
                                     fields["serviceType"])
    return name, controls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--prefix", default="RENDERER_")
    args = parser.parse_args()
    location = search(args.bind, args.host, args.seconds)
    if not location:
        print("upnp_find: no MediaRenderer at %s answered the search" % args.host, file=sys.stderr)
        return 1
    try:
        name, controls = describe(location)
    except Exception as error:  # any failure to read it is the same answer: not usable
        print("upnp_find: the description at %s cannot be read: %s" % (location, error), file=sys.stderr)
        return 1
    if "AVTransport" not in controls:
        print("upnp_find: the description at %s has no AVTransport service" % location, file=sys.stderr)
        return 1

    def path(split):
        return split.path + ("?" + split.query if split.query else "")

    rc = controls.get("RenderingControl")
    values = {
        "DESCRIPTION_URL": location,
        "HOSTPORT": urllib.parse.urlsplit(location).netloc,
        "FRIENDLY_NAME": name,
        "CONTROL_PATH": path(controls["AVTransport"][0]),
        "RC_CONTROL_PATH": path(rc[0]) if rc else "",
        "AVT_SERVICE": controls["AVTransport"][1],
        "RC_SERVICE": rc[1] if rc else "",
    }
    for key, value in values.items():
        print("%s%s=%s" % (args.prefix, key, shlex.quote(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
