#!/usr/bin/python3
"""Sends one UPnP SOAP action and prints its answer, for tests that drive a renderer directly (to show that a
peer itself works, apart from our product). Talks only to the address it is given.

Usage: upnp_soap.py IP:PORT CONTROLPATH SERVICE ACTION [NAME=VALUE...]
  SERVICE  the service type, e.g. urn:schemas-upnp-org:service:AVTransport:1 (or a short AVTransport /
           RenderingControl, meaning version 1 under schemas-upnp-org)
  NAME=VALUE arguments in order; InstanceID=0 is put first unless given. A value is sent as text (escaped
           once, as SOAP does), so a DIDL document is passed as it is.
  upnp_soap.py --didl URL MIME TITLE   prints a DIDL-Lite item for URL (protocolInfo http-get:*:MIME:*), to pass
           as CurrentURIMetaData
Prints each output argument as NAME=VALUE on its own line and exits 0; on a UPnP fault prints "fault CODE
DESCRIPTION" on stderr and exits 1; on anything else (no answer within 5 s, an HTTP error without a fault, an
answer that is no SOAP) exits 2 with a message."""
import http.client
import sys
from xml.etree import ElementTree as ET
from xml.sax.saxutils import escape, quoteattr


def didl(url, mime, title):
    kind = {"audio": "object.item.audioItem.musicTrack", "image": "object.item.imageItem.photo"}.get(
        mime.split("/")[0], "object.item.videoItem")
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
            '<item id="0" parentID="-1" restricted="1"><dc:title>%s</dc:title><upnp:class>%s</upnp:class>'
            "<res protocolInfo=%s>%s</res></item></DIDL-Lite>"
            % (escape(title), kind, quoteattr("http-get:*:%s:*" % mime), escape(url)))


def main(argv):
    if len(argv) == 5 and argv[1] == "--didl":
        print(didl(argv[2], argv[3], argv[4]))
        return 0
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    hostport, path, service, action = argv[1:5]
    if ":" not in service:
        service = "urn:schemas-upnp-org:service:%s:1" % service
    arguments = [a.partition("=")[::2] for a in argv[5:]]
    if not any(name == "InstanceID" for name, _ in arguments):
        arguments.insert(0, ("InstanceID", "0"))
    body = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:%s xmlns:u="%s">%s</u:%s>'
            "</s:Body></s:Envelope>" % (action, service, "".join(
                "<%s>%s</%s>" % (n, escape(v), n) for n, v in arguments), action)).encode()
    host, _, port = hostport.rpartition(":")
    try:
        connection = http.client.HTTPConnection(host, int(port), timeout=5)
        connection.request("POST", path, body, {"Content-Type": 'text/xml; charset="utf-8"',
                                                "SOAPACTION": '"%s#%s"' % (service, action)})
        reply = connection.getresponse()
        data = reply.read()
    except (OSError, http.client.HTTPException, ValueError) as error:
        print("upnp_soap: %s %s: %s" % (hostport, action, error), file=sys.stderr)
        return 2
    try:
        root = ET.fromstring(data)
    except ET.ParseError:
        print("upnp_soap: %s %s: HTTP %d without a SOAP answer" % (hostport, action, reply.status), file=sys.stderr)
        return 2
    local = {e.tag.rsplit("}", 1)[-1]: e for e in root.iter()}
    if "Fault" in local:
        print("fault %s %s" % ((local["errorCode"].text if "errorCode" in local else "?"),
                               (local["errorDescription"].text if "errorDescription" in local else "")),
              file=sys.stderr)
        return 1
    answer = local.get(action + "Response")
    if reply.status != 200 or answer is None:
        print("upnp_soap: %s %s: HTTP %d, no %sResponse" % (hostport, action, reply.status, action), file=sys.stderr)
        return 2
    for element in answer:
        print("%s=%s" % (element.tag.rsplit("}", 1)[-1], (element.text or "").replace("\n", " ")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
