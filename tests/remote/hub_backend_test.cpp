// The remote page's backend over the core (`mivuno-cli remote`), driven with scripted devices: the devices
// it lists, the channels it gives, a push of a channel through the playback session and the state it shows,
// the page's commands as the session's, the neighbouring channel for next and previous, what it refuses, and
// its end. Also the addresses the hub listens on by default.
#include "cli/hub_addresses.h"
#include "cli/remote_backend.h"

#include "addrlist/txt_list.h"
#include "platform/text.h"
#include "scripted_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mivuno::cli {
namespace {

using namespace std::chrono_literals;
using remote::Control;
using remote::PlaybackState;
using remote::PushTarget;
using session::test::ScriptedPort;

// The id of the TV the fixture lists: the scheme for its kind, then its host and port. It has to
// match the record made in the Hub constructor, or the pushes below are refused as going to a TV
// not listed.
constexpr const char* kTv = "upnp://127.0.0.1:49152";

// The ports the hub's sessions were given, newest last; each lives as long as its session.
struct MadePorts {
    std::mutex lock;
    std::vector<ScriptedPort*> ports;
    // The port maker reads this under lock, so a test that changes it takes the lock too.
    std::function<void(ScriptedPort&)> script;  // set on each port as it is made

    // Null until a session has asked for its first port. The pointer is not owned here, so use it
    // only while that session is known to live.
    ScriptedPort* last() {
        std::lock_guard<std::mutex> hold(lock);
        return ports.empty() ? nullptr : ports.back();
    }
    // Entries are not removed when a session ends, so this counts the sessions ever given a port,
    // which lets a test prove that a refused request opened none.
    std::size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return ports.size();
    }
};

std::shared_ptr<discovery::CastDevice> deviceRecord(discovery::DeviceKind kind, const char* hostPort,
                                                    const char* controlPath, const char16_t* name) {
    auto record = std::make_shared<discovery::CastDevice>();
    record->update([&](discovery::CastDeviceFields& f) {
        f.kind = kind;
        const std::string text(hostPort);
        return discovery::copyField(f.hostPort, text) &&
               discovery::copyField(f.ip, text.substr(0, text.find(':'))) &&
               discovery::copyField(f.controlPath, controlPath) && discovery::copyField(f.friendlyName, name);
    });
    return record;
}

// A void function because ASSERT_TRUE returns from where it stands and cannot be used in the Hub
// constructor. A failed attach therefore ends this helper alone, and the caller goes on.
void list(discovery::VectorDeviceList& devices, const std::shared_ptr<discovery::CastDevice>& record) {
    const int at = devices.add(discovery::fieldText(record->snapshot().hostPort));
    ASSERT_TRUE(devices.attach(at, record));
}

// The hub over three channels (the second with a label), a scripted TV, no search, and a probe that reads
// nothing, so that every push goes to the TV directly.
class Hub : public ::testing::Test {
  protected:
    Hub() {
        HubOptions options;
        // The order gives the channel numbers the tests use: 湖南卫视 is 1, 东方卫视 2, 北京卫视 3. The text
        // after "$" is the label that the state shows as the source.
        const std::string text = platform::utf8ToAnsi(
            "卫视,#genre#\r\n湖南卫视,http://10.0.0.9/hunan.m3u8\r\n东方卫视,http://10.0.0.9/"
            "dongfang.m3u8$源1\r\n北京卫视,http://10.0.0.9/beijing.m3u8\r\n");
        options.channels = addrlist::parseTxtList(text).value();
        options.discover = false;
        // Two steps: the outer function is given the device and returns a maker, and the maker
        // builds a port for a session. Both hold the shared MadePorts rather than the fixture, so
        // the record lives as long as a maker does.
        options.ports = [made = made_](std::shared_ptr<discovery::CastDevice>) -> session::PortMaker {
            return [made](platform::StopSignal* stop) {
                auto port = std::make_unique<ScriptedPort>(stop);
                std::lock_guard<std::mutex> hold(made->lock);
                // Runs before the session gets the port, so the scripted answers hold from the
                // first call. The lock is held here, so a script must not call last() or count().
                if (made->script) made->script(*port);
                // The plain pointer is noted before the return hands ownership to the session.
                made->ports.push_back(port.get());
                return port;
            };
        };
        options.probe = [](const media::SourceRequest&) {
            media::ProbeResult result;
            result.failure = media::SourceFailure(media::FailureKind::notMedia);
            return result;
        };
        // Short intervals let confirmation and polling happen many times within the 5 s that
        // waitFor allows.
        options.session.confirmInterval = 10ms;
        options.session.pollInterval = 20ms;
        options.session.confirm.limit = 5s;
        options.offer.localAddresses = [] { return server::LocalAddressList{"127.0.0.1"}; };
        hub_ = std::make_unique<HubBackend>(std::move(options));
        list(hub_->deviceList(),
             deviceRecord(discovery::kUpnpRenderer, "127.0.0.1:49152", "/ctl", u"客厅电视"));
        subscription_ = hub_->subscribe([this] {
            std::lock_guard<std::mutex> hold(lock_);
            ++changes_;
            changed_.notify_all();
        });
    }
    // lock_ and changed_ are declared after hub_ and so are destroyed before it. Stopping the hub
    // first keeps a late change from reaching a callback whose mutex is gone.
    ~Hub() override { hub_->stop(); }

