// The transport strip on the real window offscreen, bound to the playback session over a scripted device
// port: its layout, the push's confirmation, the polls that fill it, the user's commands (seek only when the
// handle is let go), a device that stops answering, a Fling push that leaves it disabled, and the way a
// push chooses (the address, the bridge's relay or transcode, the bridge after a refusal) as the strip says
// it, and a television that asks its user to allow this device.
#include "scripted_port.h"
#include "window_fixture.h"

#include "environment.h"
#include "ui/slider.h"
#include "ui/text_prompt.h"
#include "ui/toggle_button.h"

#include <QSlider>

#include <functional>
#include <thread>

namespace mivuno::app::test {
namespace {

using session::test::ScriptedPort;

class Strip : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override {
        options.strip.pollInterval = std::chrono::milliseconds(20);
        options.strip.confirmLimit = std::chrono::milliseconds(500);
        options.strip.fetchLimit = std::chrono::milliseconds(300);
        cast_->renderer = [this](const discovery::CastDeviceFields& device, platform::StopSignal*) {
            std::lock_guard<std::mutex> hold(madeLock_);
            madeFor_.emplace_back(discovery::fieldText(device.hostPort));
            return port_;
        };
    }
    void addRenderer() {
        addDevice({discovery::kUpnpRenderer, "127.0.0.1", "127.0.0.1:49152", u"TV", nullptr, 49152,
                   "/upnp/control/rendertransport1"});
        selectEntry(0);
    }
    std::string text(int id) { return control(id).text(1000); }
    bool waitText(int id, const std::string& utf8, int ms = 3000) {
        const bool seen = ui::test::turnEventsUntil([&] { return text(id) == ansi(utf8); }, ms);
        EXPECT_EQ(text(id), ansi(utf8)) << "control " << id;
        return seen;
    }
    bool waitFor(const std::function<bool()>& done) { return ui::test::turnEventsUntil(done, 3000); }
    // Every strip control but the status text.
    std::vector<int> controlsIds() {
        return {ids::playPauseButton, ids::stopButton,   ids::seekSlider,
                ids::progressText,    ids::volumeSlider, ids::muteButton};
    }
    void expectEnabled(bool enabled) {
        for (int id : controlsIds()) EXPECT_EQ(control(id).isEnabled(), enabled) << "control " << id;
    }
    QSlider* slider(int id) { return qobject_cast<QSlider*>(widget(id)); }
    std::vector<std::string> madeFor() {
        std::lock_guard<std::mutex> hold(madeLock_);
        return madeFor_;
    }
    // Pushes to the renderer and waits for the confirmation's outcome and a first poll.
    void pushAndPlay() {
        addRenderer();
        ASSERT_TRUE(push());
        ASSERT_TRUE(waitText(ids::playbackStatusText, "正在播放"));
        ASSERT_TRUE(waitFor([&] { return port_->polls() >= 1; }));
    }

    bool calledOnGuiThread() const { return port_->calledOn(std::this_thread::get_id()); }

