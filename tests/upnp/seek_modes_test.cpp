// The seek units from a renderer's descriptions by table: where the device description puts the AVTransport's
// SCPD, and the allowed values of A_ARG_TYPE_SeekMode in it.
#include "upnp/seek_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mivuno::upnp;

namespace {

// urlBase is a whole URLBase element, not just an address, and goes in front of the device
// element. By default there is none.
std::string description(const std::string& services, const std::string& urlBase = "") {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + urlBase +
           "<device><serviceList>" + services + "</serviceList></device></root>";
}

// The arguments are inserted as they are, without XML escaping, so a case must pass text that is
// valid inside an element.
std::string service(const std::string& type, const std::string& scpd) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>/ctl</controlURL><SCPDURL>" + scpd +
           "</SCPDURL></service>";
}

// An empty argument gives a well-formed document with an empty state table, which the "no table"
// case uses.
std::string scpd(const std::string& variables) {
    return "<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><serviceStateTable>" +
           variables + "</serviceStateTable></scpd>";
}

// values is a run of complete allowedValue elements, so a case can choose their blanks, their
// order and empty ones.
std::string variable(const std::string& name, const std::string& values) {
    return "<stateVariable sendEvents=\"no\"><name>" + name +
           "</name><dataType>string</dataType><allowedValueList>" + values +
           "</allowedValueList></stateVariable>";
}

}  // namespace

// The result is only a path on the renderer, and an empty string stands for every way of not
// finding one: no AVTransport, no SCPDURL, an unusable URL or broken XML.
TEST(SeekModes, WhereTheDescriptionPutsTheAvTransportScpd) {
    const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
    const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";
    struct Case {
        const char* name;
        std::string xml;
        const char* descriptionPath;
        const char* path;
    };
    // A relative SCPDURL replaces the last segment of the description's path: "/dev/desc.xml" with
    // "avt/scpd.xml" gives "/dev/avt/scpd.xml". A URLBase takes precedence over that path, so
    // "scpd.xml" becomes "/base/scpd.xml". From an absolute URL the host and port are dropped, but
    // the query stays. The first row lists RenderingControl ahead of AVTransport, so taking the
    // first service would fail, and the vendor row accepts another domain and version 2.
    const std::vector<Case> cases = {
        {"relative to the description", description(service(rc, "rc.xml") + service(avt, "avt/scpd.xml")),
         "/dev/desc.xml", "/dev/avt/scpd.xml"},
        {"an absolute path", description(service(avt, "/AVTransport/scpd.xml")), "/dev/desc.xml",
         "/AVTransport/scpd.xml"},
        {"an absolute URL: its path", description(service(avt, "http://10.0.0.9:49152/a/scpd.xml?v=1")),
         "/desc.xml", "/a/scpd.xml?v=1"},
        {"relative to the URLBase",
         description(service(avt, "scpd.xml"), "<URLBase>http://10.0.0.9:1/base/</URLBase>"), "/dev/desc.xml",
         "/base/scpd.xml"},
        {"a vendor's domain", description(service("urn:tv-example-com:service:AVTransport:2", "s.xml")),
         "/d.xml", "/s.xml"},
        {"no AVTransport", description(service(rc, "rc.xml")), "/d.xml", ""},
        {"no SCPDURL", description("<service><serviceType>" + avt + "</serviceType></service>"), "/d.xml",
         ""},
        {"a blank in the URL", description(service(avt, "a b.xml")), "/d.xml", ""},
        {"not XML", "<root><device>", "/d.xml", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(avTransportScpdPath(c.xml, c.descriptionPath), c.path) << c.name;
}

// Only the list that belongs to A_ARG_TYPE_SeekMode counts, and its values come back in document
// order. Everything that can't be read gives an empty list, the same as a renderer that names no
// modes.
TEST(SeekModes, TheAllowedValuesOfTheSeekMode) {
    using Modes = std::vector<std::string>;
    const std::string both = "<allowedValue>ABS_TIME</allowedValue><allowedValue>ABS_COUNT</allowedValue>";
    struct Case {
        const char* name;
        std::string xml;
        Modes modes;
    };
    // In the second row the blanks around REL_TIME are trimmed and the empty element adds no
    // value, so one mode remains. The cut at 200 characters falls inside the first allowedValue
    // start tag, so the document is broken before any value is complete. The last row adds
    // kScpdLimit blanks behind a complete document; blanks there are legal XML, so the size alone
    // is the reason for the empty result.
    const std::vector<Case> cases = {
        {"two values", scpd(variable("A_ARG_TYPE_SeekMode", both)), {"ABS_TIME", "ABS_COUNT"}},
        {"after another variable's list",
         scpd(variable("TransportState", "<allowedValue>STOPPED</allowedValue>") +
              variable("A_ARG_TYPE_SeekMode", "<allowedValue> REL_TIME </allowedValue><allowedValue/>")),
         {"REL_TIME"}},
        {"with prefixes",
         "<s:scpd xmlns:s=\"urn:schemas-upnp-org:service-1-0\"><s:serviceStateTable><s:stateVariable>"
         "<s:name>A_ARG_TYPE_SeekMode</s:name><s:allowedValueList><s:allowedValue>TRACK_NR</s:allowedValue>"
         "</s:allowedValueList></s:stateVariable></s:serviceStateTable></s:scpd>",
         {"TRACK_NR"}},
        {"no seek mode", scpd(variable("TransportState", "<allowedValue>STOPPED</allowedValue>")), {}},
        {"no table", scpd(""), {}},
        {"not well-formed", scpd(variable("A_ARG_TYPE_SeekMode", both)).substr(0, 200), {}},
        {"larger than the limit",
         scpd(variable("A_ARG_TYPE_SeekMode", both) + std::string(kScpdLimit, ' ')),
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSeekModes(c.xml), c.modes) << c.name;
}