    // Waits (at most 5 s, woken by each change told) until the state holds what is asked.
    bool waitFor(const std::function<bool(const PlaybackState&)>& holds) {
        std::unique_lock<std::mutex> hold(lock_);
        // The state is checked before the first wait, so a change told earlier is not missed. The
        // check runs with lock_ held and calls hub_->state(), so the hub must not tell its
        // subscribers while holding a lock that state() needs: the callback would wait for lock_
        // and this thread for the hub.
        return changed_.wait_for(hold, 5s, [&] { return holds(hub_->state()); });
    }
    // The channel rules out a state left from the push before, and confirmed rules out a push that
    // was merely accepted.
    bool waitPlaying(int channel) {
        return waitFor([channel](const PlaybackState& s) {
            return s.channel == channel && s.confirmed && s.state == "playing";
        });
    }
    int changes() {
        std::lock_guard<std::mutex> hold(lock_);
        return changes_;
    }

    std::shared_ptr<MadePorts> made_ = std::make_shared<MadePorts>();
    std::unique_ptr<HubBackend> hub_;
    std::uint64_t subscription_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    int changes_ = 0;
};

// Four devices are in the list with the fixture's own, and three come back: the UPnP renderer
// without a control path is left out, while the fling and cast receivers need none. The cast
// receiver has no name, so its host and port stand in for it.
TEST_F(Hub, ListsTheDevicesItCanPushTo) {
    list(hub_->deviceList(), deviceRecord(discovery::kUpnpRenderer, "127.0.0.2:1", "", u"undescribed"));
    list(hub_->deviceList(), deviceRecord(discovery::kFlingReceiver, "127.0.0.3:8009", "", u"Fire TV"));
    list(hub_->deviceList(), deviceRecord(discovery::kCastReceiver, "127.0.0.4:8009", "", u""));
    const std::vector<remote::DeviceInfo> devices = hub_->devices();
    ASSERT_EQ(devices.size(), 3u);
    const struct {
        const char* id;
        const char* name;
        const char* kind;
    } expected[] = {{kTv, "客厅电视", "upnp"},
                    {"fling://127.0.0.3:8009", "Fire TV", "fling"},
                    {"cast://127.0.0.4:8009", "127.0.0.4:8009", "cast"}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(devices[i].id, expected[i].id);
        EXPECT_EQ(devices[i].name, expected[i].name);
        EXPECT_EQ(devices[i].kind, expected[i].kind);
    }
}

TEST_F(Hub, GivesTheChannelsByTheirPlace) {
    const std::vector<remote::ChannelInfo> channels = hub_->channels();
    ASSERT_EQ(channels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(channels[i].number, i + 1);
        EXPECT_EQ(channels[i].group, platform::utf8ToAnsi("卫视"));
        EXPECT_EQ(channels[i].sources, 1);
        EXPECT_EQ(channels[i].verdict, remote::Verdict::unchecked);
    }
    // The name comes without the "$源1" label of its address.
    EXPECT_EQ(channels[1].name, platform::utf8ToAnsi("东方卫视"));
}