    std::shared_ptr<ScriptedPort> port_ = std::make_shared<ScriptedPort>();
    std::mutex madeLock_;
    std::vector<std::string> madeFor_;
};

TEST_F(Strip, LiesBelowTheTabsDisabledUntilAPush) {
    QWidget* top = main().window().widget();
    EXPECT_EQ(top->size(), QSize(470, 420));
    struct Expected {
        int id;
        const char* text;
        QRect where;
    };
    const Expected expected[] = {
        {120, "播放", {20, 330, 60, 26}},    {121, "停止", {90, 330, 60, 26}},
        {122, nullptr, {160, 333, 170, 20}}, {123, "-:--:-- / -:--:--", {340, 334, 120, 20}},
        {124, nullptr, {90, 369, 110, 20}},  {125, "静音", {20, 366, 60, 26}},
        {126, "", {220, 370, 240, 40}},
    };
    const QRect tabs = widget(ids::sourceTabs)->geometry();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        QWidget* w = widget(e.id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->parentWidget(), top);
        EXPECT_EQ(w->geometry(), e.where);
        EXPECT_TRUE(top->rect().contains(e.where));
        EXPECT_FALSE(tabs.intersects(e.where));
        if (e.text) {
            EXPECT_EQ(text(e.id), ansi(e.text));
        }
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(slider(ids::volumeSlider)->maximum(), 100);
    expectEnabled(false);
    EXPECT_TRUE(control(ids::playbackStatusText).isEnabled());
    // Nothing to drive: the commands do nothing and nothing polls.
    main().window().find<ui::Button>(ids::stopButton).click();
    EXPECT_TRUE(port_->calls().empty());
}

TEST_F(Strip, PushConfirmsThenPollsShowTheAdvancingPosition) {
    addRenderer();
    ASSERT_TRUE(push());
    ASSERT_TRUE(waitText(ids::playbackStatusText, "正在播放"));
    ASSERT_TRUE(waitText(ids::progressText, "0:00:03 / 0:00:30"));
    expectEnabled(true);
    EXPECT_TRUE(main().window().find<ui::ToggleButton>(ids::playPauseButton).isChecked());
    EXPECT_EQ(text(ids::playPauseButton), ansi("暂停"));
    EXPECT_EQ(slider(ids::seekSlider)->maximum(), 30);
    EXPECT_EQ(slider(ids::seekSlider)->value(), 3);
    EXPECT_EQ(slider(ids::volumeSlider)->value(), 40);
    EXPECT_FALSE(main().window().find<ui::ToggleButton>(ids::muteButton).isChecked());
    EXPECT_TRUE(boxes_.empty());  // no box for a push that plays
    EXPECT_EQ(madeFor(), std::vector<std::string>{"127.0.0.1:49152"});
    const std::vector<std::string> calls = port_->calls(true);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "push");
    EXPECT_FALSE(calledOnGuiThread());
}

TEST_F(Strip, StatusShowsEachOutcomeOfTheConfirmation) {
    struct Case {
        std::function<void(ScriptedPort&)> shape;
        const char* status;
        bool enabled;
    };
    const Case cases[] = {
        {[](ScriptedPort& p) { p.model.state = cast::TransportState::stopped; }, "设备未能播放", true},
        {[](ScriptedPort& p) { p.model.uri = "http://10.0.0.2/previous.mp4"; },
         "设备未能播放：设备没有接受这个地址", true},
        // The trap: PLAYING with a duration, a position that never moves.
        {[](ScriptedPort& p) { p.model.advances = false; }, "未能确认播放", true},
        {[](ScriptedPort& p) { p.answersBeforeSilence = 0; }, "设备无响应", false},
    };
    addRenderer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        port_ = std::make_shared<ScriptedPort>();
        c.shape(*port_);
        ASSERT_TRUE(push());
        ASSERT_TRUE(waitText(ids::playbackStatusText, c.status));
        if (c.enabled) {
            ASSERT_TRUE(waitFor([&] { return port_->polls() >= 2; }));
        }
        expectEnabled(c.enabled);
        EXPECT_EQ(text(ids::playbackStatusText), ansi(c.status));  // the device stays as the outcome said
        EXPECT_NE(text(ids::playbackStatusText), ansi("正在播放"));
        if (!c.enabled) {
            EXPECT_TRUE(port_->commands().empty());
        }
    }
    EXPECT_TRUE(boxes_.empty());
}

// A local file the device takes Play for and never fetches: the strip names it, and the window asks for a
// fixed port that serves the next push.
TEST_F(Strip, ALocalFileNeverFetchedIsNamedAndAFixedPortServesTheNext) {
    port_->model.advances = false;
    std::vector<ui::TextPromptRequest> prompts;
    const std::uint16_t fixed = testkit::freeLoopbackPort();
    ASSERT_NE(fixed, 0);
    ui::setTextPromptHook([&](const ui::TextPromptRequest& request) -> std::optional<std::string> {
        prompts.push_back(request);
        return " " + std::to_string(fixed) + " ";
    });
    addRenderer();
    drop({writeFile("clip.mp4", "the clip").string()});
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    const std::uint16_t first = server::mediaServerPort(main().mediaServer());
    ASSERT_TRUE(waitText(ids::playbackStatusText,
                         "设备没有取走文件 " + cast_->calls[0].address + "：本机防火墙是否挡住了端口 " +
                             std::to_string(first) + "？",
                         8000));
    ASSERT_TRUE(waitFor([&] { return prompts.size() == 1; }));
    EXPECT_NE(prompts[0].label.find(ansi("设备没有取走文件")), std::string::npos);
    // Before it was named, the file was pushed once more with empty metadata.
    ASSERT_EQ(cast_->calls.size(), 2u);
    EXPECT_EQ(cast_->calls[1].address, cast_->calls[0].address);
    EXPECT_FALSE(cast_->calls[0].emptyMetadata);
    EXPECT_TRUE(cast_->calls[1].emptyMetadata);

    port_ = std::make_shared<ScriptedPort>();
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 3u);
    EXPECT_NE(cast_->calls[2].address.find(":" + std::to_string(fixed) + "/clip.mp4"), std::string::npos)
        << cast_->calls[2].address;
    ui::setTextPromptHook({});
}

