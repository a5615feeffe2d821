#!/usr/bin/python3
# Parses SetAVTransportURI bodies with a real XML parser (minidom, namespaces checked) and prints what a
# renderer would read from each: "INDEX KEY HEX" lines, HEX the UTF-8 bytes of the value. A body or metadata
# that is not well-formed makes the line "INDEX error HEX(message)".
import sys
import xml.dom.minidom


def text(node):
    return "".join(c.data for c in node.childNodes if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE))


def only(doc, name):
    found = doc.getElementsByTagName(name)
    if len(found) != 1:
        raise ValueError("%d elements %s" % (len(found), name))
    return found[0]


def out(index, key, value):
    print(index, key, value.encode("utf-8").hex() or "-")


for index, path in enumerate(sys.argv[1:]):
    try:
        body = xml.dom.minidom.parse(path)
        out(index, "uri", text(only(body, "CurrentURI")))
        didl = xml.dom.minidom.parseString(text(only(body, "CurrentURIMetaData")).encode("utf-8"))
        out(index, "title", text(only(didl, "dc:title")))
        out(index, "class", text(only(didl, "upnp:class")))
        for res in didl.getElementsByTagName("res"):
            out(index, "res", text(res))
            out(index, "protocolInfo", res.getAttribute("protocolInfo"))
        for caption in didl.getElementsByTagName("sec:CaptionInfoEx"):
            out(index, "caption", caption.getAttribute("sec:type") + " " + text(caption))
    except Exception as error:  # noqa: BLE001 - every failure is reported to the test as a line
        out(index, "error", str(error))
