// The transport strip driven through the cast library's playback port, after a push the user makes (device
// selected, address typed, Push pressed), against a loopback renderer that answers each action as it is
// asked: one that plays (the status, the advancing time and the volume shown, a pause that reaches it), one
// that says PLAYING at 0:00:00 for ever (of 0:00:00, or of a duration left from the previous media), and one
// that takes the push and then answers nothing.
#include "window_fixture.h"

#include "renderer_replies.h"
#include "scripted_server.h"

#include <QSlider>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace mivuno::app::test {
namespace {

using namespace std::chrono_literals;
using namespace upnp::testing;  // the replies: actionReply, positionReply, transportReply, actionOf
using testkit::Script;
using testkit::ScriptedServer;

constexpr const char* kRcUrn = "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr auto kConfirmLimit = 1500ms;

// A renderer's playback, answered action by action on the server's thread: SetAVTransportURI sets the
// TrackURI it names, Play makes it PLAYING, Pause PAUSED_PLAYBACK, Stop STOPPED; while it plays each
// GetPositionInfo is a second further on (when it advances at all). Volume 40, not muted.
class Renderer {
  public:
    Renderer(bool advances, std::string duration) : advances_(advances), duration_(std::move(duration)) {}

    // Every connection follows it, up to this many requests each.
    Script script() {
        Script script;
        for (int i = 0; i < 400; ++i)
            script.respond([this](const std::string& request) { return reply(request); });
        return script;
    }

  private:
    std::string reply(const std::string& request) {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string action = actionOf(request);
        if (action == "GetTransportInfo") return transportReply(state_);
        if (action == "GetPositionInfo") {
            if (advances_ && state_ == "PLAYING") ++seconds_;
            char relTime[16];
            std::snprintf(relTime, sizeof relTime, "0:00:%02d", seconds_ % 60);
            return positionReply(relTime, duration_, uri_);
        }
        if (action == "SetAVTransportURI") {
            // The test's address needs no escaping, so the element's text is the address.
            const std::size_t at = request.find("<CurrentURI>");
            const std::size_t end = request.find("</CurrentURI>");
            if (at != std::string::npos && end != std::string::npos && end > at)
                uri_ = request.substr(at + 12, end - at - 12);
        }
        if (action == "GetVolume") return actionReply(action, {{"CurrentVolume", "40"}}, kRcUrn);
        if (action == "GetMute") return actionReply(action, {{"CurrentMute", "0"}}, kRcUrn);
        if (action == "Play") state_ = "PLAYING";
        if (action == "Pause") state_ = "PAUSED_PLAYBACK";
        if (action == "Stop") state_ = "STOPPED";
        return actionReply(action);
    }

    const bool advances_;
    const std::string duration_;
    std::mutex lock_;
    std::string state_ = "STOPPED";
    std::string uri_;
    int seconds_ = 0;
};

class StripOnRenderer : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override {
        options.devicePorts = nullptr;  // the cast library pushes, and its playback port drives the strip
        options.strip.pollInterval = 200ms;
        options.strip.confirmLimit = kConfirmLimit;
    }
    // As the user does it: the renderer's entry selected, an address typed, Push pressed.
    void pushTo(const ScriptedServer& renderer) {
        addDevice({discovery::kUpnpRenderer, "127.0.0.1", renderer.hostPort(), u"Loop", nullptr,
                   renderer.port(), "/upnp/control/rendertransport1", "/upnp/control/rendercontrol1"});
        selectEntry(0);
        control(ids::addressEdit).setText("http://10.0.0.2:8080/clip.mp4");
        ASSERT_TRUE(push());
        EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
    }
    std::string text(int id) { return control(id).text(1000); }
    bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        return ui::test::turnEventsUntil(done, ms);
    }
    bool waitText(int id, const std::string& utf8, int ms = 5000) {
        const bool seen = waitFor([&] { return text(id) == ansi(utf8); }, ms);
        EXPECT_EQ(text(id), ansi(utf8)) << "control " << id;
        return seen;
    }
    // The seconds of "0:00:SS / 0:00:30" in the progress text; -1 for any other text.
    int shownSeconds() {
        // Compared by hand: std::regex draws a false "may be used uninitialized" from GCC 12 at -O1.
        const std::string shown = text(ids::progressText);
        constexpr std::string_view kHead = "0:00:", kTail = " / 0:00:30";
        if (shown.size() != kHead.size() + 2 + kTail.size() || shown.compare(0, kHead.size(), kHead) != 0 ||
            shown.compare(kHead.size() + 2, std::string::npos, kTail) != 0)
            return -1;
        const char tens = shown[kHead.size()], ones = shown[kHead.size() + 1];
        if (tens < '0' || tens > '5' || ones < '0' || ones > '9') return -1;
        return (tens - '0') * 10 + (ones - '0');
    }
    static int count(ScriptedServer& renderer, const std::string& action) {
        int n = 0;
        for (const auto& r : renderer.received()) n += actionOf(r.bytes) == action;
        return n;
    }
};