TEST_F(Hub, PushesAChannelAndShowsItConfirmed) {
    const remote::Outcome outcome = hub_->push(kTv, {PushTarget::Kind::channel, 2, {}});
    EXPECT_TRUE(outcome.accepted) << outcome.message;
    ASSERT_TRUE(waitPlaying(2));
    const PlaybackState s = hub_->state();
    EXPECT_EQ(s.device, kTv);
    EXPECT_EQ(s.deviceName, "客厅电视");
    // The state's texts are UTF-8, unlike the ANSI names that channels() gives, so no conversion
    // is needed here.
    EXPECT_EQ(s.title, "东方卫视");
    EXPECT_EQ(s.source, "源1");
    EXPECT_EQ(s.way, remote::Way::direct);
    ASSERT_NE(made_->last(), nullptr);
    // A single push: confirming the playback did not send the channel again.
    EXPECT_EQ(made_->last()->calls(), std::vector<std::string>{"push"});
    EXPECT_GT(changes(), 0);
}

// Without the confirmation's evidence the state is never confirmed, whatever it shows.
TEST_F(Hub, APushWithoutEvidenceIsNeverConfirmed) {
    const struct {
        const char* name;
        std::function<void(ScriptedPort&)> script;
        const char* state;
    } cases[] = {
        {"refused",
         [](ScriptedPort& port) {
             port.pushAnswer = {cast::CallOutcome::refused, 718, "718 Invalid InstanceID"};
         },
         "failed"},
        {"a device that reports nothing (it took the push)",
         [](ScriptedPort& port) { port.abilitiesGiven.polls = false; }, "playing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(made_->lock);
            made_->script = c.script;
        }
        // Both cases push channel 1, so the wait below also asks for a port made after this count.
        // Otherwise a state left by the case before could answer for the new session.
        const std::size_t before = made_->count();
        // Accepted even when the device is scripted to refuse: the outcome says that the hub took
        // the push, and the device's refusal shows later as the state "failed".
        ASSERT_TRUE(hub_->push(kTv, {PushTarget::Kind::channel, 1, {}}).accepted);
        ASSERT_TRUE(waitFor([&](const PlaybackState& s) {
            return made_->count() > before && s.state == c.state && s.channel == 1;
        }));
        EXPECT_FALSE(hub_->state().confirmed);
    }
}

// Each of the page's commands reaches the device as the session's, and the state shows what it did.
TEST_F(Hub, TheCommandsBecomeTheSessionsCommands) {
    // A Control is the kind, a position in milliseconds and a value. The device is given whole
    // seconds, so the seek to 2000 is recorded as "seek 2" while the state shows 2000 again. Stop
    // comes last because the others need a playback that is still going.
    const struct {
        const char* name;
        Control control;
        const char* call;
        std::function<bool(const PlaybackState&)> shows;
    } cases[] = {
        {"pause",
         {Control::Kind::pause, 0, 0},
         "pause",
         [](const PlaybackState& s) { return s.state == "paused"; }},
        {"play",
         {Control::Kind::play, 0, 0},
         "play",
         [](const PlaybackState& s) { return s.state == "playing"; }},
        {"volume",
         {Control::Kind::volume, 0, 30},
         "volume 30",
         [](const PlaybackState& s) { return s.volume == 30; }},
        {"mute", {Control::Kind::mute, 0, 1}, "mute on", [](const PlaybackState& s) { return s.muted; }},
        {"seek",
         {Control::Kind::seek, 2000, 0},
         "seek 2",
         [](const PlaybackState& s) { return s.positionMs == 2000; }},
        {"stop",
         {Control::Kind::stop, 0, 0},
         "stop",
         [](const PlaybackState& s) { return s.state == "stopped"; }},
    };
    ASSERT_TRUE(hub_->push(kTv, {PushTarget::Kind::channel, 1, {}}).accepted);
    ASSERT_TRUE(waitPlaying(1));
    // Kept for the whole loop, which holds because all the commands go to one session; the count
    // after the loop checks that.
    ScriptedPort* port = made_->last();
    ASSERT_NE(port, nullptr);
    std::vector<std::string> calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const remote::Outcome outcome = hub_->control(kTv, c.control);
        EXPECT_TRUE(outcome.accepted) << outcome.message;
        calls.push_back(c.call);
        // The whole record is compared with the calls expected so far, so a command that is
        // missing, repeated or out of order fails at its own step. The state may follow later than
        // the call, hence the wait for both.
        EXPECT_TRUE(waitFor([&](const PlaybackState& s) { return port->commands() == calls && c.shows(s); }))
            << "calls: " << port->commands().size();
    }
    EXPECT_EQ(made_->count(), 1u);
}

