// The window's device entries: the duplicate test of discovery over the device list takes only an entry whose
// text is exactly the device's host:port, and a local file goes to a device at our address on its side.
#include "window_fixture.h"

#include "discovery/add_device.h"
#include "platform/net.h"
#include "server/media_server.h"

namespace mivuno::app::test {
namespace {

using DeviceEntries = WindowTest;

TEST_F(DeviceEntries, OnlyAnEntryOfExactlyTheHostPortCountsAsListed) {
    discovery::DeviceList& list = *main().devices();
    const struct {
        const char* listed;
        bool attached;  // the entry has its record (a discovery thread attaches it right after the add)
        const char* found;
        bool added;
    } cases[] = {
        {"10.0.0.1:40000", true, "10.0.0.1:4000", true},  {"10.0.0.1:4000", true, "10.0.0.1:40000", true},
        {"10.0.0.1:4000", true, "10.0.0.1:400", true},    {"10.0.0.1:4000", true, "10.0.0.1:4000", false},
        {"10.0.0.1:4000", false, "10.0.0.1:4000", false}, {"10.0.0.12:80", true, "10.0.0.1:80", true},
    };
    for (const auto& c : cases) {
        list.reset();
        addDevice({discovery::kUpnpRenderer, "", c.listed, u"", nullptr}, c.attached);
        const auto record = discovery::addUpnpRenderer(list, c.found, "/d.xml");
        EXPECT_EQ(record != nullptr, c.added) << c.listed << " then " << c.found;
        EXPECT_EQ(list.count(), c.added ? 2 : 1) << c.listed << " then " << c.found;
        EXPECT_EQ(list.findExact(c.found), c.added ? 1 : 0) << c.listed << " then " << c.found;
    }
}

// The fixture's local addresses are 192.168.1.5 and 10.0.0.7: by the /24 rule a device on 127.0.0.1 would
// get 192.168.1.5, which it may not reach.
TEST_F(DeviceEntries, ALocalFileGoesToADeviceAtOurAddressOnTheInterfaceItWasFoundOn) {
    auto record =
        addDevice({discovery::kUpnpRenderer, "127.0.0.1", "127.0.0.1:49152", u"TV", nullptr, 49152, "/ctl"});
    record->update(
        [](discovery::CastDeviceFields& f) { ASSERT_TRUE(discovery::copyField(f.localIp, "127.0.0.1")); });
    addDevice({discovery::kUpnpRenderer, "10.0.0.9", "10.0.0.9:80", u"Other", nullptr, 80, "/ctl"});
    selectEntry(1);
    EXPECT_EQ(control(ids::addressLabel).text(100), "10.0.0.7");
    selectEntry(0);
    EXPECT_EQ(control(ids::addressLabel).text(100), "127.0.0.1");

    answerOpenDialogs(std::vector<std::string>{writeFile("clip.mp4", "clip bytes").string()});
    click(ids::localButton);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    const std::uint16_t port = server::mediaServerPort(main().mediaServer());
    ASSERT_NE(port, 0);
    EXPECT_EQ(cast_->calls[0].address, "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4");
    EXPECT_EQ(main().currentServerAddress(), "127.0.0.1");
    // The device can fetch it there.
    platform::Socket client = platform::tcpSocket();
    ASSERT_TRUE(platform::connectTo(client, "127.0.0.1", port, 2000));
    ASSERT_TRUE(platform::sendAll(client, "GET /clip.mp4 HTTP/1.0\r\n\r\n").ok());
    platform::setReceiveTimeout(client, 2000);
    std::string reply;
    char buffer[4096];
    for (int i = 0; i < 20; ++i) {  // bounded: the server closes after an HTTP/1.0 answer
        const platform::IoResult got = platform::receiveSome(client, buffer, sizeof buffer);
        if (!got.ok() || got.bytes == 0) break;
        reply.append(buffer, got.bytes);
    }
    EXPECT_EQ(reply.substr(0, 5), "HTTP/");
    EXPECT_EQ(reply.substr(9, 3), "200");
    EXPECT_EQ(reply.substr(reply.size() - 10), "clip bytes");
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace mivuno::app::test
