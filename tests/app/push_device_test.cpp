// The window's push through the real cast code to a renderer on 127.0.0.1 that records what it gets, up to
// the message box: a renderer that answers, one that closes instead of answering, and one that is not there.
// The window keeps answering while the push runs.
#include "window_fixture.h"

#include "fake_peers.h"

namespace mivuno::app::test {
namespace {

using upnp::testing::FakeRenderer;
using upnp::testing::RendererBehaviour;

class PushToDevice : public WindowTest {
  protected:
    // The cast library itself, not the recorder.
    void configure(MainWindowOptions& options) override { options.devicePorts = nullptr; }

    void addRenderer(std::uint16_t port) {
        addDevice({discovery::kUpnpRenderer, "127.0.0.1", "127.0.0.1:" + std::to_string(port), u"Loop",
                   nullptr, port, "/upnp/control/rendertransport1"});
        selectEntry(0);
        control(ids::addressEdit).setText("http://10.0.0.2:8080/live/a.m3u8?x=1&y=2");
    }
};

TEST_F(PushToDevice, AnAnsweringRendererGetsStopTheAddressAndPlayAndNoBoxShows) {
    FakeRenderer renderer({});
    addRenderer(renderer.port());
    ASSERT_TRUE(push());
    renderer.stop();
    const auto requests = renderer.received();
    // The push's three requests; any after them are the transport strip's confirmation polls.
    ASSERT_GE(requests.size(), 3u);
    for (std::size_t i = 3; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].bytes.find("#GetTransportInfo\"") != std::string::npos ||
                    requests[i].bytes.find("#GetPositionInfo\"") != std::string::npos)
            << requests[i].bytes;
    EXPECT_EQ(requests[0].bytes.substr(0, 46), "POST /upnp/control/rendertransport1 HTTP/1.1\r\n");
    EXPECT_NE(requests[0].bytes.find("SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Stop\""),
              std::string::npos);
    EXPECT_NE(requests[1].bytes.find(
                  "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#SetAVTransportURI\""),
              std::string::npos);
    // The address as the edit holds it, with its ampersands escaped for the XML body.
    EXPECT_NE(requests[1].bytes.find("<CurrentURI>http://10.0.0.2:8080/live/a.m3u8?x=1&amp;y=2</CurrentURI>"),
              std::string::npos)
        << requests[1].bytes;
    EXPECT_NE(requests[2].bytes.find("SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Play\""),
              std::string::npos);
    EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
    EXPECT_TRUE(control(ids::pushButton).isEnabled());
}

TEST_F(PushToDevice, FailuresEndInABoxAndThePushButtonComesBack) {
    const struct {
        const char* what;
        RendererBehaviour behaviour;
        bool listening;
        std::string text;
        std::string caption;
    } cases[] = {
        // Closes the connection instead of answering Stop: the library's box, "0000" under "失败".
        {"closes", {.answerStop = false}, true, "0000", "\xCA\xA7\xB0\xDC"},
        // Nothing listens: "无法连接投屏设备" under "ERROR".
        {"absent", {}, false, "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xCD\xB6\xC6\xC1\xC9\xE8\xB1\xB8", "ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        window_->devices()->reset();
        std::uint16_t port = 0;
        {
            FakeRenderer renderer(c.behaviour);
            port = renderer.port();
            if (c.listening) {
                addRenderer(port);
                ASSERT_TRUE(push());
                EXPECT_EQ(renderer.received().size(), 1u);
            }
        }
        if (!c.listening) {
            addRenderer(port);  // the renderer has gone: its port refuses
            ASSERT_TRUE(push());
        }
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        EXPECT_EQ(boxes_[0].caption, c.caption);
        EXPECT_TRUE(boxes_[0].hasOwner);
        EXPECT_TRUE(control(ids::pushButton).isEnabled());
    }
}

// A renderer that takes the connection and never answers holds the push for its time-outs; meanwhile the
// window keeps handling events, the Push button is disabled, and a second Push command starts nothing.
TEST_F(PushToDevice, ASilentRendererDoesNotHoldTheWindowAndASecondPushIsIgnored) {
    FakeRenderer renderer({.answer = false});
    addRenderer(renderer.port());
    click(ids::pushButton);
    ASSERT_TRUE(main().pushRunning());
    EXPECT_FALSE(control(ids::pushButton).isEnabled());
    // The window answers at once: a tab switch is carried out while the push waits for the renderer.
    selectTab(1);
    EXPECT_TRUE(control(ids::addressList).isVisible());
    selectTab(0);
    EXPECT_EQ(main().command(ids::pushButton), MainWindow::CommandResult::handled);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !main().pushRunning(); }, 15000));
    EXPECT_EQ(renderer.connections(), 1);
    // The Stop reply never came; the fake gives up after 3 s and closes, before the push's own 5 s: "0000"
    // under "失败".
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "0000");
    EXPECT_EQ(boxes_[0].caption, "\xCA\xA7\xB0\xDC");
    EXPECT_TRUE(control(ids::pushButton).isEnabled());
}

}  // namespace
}  // namespace mivuno::app::test