TEST_F(Strip, PauseAndPlayToggle) {
    pushAndPlay();
    auto toggle = main().window().find<ui::ToggleButton>(ids::playPauseButton);
    toggle.click();
    ASSERT_TRUE(waitText(ids::playbackStatusText, "已暂停"));
    EXPECT_EQ(text(ids::playPauseButton), ansi("播放"));
    EXPECT_FALSE(toggle.isChecked());
    toggle.click();
    ASSERT_TRUE(waitText(ids::playbackStatusText, "正在播放"));
    EXPECT_EQ(text(ids::playPauseButton), ansi("暂停"));
    main().window().find<ui::Button>(ids::stopButton).click();
    ASSERT_TRUE(waitText(ids::playbackStatusText, "已停止"));
    EXPECT_EQ(port_->commands(), (std::vector<std::string>{"pause", "play", "stop"}));
    EXPECT_FALSE(calledOnGuiThread());
}

TEST_F(Strip, SeekGoesOutWhenTheHandleIsLetGoNotDuringTheDrag) {
    pushAndPlay();
    ASSERT_TRUE(waitText(ids::progressText, "0:00:03 / 0:00:30"));
    QSlider* seek = slider(ids::seekSlider);
    // As a drag with the mouse does it: the handle is held, moved, let go.
    seek->setSliderDown(true);
    seek->setSliderPosition(12);
    seek->setSliderPosition(20);
    EXPECT_EQ(text(ids::progressText), ansi("0:00:20 / 0:00:30"));  // the time follows the handle
    const int pollsBefore = port_->polls();
    ASSERT_TRUE(waitFor([&] { return port_->polls() >= pollsBefore + 3; }));
    EXPECT_TRUE(port_->commands().empty());
    EXPECT_EQ(seek->sliderPosition(), 20);  // the polls leave the held handle alone
    EXPECT_EQ(text(ids::progressText), ansi("0:00:20 / 0:00:30"));
    seek->setSliderDown(false);
    ASSERT_TRUE(waitFor([&] { return !port_->commands().empty(); }));
    ASSERT_TRUE(waitText(ids::progressText, "0:00:20 / 0:00:30"));
    EXPECT_EQ(port_->commands(), std::vector<std::string>{"seek 20"});
    EXPECT_EQ(seek->value(), 20);
}

TEST_F(Strip, VolumeAndMuteFollowTheDeviceAndTheUser) {
    port_->model.volume = 25;
    port_->model.mute = true;
    pushAndPlay();
    ASSERT_TRUE(waitFor([&] { return slider(ids::volumeSlider)->value() == 25; }));
    auto mute = main().window().find<ui::ToggleButton>(ids::muteButton);
    EXPECT_TRUE(mute.isChecked());

    QSlider* volume = slider(ids::volumeSlider);
    volume->setSliderDown(true);
    volume->setSliderPosition(70);
    volume->setSliderDown(false);
    mute.click();
    ASSERT_TRUE(waitFor([&] { return port_->commands().size() == 2; }));
    EXPECT_EQ(port_->commands(), (std::vector<std::string>{"volume 70", "mute off"}));
    ASSERT_TRUE(waitFor([&] { return !mute.isChecked() && volume->value() == 70; }));

    // A device that loses its RenderingControl answers: volume and mute are unknown, so disabled.
    port_->change([](ScriptedPort& p) {
        p.model.volume.reset();
        p.model.mute.reset();
    });
    ASSERT_TRUE(waitFor([&] { return !control(ids::volumeSlider).isEnabled(); }));
    EXPECT_FALSE(mute.isEnabled());
    EXPECT_TRUE(control(ids::playPauseButton).isEnabled());
}

