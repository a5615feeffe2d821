#include "discovery/device_description.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace mivuno::discovery {
namespace {

using testing::fixture;

TEST(DeviceDescription, RequestsAreTheFixedTemplates) {
    EXPECT_EQ(buildDescriptionRequest("/description.xml", "10.0.0.7:49152"),
              "GET /description.xml HTTP/1.1\r\nHost: 10.0.0.7:49152\r\nContent-Type: text/xml; "
              "charset=\"utf-8\"\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(buildIconRequest("/icon.png", "10.0.0.7:49152"),
              "GET /icon.png HTTP/1.1\r\nHost: 10.0.0.7:49152\r\nContent-Length: 0\r\n\r\n");
}

TEST(DeviceDescription, ReadsARealRenderersDescription) {
    const DeviceDescription d = parseDeviceDescription(fixture("gmediarender_description.xml"));
    EXPECT_EQ(d.controlPath, "/upnp/control/rendertransport1");
    EXPECT_EQ(d.friendlyName, u"Mivuno Test Renderer");  // whole
    EXPECT_EQ(d.iconPath, "/upnp/grender-64x64.png");
}

TEST(DeviceDescription, AnyAVTransportVersionAndAbsoluteIconUrl) {
    const DeviceDescription d = parseDeviceDescription(fixture("avtransport2_description.xml"));
    EXPECT_EQ(d.controlPath, "/AVTransport/control");                  // relative: a "/" is put in front
    EXPECT_EQ(d.friendlyName, u"Living Room &amp; Kitchen Speakers");  // entities stay as written
    EXPECT_EQ(d.iconPath, "/icons/renderer-120x120.png");
}

std::string withService(const std::string& service) {
    return "<root><device><friendlyName>TV</friendlyName><serviceList><service><serviceType>"
           "urn:schemas-upnp-org:service:ConnectionManager:1</serviceType><controlURL>/cm</controlURL></"
           "service>"
           "<service>" +
           service + "</service></serviceList></device></root>";
}

TEST(DeviceDescription, ControlPathTable) {
    const std::string type = "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>";
    const struct {
        const char* what;
        std::string xml;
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
        {"2048 characters fit",
         withService(type + "<controlURL>/" + std::string(2047, 'c') + "</controlURL>"), nullptr},
        {"2049 characters do not",
         withService(type + "<controlURL>/" + std::string(2048, 'c') + "</controlURL>"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.path ? c.path : "/" + std::string(2047, 'c');
        EXPECT_EQ(parseDeviceDescription(c.xml).controlPath, expected);
    }
}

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
    EXPECT_EQ(name(std::string(254, 'n') + "\xF0\x9F\x93\xBA"), std::u16string(254, u'n') + u"\U0001F4FA");
    EXPECT_EQ(name(std::string(255, 'n') + "\xF0\x9F\x93\xBA"), std::u16string(255, u'n'));
    // A hostile name of any length gives at most 256 units.
    EXPECT_EQ(name(std::string(60000, 'n')).size(), 256u);
    EXPECT_EQ(parseDeviceDescription("<friendlyName></friendlyName>").friendlyName, u"");
    EXPECT_EQ(parseDeviceDescription("<friendlyName>TV").friendlyName, u"");
    // The icon's url is the first one inside the first <icon>, not an earlier <url> elsewhere.
    EXPECT_EQ(parseDeviceDescription("<x><url>/not</url></x><icon><url>icon.png</url></icon>").iconPath,
              "/icon.png");
    EXPECT_EQ(parseDeviceDescription("<icon><url></url></icon>").iconPath, "");
    EXPECT_EQ(parseDeviceDescription("<icon></icon><url>/outside.png</url>").iconPath, "");
    EXPECT_EQ(parseDeviceDescription("<icon><url>/" + std::string(600, 'i') + "</url></icon>").iconPath, "");
}

TEST(DeviceDescription, ServiceAfterTheFirst5000Bytes) {
    const std::string xml = "<root><device><friendlyName>Big</friendlyName>" + std::string(20000, ' ') +
                            withService(
                                "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                                "<controlURL>/late</controlURL>") +
                            "</device></root>";
    EXPECT_EQ(parseDeviceDescription(xml).controlPath, "/late");
}

}  // namespace
}  // namespace mivuno::discovery