// next and previous push the neighbouring channel in a session of its own; the one before ends.
TEST_F(Hub, NextAndPreviousPushTheNeighbouringChannel) {
    // Starts in the middle of the three channels so that both ends are reached: 2 to 3, refused
    // past 3, back to 2 and 1, refused before 1.
    ASSERT_TRUE(hub_->push(kTv, {PushTarget::Kind::channel, 2, {}}).accepted);
    ASSERT_TRUE(waitPlaying(2));
    const struct {
        Control::Kind kind;
        int channel;  // the one that plays after it; 0: refused
    } steps[] = {{Control::Kind::next, 3},
                 {Control::Kind::next, 0},
                 {Control::Kind::previous, 2},
                 {Control::Kind::previous, 1},
                 {Control::Kind::previous, 0}};
    std::size_t sessions = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.channel);
        const remote::Outcome outcome = hub_->control(kTv, {step.kind, 0, 0});
        EXPECT_EQ(outcome.accepted, step.channel != 0) << outcome.message;
        // A refused step must open no session. The total stays as it was, so a stray port would
        // show in the count at the next accepted step.
        if (step.channel == 0) continue;
        ++sessions;
        ASSERT_TRUE(waitPlaying(step.channel));
        EXPECT_EQ(made_->count(), sessions);
    }
}

TEST_F(Hub, RefusesWhatItCannotDo) {
    // Something plays during the refusals, so the count at the end shows that none of them opened
    // a second session.
    ASSERT_TRUE(hub_->push(kTv, {PushTarget::Kind::channel, 1, {}}).accepted);
    ASSERT_TRUE(waitPlaying(1));
    const struct {
        const char* name;
        std::function<remote::Outcome()> call;
    } cases[] = {
        {"a push to a TV not listed",
         [&] {
             return hub_->push("upnp://10.9.9.9:1", {PushTarget::Kind::channel, 1, {}});
         }},
        {"channel 0",
         [&] {
             return hub_->push(kTv, {PushTarget::Kind::channel, 0, {}});
         }},
        {"a channel past the list",
         [&] {
             // With three channels, 4 is the first number past the end, as 0 is the last before
             // the start.
             return hub_->push(kTv, {PushTarget::Kind::channel, 4, {}});
         }},
        {"a command to a TV that plays nothing",
         [&] {
             return hub_->control("upnp://10.9.9.9:1", {Control::Kind::pause, 0, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const remote::Outcome outcome = c.call();
        EXPECT_FALSE(outcome.accepted);
        EXPECT_FALSE(outcome.message.empty());
    }
    EXPECT_EQ(made_->count(), 1u);
}

TEST_F(Hub, TakesNothingAfterItsEnd) {
    ASSERT_TRUE(hub_->push(kTv, {PushTarget::Kind::channel, 1, {}}).accepted);
    ASSERT_TRUE(waitPlaying(1));
    hub_->stop();
    // Read after stop(), which may itself tell a change; from here on the refused push and command
    // must tell none.
    const int told = changes();
    EXPECT_FALSE(hub_->push(kTv, {PushTarget::Kind::channel, 2, {}}).accepted);
    EXPECT_FALSE(hub_->control(kTv, {Control::Kind::pause, 0, 0}).accepted);
    EXPECT_EQ(changes(), told);
    // A second stop must do no harm, and the fixture's destructor calls it once more.
    hub_->stop();
}

TEST(HubAddresses, ListensOnTheLanAndLoopbackOnly) {
    const struct {
        const char* name;
        std::vector<std::string> local;
        std::vector<std::string> listened;
    } cases[] = {
        {"none", {}, {"127.0.0.1"}},
        {"each private network",
         {"10.1.2.3", "172.16.0.1", "172.31.255.1", "192.168.1.5"},
         {"10.1.2.3", "172.16.0.1", "172.31.255.1", "192.168.1.5", "127.0.0.1"}},
        {"public and near-private addresses",
         {"8.8.8.8", "172.15.0.1", "172.32.0.1", "192.169.0.1", "100.64.0.1", "11.0.0.1"},
         {"127.0.0.1"}},
        {"loopback once, in its place", {"127.0.0.1", "10.0.0.2", "10.0.0.2"}, {"127.0.0.1", "10.0.0.2"}},
        {"other loopback addresses", {"127.0.0.2"}, {"127.0.0.2", "127.0.0.1"}},
        {"no address", {"10.0.0", "", "x"}, {"127.0.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hubListenAddresses(c.local), c.listened);
    }
}

}  // namespace
}  // namespace mivuno::cli