TEST_F(Strip, AFaultOnACommandIsShown) {
    port_->faultOn = "pause";
    pushAndPlay();
    main().window().find<ui::ToggleButton>(ids::playPauseButton).click();
    ASSERT_TRUE(waitText(ids::playbackStatusText,
                         "操作失败：701 Transition not available（设备暂时无法执行，可能仍在加载）"));
    // The device still plays, and the next poll says so on the button.
    ASSERT_TRUE(waitFor([&] { return text(ids::playPauseButton) == ansi("暂停"); }));
    expectEnabled(true);
}

TEST_F(Strip, ADeviceThatStopsAnsweringDisablesTheStrip) {
    port_->answersBeforeSilence = 3;
    pushAndPlay();
    ASSERT_TRUE(waitText(ids::playbackStatusText, "设备无响应"));
    expectEnabled(false);
    // Two polls in a row without an answer, then no more.
    const int polls = port_->polls();
    EXPECT_EQ(polls, 5);
    ui::test::turnEventsUntil([] { return false; }, 100);
    EXPECT_EQ(port_->polls(), polls);
    main().window().find<ui::Button>(ids::stopButton).click();
    EXPECT_TRUE(port_->commands().empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Strip, AFlingPushLeavesTheStripDisabled) {
    pushAndPlay();
    addDevice({discovery::kFlingReceiver, "127.0.0.1", "127.0.0.1:8009", u"Stick", nullptr});
    selectEntry(1);
    ASSERT_TRUE(push());
    expectEnabled(false);
    EXPECT_EQ(text(ids::playbackStatusText), "");
    EXPECT_EQ(madeFor(), std::vector<std::string>{"127.0.0.1:49152"});  // no port for the receiver
    // The renderer's playback is let go: its polls stop.
    const int polls = port_->polls();
    ui::test::turnEventsUntil([] { return false; }, 100);
    EXPECT_LE(port_->polls(), polls + 1);  // at most the one in flight
    ASSERT_EQ(cast_->calls.size(), 2u);
    EXPECT_EQ(cast_->calls[1].via, CastCall::Via::fling);
}

}  // namespace
}  // namespace mivuno::app::test

namespace mivuno::app::test {
namespace {

// The window's push chooses by itself: the probe (scripted here) and the renderer's unknown Sink decide
// whether the device gets the address or the bridge's stream, and the strip says which way it plays.
// A push that fails before the renderer could take it, with the failure the push names.
class FailsPush : public ScriptedPort {
  public:
    explicit FailsPush(cast::PushFailure failure) : failure_(failure) {}
    session::PushCall push(const cast::MediaOffer&) override {
        return {{cast::CallOutcome::failed, 0, "not delivered"}, true, failure_};
    }