TEST_F(StripOnRenderer, APlayingRendererFillsTheStripAndThePauseReachesIt) {
    Renderer playback(true, "0:00:30");
    ScriptedServer renderer({playback.script()});
    pushTo(renderer);
    ASSERT_TRUE(waitText(ids::playbackStatusText, "正在播放"));
    // The time shown advances poll by poll.
    int first = -1;
    ASSERT_TRUE(waitFor([&] { return (first = shownSeconds()) >= 1; })) << text(ids::progressText);
    ASSERT_TRUE(waitFor([&] { return shownSeconds() > first; })) << text(ids::progressText);
    EXPECT_EQ(qobject_cast<QSlider*>(widget(ids::volumeSlider))->value(), 40);
    EXPECT_TRUE(control(ids::volumeSlider).isEnabled());
    EXPECT_EQ(text(ids::playPauseButton), ansi("暂停"));

    EXPECT_EQ(count(renderer, "Pause"), 0);
    main().window().find<ui::ToggleButton>(ids::playPauseButton).click();
    ASSERT_TRUE(waitFor([&] { return count(renderer, "Pause") == 1; }));
    // The renderer now says PAUSED_PLAYBACK, and the next poll shows it.
    ASSERT_TRUE(waitText(ids::playbackStatusText, "已暂停"));
    EXPECT_EQ(text(ids::playPauseButton), ansi("播放"));
    renderer.stop();
    for (const auto& r : renderer.received()) {
        if (actionOf(r.bytes) == "Pause") {
            EXPECT_EQ(r.bytes.rfind("POST /upnp/control/rendertransport1 HTTP/1.1\r\n", 0), 0u) << r.bytes;
        }
    }
}

// The traps of a renderer that cannot fetch the address: PLAYING, but nothing moves, with no duration or
// with the previous media's: never "正在播放".
TEST_F(StripOnRenderer, PlayingWithoutMovingIsNotConfirmedWhenTheTimeRunsOut) {
    for (const char* duration : {"0:00:00", "0:00:05"}) {
        SCOPED_TRACE(duration);
        window_->devices()->reset();
        Renderer playback(false, duration);
        ScriptedServer renderer({playback.script(), playback.script()});
        const auto start = std::chrono::steady_clock::now();
        pushTo(renderer);
        EXPECT_NE(text(ids::playbackStatusText), ansi("正在播放"));
        ASSERT_TRUE(waitText(ids::playbackStatusText, "未能确认播放", 8000));
        EXPECT_GE(std::chrono::steady_clock::now() - start, kConfirmLimit);
        EXPECT_GE(count(renderer, "GetTransportInfo"), 2);  // polled all along the confirmation
        // The strip's own polls see PLAYING too, and do not turn it into "正在播放".
        const int polled = count(renderer, "GetTransportInfo");
        ASSERT_TRUE(waitFor([&] {
            EXPECT_NE(text(ids::playbackStatusText), ansi("正在播放"));
            return count(renderer, "GetTransportInfo") >= polled + 3;
        }));
        EXPECT_EQ(text(ids::playbackStatusText), ansi("未能确认播放"));
        EXPECT_TRUE(control(ids::playPauseButton).isEnabled());
    }
}

TEST_F(StripOnRenderer, ARendererThatAnswersNothingAfterThePushDisablesTheStrip) {
    const struct {
        const char* what;
        Script after;  // every connection after the push's
    } cases[] = {
        {"takes the connection, never answers", Script().silent()},
        {"closes without a reply", Script().readRequest().close()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window_->devices()->reset();
        Renderer playback(true, "0:00:30");
        ScriptedServer renderer({playback.script(), c.after}, {.patienceMs = 5000});
        pushTo(renderer);
        ASSERT_EQ(count(renderer, "Play"), 1);  // the push itself went through
        ASSERT_TRUE(waitText(ids::playbackStatusText, "设备无响应", 10000));
        for (int id : {ids::playPauseButton, ids::stopButton, ids::seekSlider, ids::progressText,
                       ids::volumeSlider, ids::muteButton})
            EXPECT_FALSE(control(id).isEnabled()) << "control " << id;
    }
}

}  // namespace
}  // namespace mivuno::app::test
