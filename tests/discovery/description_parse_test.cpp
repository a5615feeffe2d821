/*
 * Checks the part of discovery that works on text alone, without a network: the two request
 * builders, parseDeviceDescription, and requestPathOf, which turns a URL from a description into
 * the path to request. Whole descriptions come from fixtures, and the smaller ones are built
 * around a single service by withService or written in place. The parser reports no error:
 * whatever is missing or refused comes back as an empty field, so an expected "" in the tables
 * means that the input must be turned down. Most tests are tables whose first column names the
 * case in a failure message.
 */
#include "discovery/device_description.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace mivuno::discovery {
namespace {

using testing::fixture;

// The fetch tests compare a device's requests with what these same builders return, so they would
// not notice a changed template. Here the bytes are written out: the order of the headers, the
// port in Host, and the empty line that ends each request.
TEST(DeviceDescription, RequestsAreTheFixedTemplates) {
    EXPECT_EQ(buildDescriptionRequest("/description.xml", "10.0.0.7:49152"),
              "GET /description.xml HTTP/1.1\r\nHost: 10.0.0.7:49152\r\nContent-Type: text/xml; "
              "charset=\"utf-8\"\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(buildIconRequest("/icon.png", "10.0.0.7:49152"),
              "GET /icon.png HTTP/1.1\r\nHost: 10.0.0.7:49152\r\nContent-Length: 0\r\n\r\n");
}

// Descriptions as the common renderer stacks write them: libupnp (gmediarender), GUPnP (Rygel), Platinum
// (Kodi), libnpupnp (long uuid paths, AVTransport:3), and one with "ns0:" prefixes on every tag, a vendor's
// URN domain, a <URLBase> and relative URLs.
TEST(DeviceDescription, ReadsTheDescriptionsOfRealStacks) {
    const struct {
        const char* file;
        // The path the description was requested from, and the base for its relative URLs unless
        // the document has a <URLBase>.
        const char* descriptionPath;
        // Only a path is expected, also where the document gives a full URL: the avtransport2 icon
        // is written there with a host and port, and these are dropped.
        const char* controlPath;
        // The type is expected exactly as the document has it, with its own domain and version,
        // because calls to the service must name it that way.
        const char* avTransportType;
        const char* renderingControlPath;
        const char* renderingControlType;
        std::u16string friendlyName;
        const char* iconPath;
    } cases[] = {
        {"gmediarender_description.xml", "/description.xml", "/upnp/control/rendertransport1",
         "urn:schemas-upnp-org:service:AVTransport:1", "/upnp/control/rendercontrol1",
         "urn:schemas-upnp-org:service:RenderingControl:1", u"Mivuno Test Renderer",
         "/upnp/grender-64x64.png"},
        {"avtransport2_description.xml", "/description.xml", "/AVTransport/control",
         "urn:schemas-upnp-org:service:AVTransport:2", "/RenderingControl/control",
         "urn:schemas-upnp-org:service:RenderingControl:2",
         u"Living Room &amp; Kitchen Speakers",  // entities stay as written
         "/icons/renderer-120x120.png"},
        {"rygel_renderer_description.xml", "/3c2b1a09-8f7e-4d6c-b5a4-938271605f4e.xml",
         "/Control/RygelPlaybin/AVTransport", "urn:schemas-upnp-org:service:AVTransport:2",
         "/Control/RygelPlaybin/RenderingControl", "urn:schemas-upnp-org:service:RenderingControl:2",
         u"Rygel Playbin on living-room-desktop", "/icons/120x120/rygel.png"},
        {"platinum_renderer_description.xml", "/",
         "/AVTransport/7d3e1f20-5a6b-4c7d-8e9f-0a1b2c3d4e5f/control.xml",
         "urn:schemas-upnp-org:service:AVTransport:1",
         "/RenderingControl/7d3e1f20-5a6b-4c7d-8e9f-0a1b2c3d4e5f/control.xml",
         "urn:schemas-upnp-org:service:RenderingControl:1", u"Kodi (media-pc)", "/icon256x256.png"},
        {"npupnp_renderer_description.xml", "/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/description.xml",
         "/ctl/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/urn-upnp-org-serviceId-AVTransport",
         "urn:schemas-upnp-org:service:AVTransport:3",
         "/ctl/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/urn-upnp-org-serviceId-RenderingControl",
         "urn:schemas-upnp-org:service:RenderingControl:1", u"Strict Living Room Television 4K (HDMI)",
         "/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/icon.png"},
        // Relative URLs beside the URLBase's path; the first <icon> has no <url>, an earlier one is a
        // comment.
        {"prefixed_vendor_description.xml", "/description.xml", "/dmr/control/avtransport",
         "urn:schemas-example-com:service:AVTransport:2", "/dmr/control/rendering",
         "urn:schemas-upnp-org:service:RenderingControl:1", u"Bedroom \u97F3\u7BB1 speaker",
         "/dmr/icons/speaker-96.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const DeviceDescription d = parseDeviceDescription(fixture(c.file), c.descriptionPath);
        EXPECT_EQ(d.controlPath, c.controlPath);
        EXPECT_EQ(d.avTransportType, c.avTransportType);
        EXPECT_EQ(d.renderingControlPath, c.renderingControlPath);
        EXPECT_EQ(d.renderingControlType, c.renderingControlType);
        EXPECT_EQ(d.friendlyName, c.friendlyName);
        EXPECT_EQ(d.iconPath, c.iconPath);
    }
}

// Wraps the given text in a second service, behind a ConnectionManager with the control URL /cm. A
// parser that simply took the first controlURL would return /cm and fail. The text goes in
// unescaped, so a case can bring broken markup, and the name TV lets a test tell a document that
// was read from one refused as a whole.
std::string withService(const std::string& service) {
    return "<root><device><friendlyName>TV</friendlyName><serviceList><service><serviceType>"
           "urn:schemas-upnp-org:service:ConnectionManager:1</serviceType><controlURL>/cm</controlURL></"
           "service>"
           "<service>" +
           service + "</service></serviceList></device></root>";
}

TEST(DeviceDescription, ControlPathTable) {
    const std::string type = "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>";
    // The cases fall into three groups: forms of a URL that must be reduced to a path, values that
    // must be refused, and services that must not be mistaken for AVTransport. A blank or line
    // break inside a URL is refused because the path becomes part of a request line: "/a\r\nX: y"
    // would end that line early and add a header. The type is held to the same rule. Blanks around
    // the URL are only layout and are trimmed.
    const struct {
        const char* what;
        std::string xml;
        // Null stands for the longest path accepted, which is built in the loop: a slash and 2047
        // letters, 2048 characters in all. One letter more gives no path rather than a shortened
        // one.
        const char* path;
    } cases[] = {
        {"relative", withService(type + "<controlURL>upnp/control/AVTransport1</controlURL>"),
         "/upnp/control/AVTransport1"},
        {"absolute path", withService(type + "<controlURL>/AVTransport/control</controlURL>"),
         "/AVTransport/control"},
        {"absolute URL", withService(type + "<controlURL>http://10.0.0.7:49152/ctl/avt</controlURL>"),
         "/ctl/avt"},
        {"URL with no path", withService(type + "<controlURL>http://10.0.0.7:49152</controlURL>"), "/"},
        {"blanks around it", withService(type + "<controlURL>\n  /ctl\n</controlURL>"), "/ctl"},
        {"controlURL before the type in its service", withService("<controlURL>/first</controlURL>" + type),
         "/first"},
        {"no text between the tags", withService(type + "<controlURL></controlURL>"), ""},
        {"nested tags", withService(type + "<controlURL><controlURL>/a</controlURL></controlURL>"), ""},
        {"reversed tags", withService(type + "</controlURL>/a<controlURL>"), ""},
        {"a blank inside", withService(type + "<controlURL>/a b</controlURL>"), ""},
        {"a line break inside", withService(type + "<controlURL>/a\r\nX: y</controlURL>"), ""},
        {"no version after the type",
         withService("<serviceType>urn:schemas-upnp-org:service:AVTransport:</serviceType>"
                     "<controlURL>/x</controlURL>"),
         ""},
        {"an attribute and a namespace prefix",
         withService(
             "<s:serviceType xmlns:s=\"urn:schemas-upnp-org:service-1-0\">urn:schemas-upnp-org:service:"
             "AVTransport:1</s:serviceType><s:controlURL>/ns</s:controlURL>"),
         "/ns"},
        {"a vendor's domain, version 3",
         withService("<serviceType>urn:vendor.example-1:service:AVTransport:3</serviceType>"
                     "<controlURL>/vendor</controlURL>"),
         "/vendor"},
        {"a type inside a comment is no service",
         "<root><serviceList><service><!-- " + type +
             " --><serviceType>urn:schemas-upnp-org:service:"
             "ConnectionManager:1</serviceType><controlURL>/cm</controlURL></service></serviceList></root>",
         ""},
        {"a type outside any <service>", "<root>" + type + "<controlURL>/loose</controlURL></root>", ""},
        {"a control URL of the next service is not taken",
         "<root><serviceList><service>" + type +
             "</service><service><serviceType>urn:schemas-upnp-org:"
             "service:ConnectionManager:1</serviceType><controlURL>/cm</controlURL></service></serviceList></"
             "root>",
         ""},
        {"a line break in the domain",
         withService(
             "<serviceType>urn:x\r\nX: y:service:AVTransport:1</serviceType><controlURL>/x</controlURL>"),
         ""},
        {"AVTransportX is another service",
         withService("<serviceType>urn:schemas-upnp-org:service:AVTransportX:1</serviceType>"
                     "<controlURL>/x</controlURL>"),
         ""},
        {"an unclosed <service> gives nothing",
         "<root><serviceList><service>" + type + "<controlURL>/open</controlURL></serviceList></root>", ""},
        {"2048 characters fit",
         withService(type + "<controlURL>/" + std::string(2047, 'c') + "</controlURL>"), nullptr},
        {"2049 characters do not",
         withService(type + "<controlURL>/" + std::string(2048, 'c') + "</controlURL>"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.path ? c.path : "/" + std::string(2047, 'c');
        // No description path is passed, so a relative URL is resolved from the root:
        // "upnp/control/AVTransport1" becomes "/upnp/control/AVTransport1".
        EXPECT_EQ(parseDeviceDescription(c.xml).controlPath, expected);
    }
}

// The snippets here have no <root> or service around them, and one has two elements side by side
// at the top. Each field is looked for by itself, so a name or an icon is found without the rest
// of a description.
TEST(DeviceDescription, NamesAndIcons) {
    // Names stay whole up to 256 units; a longer one is cut at 256, never between the halves of a
    // surrogate pair (U+1F4FA is two units).
    const auto name = [](const std::string& text) {
        return parseDeviceDescription("<friendlyName>" + text + "</friendlyName>").friendlyName;
    };
    EXPECT_EQ(name("Rygel on a machine with a long name (living room, first floor)"),
              u"Rygel on a machine with a long name (living room, first floor)");
    EXPECT_EQ(name(std::string(256, 'n')), std::u16string(256, u'n'));
    EXPECT_EQ(name(std::string(257, 'n')), std::u16string(256, u'n'));
    // 254 letters and the pair's two units make exactly 256, so the character stays. After 255
    // letters the limit would fall between its halves, so the whole character goes and 255 units
    // are left.
    EXPECT_EQ(name(std::string(254, 'n') + "\xF0\x9F\x93\xBA"), std::u16string(254, u'n') + u"\U0001F4FA");
    EXPECT_EQ(name(std::string(255, 'n') + "\xF0\x9F\x93\xBA"), std::u16string(255, u'n'));
    // A hostile name of any length gives at most 256 units.
    EXPECT_EQ(name(std::string(60000, 'n')).size(), 256u);
    EXPECT_EQ(parseDeviceDescription("<friendlyName></friendlyName>").friendlyName, u"");
    // Without its end tag the name is not taken, not even the part that is there.
    EXPECT_EQ(parseDeviceDescription("<friendlyName>TV").friendlyName, u"");
    // The icon's url is the first one inside the first <icon>, not an earlier <url> elsewhere.
    EXPECT_EQ(parseDeviceDescription("<x><url>/not</url></x><icon><url>icon.png</url></icon>").iconPath,
              "/icon.png");
    EXPECT_EQ(parseDeviceDescription("<icon><url></url></icon>").iconPath, "");
    // An empty <icon> must not make the search run on to a <url> that follows it.
    EXPECT_EQ(parseDeviceDescription("<icon></icon><url>/outside.png</url>").iconPath, "");
    // An icon's path has a lower limit than a control path: these 601 characters are refused,
    // although a control path may have 2048.
    EXPECT_EQ(parseDeviceDescription("<icon><url>/" + std::string(600, 'i') + "</url></icon>").iconPath, "");
    // The first <icon> with a usable <url> counts.
    EXPECT_EQ(parseDeviceDescription("<iconList><icon><width>8</width></icon><icon><url></url></icon>"
                                     "<icon><url>/" +
                                     std::string(600, 'i') +
                                     "</url></icon>"
                                     "<icon><url>/third.png</url></icon></iconList>")
                  .iconPath,
              "/third.png");
}

// Relative URLs are resolved beside the description's path (or its URLBase's), as a browser would.
TEST(DeviceDescription, RelativeUrlsTable) {
    // For "../ctl" beside /a/b/desc.xml, the base first loses its file name and becomes /a/b/,
    // then ".." takes away b, which leaves /a/ctl. Going up further than the root stays at the
    // root. Dot segments are resolved only in the path: in "ctl?x=/a/../b" the query is kept as
    // written, while the base's own query is dropped. A final "." leaves a slash at the end, and
    // an empty base counts as the root.
    const struct {
        const char* url;
        const char* base;
        const char* path;
    } cases[] = {
        {"ctl", "/description.xml", "/ctl"},
        {"ctl", "/uuid-1e5b/description.xml", "/uuid-1e5b/ctl"},
        {"ctl?x=/a/../b", "/dev/desc.xml?v=1", "/dev/ctl?x=/a/../b"},
        {"../ctl", "/a/b/desc.xml", "/a/ctl"},
        {"../../../ctl", "/a/desc.xml", "/ctl"},
        {"./ctl/.", "/a/desc.xml", "/a/ctl/"},
        {"/abs/./x/../y", "/a/desc.xml", "/abs/y"},
        {"//10.0.0.7:80/other/ctl", "/a/desc.xml", "/other/ctl"},
        {"http://10.0.0.7:49152/ctl/avt", "/a/desc.xml", "/ctl/avt"},
        {"ctl", "", "/ctl"},
        // Where libcurl's URL API reads otherwise than the plain path rules, as kept: a fragment is never
        // requested, non-ASCII bytes of a relative URL are percent-encoded, an absolute URL it does not take
        // (a port past 65535) gives no path.
        {"ctl#part", "/a/desc.xml", "/a/ctl"},
        {"\xE4\xB8\xAD/ctl", "/a/desc.xml", "/a/%e4%b8%ad/ctl"},
        {"http://10.0.0.7:70000/ctl", "/a/desc.xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The last argument is the longest path accepted, the same 2048 that the control path
        // table tests.
        EXPECT_EQ(requestPathOf(c.url, c.base, 2048), c.path);
    }
}

// What is not well-formed XML, too deep or too long gives no field at all: a half-read description is never
// taken for a whole one.
TEST(DeviceDescription, UnreadableDescriptionsGiveNothing) {
    const std::string service = withService(
        "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/c</controlURL>");
    // Adds depth - 5 elements around the service, so nested(64) puts 59 of them outside its own 5.
    // The depth must be at least 5 to be reached exactly.
    auto nested = [&](int depth) {  // service's own nesting is 5 elements
        std::string open, close;
        for (int i = 0; i < depth - 5; ++i) open += "<a>", close = "</a>" + close;
        return open + service + close;
    };
    // Blanks after the last element change nothing in the content, so only the length can decide
    // the result. The size asked for must not be below the service's own, or the unsigned
    // subtraction wraps round.
    auto padded = [&](std::size_t size) { return service + std::string(size - service.size(), ' '); };
    // The limits are tested on both sides: 64 levels and 65536 bytes are read, 65 levels and 65537
    // bytes are not. In the broken documents the service itself is complete and comes before the
    // fault or inside the open element, so a parser that kept what it had read so far would return
    // /c. With the DOCTYPE, the entity must stay as the text "&e;" and not become "/evil".
    const struct {
        const char* what;
        std::string xml;
        const char* path;
    } cases[] = {
        {"as it stands", service, "/c"},
        {"64 elements deep", nested(64), "/c"},
        {"65 elements deep", nested(65), ""},
        {"64 KiB", padded(64 * 1024), "/c"},
        {"one byte more", padded(64 * 1024 + 1), ""},
        {"an element left open at the end", "<x>" + service, ""},
        {"end tags that do not match", service + "<a></b>", ""},
        {"an element without a local name", service + "<a:/>", ""},
        {"a DOCTYPE is passed over, its entity not expanded",
         "<!DOCTYPE root [<!ENTITY e \"/evil\">]>" +
             withService("<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                         "<controlURL>/c&e;</controlURL>"),
         "/c&e;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceDescription d = parseDeviceDescription(c.xml);
        EXPECT_EQ(d.controlPath, c.path);
        // The name must come and go with the path. Every document here contains the name TV, so an
        // empty name shows that the whole description was dropped and not only its service.
        EXPECT_EQ(d.friendlyName.empty(), std::string(c.path).empty());
    }
}

TEST(DeviceDescription, ServiceAfterTheFirst5000Bytes) {
    // The blanks put the service more than 20000 bytes into the text, so the search must cover all
    // of it and not just a first part. withService brings its own <root>, which here sits inside
    // another <device>; the service is found at that depth too.
    const std::string xml = "<root><device><friendlyName>Big</friendlyName>" + std::string(20000, ' ') +
                            withService(
                                "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                                "<controlURL>/late</controlURL>") +
                            "</device></root>";
    EXPECT_EQ(parseDeviceDescription(xml).controlPath, "/late");
}

}  // namespace
}  // namespace mivuno::discovery