  private:
    cast::PushFailure failure_;
};

// Each failure the push names gets its own box and caption, and the Push button comes back.
TEST_F(Strip, EachPushFailureShowsItsOwnBox) {
    const struct {
        cast::PushFailure failure;
        std::string text;
        std::string caption;
    } cases[] = {
        {cast::PushFailure::noSocket, "Socket creation failed!", std::string(ui::kDefaultBoxTitle)},
        {cast::PushFailure::closedAtStop, "0000", "\xCA\xA7\xB0\xDC"},  // "失败"
        {cast::PushFailure::silentAtStop, "-1", "\xCA\xA7\xB0\xDC"},
        {cast::PushFailure::notDelivered, "send failed with error", "URL"},
        {cast::PushFailure::unsafeDevice, "send failed with error", "URL"},
    };
    addRenderer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        boxes_.clear();
        port_ = std::make_shared<FailsPush>(c.failure);
        ASSERT_TRUE(push());
        ASSERT_TRUE(waitFor([&] { return !boxes_.empty(); }));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        EXPECT_EQ(boxes_[0].caption, c.caption);
        EXPECT_TRUE(boxes_[0].hasOwner);
        EXPECT_TRUE(control(ids::pushButton).isEnabled());
        expectEnabled(false);
    }
}

class StripChoosing : public Strip {
  protected:
    void configure(MainWindowOptions& options) override {
        Strip::configure(options);
        options.probe = [this](const media::SourceRequest&) { return probed_; };
    }
    static media::ProbeResult probeOf(media::Container container, const char* video, bool live) {
        media::ProbeResult r;
        r.ok = true;
        r.container = container;
        r.live = live;
        r.streams = {{media::StreamKind::video, video, "Main", 41, 1280, 720, 0, 0, 0},
                     {media::StreamKind::audio, "aac", "LC", 0, 0, 0, 2, 48000, 0}};
        if (!live) r.duration = std::chrono::seconds(60);
        return r;
    }
    media::ProbeResult probed_;
};

// Refuses the first push with 716, as a TV does an address it cannot fetch; takes the next.
class RefusesFirstPush : public ScriptedPort {
  public:
    session::PushCall push(const cast::MediaOffer& offer) override {
        if (refused_++ == 0) return {{cast::CallOutcome::refused, 716, "716 Resource not found"}, true};
        return ScriptedPort::push(offer);
    }

  private:
    int refused_ = 0;
};

TEST_F(StripChoosing, TheStripSaysWhichWayItPlays) {
    struct Case {
        const char* name;
        media::ProbeResult probe;
        bool bridged;
        const char* status;
        bool refusesFirst = false;  // the direct push is refused: the bridge plays it, without an error box
    };
    const Case cases[] = {
        {"MP4 H.264 + AAC: the address", probeOf(media::Container::mp4, "h264", false), false, "正在播放"},
        {"live HLS: relayed", probeOf(media::Container::hls, "h264", true), true, "正在播放（本机转发）"},
        {"HEVC the Sink does not list: transcoded", probeOf(media::Container::mpegts, "hevc", false), true,
         "正在播放（本机转码）"},
        {"MP4 refused by the TV: relayed", probeOf(media::Container::mp4, "h264", false), true,
         "正在播放（本机转发）", true},
    };
    addRenderer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probed_ = c.probe;
        port_ = c.refusesFirst ? std::make_shared<RefusesFirstPush>() : std::make_shared<ScriptedPort>();
        control(ids::addressEdit).setText("http://10.0.0.1:8000/channel");
        const std::size_t before = cast_->calls.size();
        const std::size_t pushes = c.refusesFirst ? 2 : 1;
        ASSERT_TRUE(push());
        ASSERT_TRUE(waitFor([&] { return cast_->calls.size() == before + pushes; }));
        const std::string address = cast_->calls.back().address;
        EXPECT_EQ(address.find("/bridge/") != std::string::npos, c.bridged) << address;
        EXPECT_TRUE(waitText(ids::playbackStatusText, c.status));
    }
    EXPECT_TRUE(boxes_.empty());
}

// The strip with the confirmation's usual patience, long enough for a television to ask its user.
class StripAsking : public Strip {
  protected:
    void configure(MainWindowOptions& options) override {
        Strip::configure(options);
        options.strip.confirmLimit = std::chrono::milliseconds(5000);
        options.strip.fetchLimit = std::chrono::milliseconds(5000);
    }
};

// A television that asks its user to allow this device: the strip says so, and once the television answered
// (STOPPED) it is sent Play again and the strip says it plays, on evidence.
TEST_F(StripAsking, SaysToAllowTheDeviceOnTheTelevision) {
    port_->model.state = cast::TransportState::transitioning;
    addRenderer();
    ASSERT_TRUE(push());
    ASSERT_TRUE(waitText(ids::playbackStatusText, "请在电视上允许此设备", 5000));
    EXPECT_TRUE(port_->commands().empty());
    port_->change([](ScriptedPort& p) { p.model.state = cast::TransportState::stopped; });
    ASSERT_TRUE(waitText(ids::playbackStatusText, "正在播放"));
    EXPECT_EQ(port_->commands(), std::vector<std::string>{"play"});
}

}  // namespace
}  // namespace mivuno::app::test
