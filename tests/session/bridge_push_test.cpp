// The bridge in the session's push, against a scripted device port: which pushes the bridge mends, the bytes
// our server sent of a bridged stream as the evidence of playing (counted from the push on), and a source the
// probe cannot read when relay was asked (nothing pushed, the reason told), the one more try with empty
// metadata (a direct push and a bridged one, whose report names the port served), the renderer's Sink read
// once per device (a loopback scripted renderer), and a session's seek in a bridged file (an ffmpeg-made
// clip) that restarts the pipeline at the target.
#include "session/bridge_push.h"
#include "heard_view.h"
#include "http/exchange.h"
#include "media_fixtures.h"
#include "scripted_port.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

using namespace mivuno;
using namespace mivuno::session;
using namespace std::chrono_literals;
using test::Heard;
using test::ScriptedPort;

namespace {

SessionOptions fastOptions() {
    SessionOptions o;
    o.confirm.limit = 400ms;
    o.confirm.fetchLimit = 200ms;
    o.confirmInterval = 10ms;
    return o;
}

// The choosing push of target to a device of that kind, with the choice given; notes, when given, hears its
// steps.
ChosenPush choose(DevicePort& port, discovery::DeviceKind kind, const std::string& target, bool localFile,
                  media::Choice via, std::vector<std::string>* notes = nullptr) {
    discovery::CastDeviceFields device;
    device.kind = kind;
    PushSource source = AddressSource{target, {}, {}, {}};
    if (localFile) source = FileSource{target, target, {}, {}};
    const ChoosingPush push = choosingPush(std::move(source), nullptr, "10.0.0.7", via);
    StopWait wait;
    upnp::SinkStore sinks;
    return pushChoosing(port, device, push, fastOptions(), wait, sinks, {}, [notes](const std::string& note) {
        if (notes) notes->push_back(note);
    });
}

}  // namespace

TEST(SessionBridge, WhichDirectPushesTheBridgeMends) {
    struct Case {
        const char* name;
        PushOutcome outcome;
        int faultCode;  // the confirmation's fault (refused) or the push's (pushFailed)
        bool mends;
    };
    const Case cases[] = {
        {"unconfirmed", PushOutcome::unconfirmed, 0, true},
        {"refused 714 while confirming", PushOutcome::refused, 714, true},
        {"push refused 716", PushOutcome::pushFailed, 716, true},
        {"push refused 701", PushOutcome::pushFailed, 701, true},
        {"push refused 500", PushOutcome::pushFailed, 500, true},
        {"push refused 402 (bad arguments)", PushOutcome::pushFailed, 402, false},
        {"stopped by the device (no fault)", PushOutcome::refused, 0, false},
        {"playing", PushOutcome::playing, 0, false},
        {"no answer", PushOutcome::noAnswer, 0, false},
        {"ended by the user", PushOutcome::stopped, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushReport report;
        report.outcome = c.outcome;
        if (c.outcome == PushOutcome::refused)
            report.fault = {cast::CallOutcome::refused, c.faultCode, "fault"};
        else if (c.faultCode != 0)
            report.push.result = {cast::CallOutcome::refused, c.faultCode, "fault"};
        EXPECT_EQ(bridgeMends(report), c.mends);
    }
    // Stopped by the device at once, having fetched nothing: the bridge follows the push without metadata.
    PushReport stopped;
    stopped.outcome = PushOutcome::refused;
    stopped.reason = RefusalReason::stopped;
    stopped.firstStopped = 1000ms;
    EXPECT_TRUE(stoppedUnfetched(stopped));
    EXPECT_TRUE(bridgeMends(stopped));
    stopped.fetched = true;
    EXPECT_FALSE(stoppedUnfetched(stopped));
    EXPECT_FALSE(bridgeMends(stopped));
}

// A renderer that says PLAYING without a moving position: what our server sent since the push decides.
TEST(SessionBridge, BytesSentOfTheBridgedStreamSincePushAreTheEvidence) {
    struct Case {
        const char* name;
        std::uint64_t sentBefore;
        std::uint64_t sentAfter;
        PushOutcome expected;
    };
    const Case cases[] = {
        {"256 KiB sent after the push", 0, kServedEvidence, PushOutcome::playing},
        {"bytes of an earlier push do not count", 4 * kServedEvidence, 4 * kServedEvidence + 1000,
         PushOutcome::unconfirmed},
        {"nothing sent", 0, 0, PushOutcome::notFetched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        port.model.advances = false;
        ServedStream stream;
        stream.media = cast::addressOffer("http://10.0.0.2:8000/bridge/0123456789abcdef.ts");
        stream.deviceIp = "10.0.0.7";
        PushRequest request;
        request.media = stream;
        std::atomic<int> reads{0};
        StopWait wait;
        const PushReport report =
            pushAndConfirm(port, request, fastOptions(), wait, {}, [&](const std::string& ip) {
                EXPECT_EQ(ip, "10.0.0.7");
                return server::ServedCount{reads++ == 0 ? c.sentBefore : c.sentAfter, 123456789};
            });
        EXPECT_TRUE(report.served);
        EXPECT_EQ(report.outcome, c.expected);
    }
}

TEST(SessionBridge, RelayOfASourceTheProbeCannotReadPushesNothing) {
    ScriptedPort port;
    const ChosenPush chosen =
        choose(port, discovery::kUpnpRenderer, "/nonexistent/folder/clip.mkv", true, media::Choice::relay);
    EXPECT_TRUE(chosen.probeFailure.failed());
    EXPECT_FALSE(chosen.bridged());
    EXPECT_TRUE(port.calls().empty());
}

// The plan decides by the kind of device: a Cast receiver plays VP9 and Opus in WebM and no bare MPEG-TS; a
// renderer of unknown Sink the other way round.
TEST(SessionBridge, ThePlanDecidesByTheKindOfDevice) {
    const auto probe = [](media::Container container, const char* video, const char* audio) {
        return [=](const media::SourceRequest&) {
            media::ProbeResult r;
            r.ok = true;
            r.container = container;
            r.streams.push_back({media::StreamKind::video, video, "", 0, 1280, 720, 0, 0, 0});
            r.streams.push_back({media::StreamKind::audio, audio, "", 0, 0, 0, 2, 48000, 0});
            return r;
        };
    };
    const struct {
        discovery::DeviceKind kind;
        media::Container container;
        const char *video, *audio;
        media::Path path;
    } cases[] = {
        {discovery::kCastReceiver, media::Container::webm, "vp9", "opus", media::Path::direct},
        {discovery::kUpnpRenderer, media::Container::webm, "vp9", "opus", media::Path::videoTranscode},
        {discovery::kCastReceiver, media::Container::mpegts, "h264", "aac", media::Path::relay},
        {discovery::kUpnpRenderer, media::Container::mpegts, "h264", "aac", media::Path::direct},
    };
    for (const auto& c : cases) {
        discovery::CastDeviceFields device;
        device.kind = c.kind;
        upnp::SinkStore sinks;
        const BridgePlan plan = planBridge(device, "http://10.0.0.1:8000/a", false, BridgeOptions{}, sinks,
                                           probe(c.container, c.video, c.audio));
        EXPECT_EQ(plan.decision.path, c.path) << c.video << " " << static_cast<int>(c.kind);
    }
    // A receiver's model says what it plays beyond every receiver's list.
    const struct {
        const char* model;
        const char *video, *audio;
        media::Path path;
    } models[] = {
        {"Chromecast", "hevc", "aac", media::Path::videoTranscode},
        {"Chromecast Ultra", "hevc", "aac", media::Path::direct},
        {"Chromecast Ultra", "h264", "ac3", media::Path::audioTranscode},
        {"Google TV Streamer", "hevc", "eac3", media::Path::direct},
        {"google tv streamer", "hevc", "aac", media::Path::videoTranscode},
    };
    for (const auto& m : models) {
        discovery::CastDeviceFields device;
        device.kind = discovery::kCastReceiver;
        discovery::copyField(device.model, std::string(m.model));
        upnp::SinkStore sinks;
        const BridgePlan plan = planBridge(device, "http://10.0.0.1:8000/a.mp4", false, BridgeOptions{},
                                           sinks, probe(media::Container::mp4, m.video, m.audio));
        EXPECT_EQ(plan.decision.path, m.path) << m.model << " " << m.video << " " << m.audio;
    }
}

TEST(SessionBridge, ADirectChoiceNeitherProbesNorBridges) {
    ScriptedPort port;
    port.pushAnswer = {cast::CallOutcome::refused, 716, "716 Resource not found"};
    const ChosenPush chosen = choose(port, discovery::kUpnpRenderer, "http://10.0.0.1:8000/live.m3u8", false,
                                     media::Choice::direct);
    EXPECT_FALSE(chosen.planned);
    EXPECT_FALSE(chosen.afterDirect);
    EXPECT_EQ(chosen.report.outcome, PushOutcome::pushFailed);
    EXPECT_EQ(port.calls(), std::vector<std::string>{"push"});
}

namespace {

// Keeps every offer pushed.
class OfferKeepingPort : public ScriptedPort {
  public:
    PushCall push(const cast::MediaOffer& offer) override {
        offers.push_back(offer);
        return ScriptedPort::push(offer);
    }
    std::vector<cast::MediaOffer> offers;
};

}  // namespace

// A renderer that took the push and never started is asked once more with empty metadata; one that plays is
// asked once.
TEST(SessionBridge, APushNeverFetchedIsTriedOnceMoreWithEmptyMetadata) {
    struct Case {
        const char* name;
        discovery::DeviceKind kind;
        cast::TransportState state;
        std::vector<bool> emptyMetadata;  // per push made
    };
    const Case cases[] = {
        {"never started: once more without metadata",
         discovery::kUpnpRenderer,
         cast::TransportState::transitioning,
         {false, true}},
        {"plays: once", discovery::kUpnpRenderer, cast::TransportState::playing, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferKeepingPort port;
        port.model.state = c.state;
        std::vector<std::string> notes;
        const ChosenPush chosen =
            choose(port, c.kind, "http://10.0.0.1:8000/clip.mp4", false, media::Choice::direct, &notes);
        std::vector<bool> empty;
        for (const cast::MediaOffer& offer : port.offers) empty.push_back(offer.emptyMetadata);
        EXPECT_EQ(empty, c.emptyMetadata);
        EXPECT_EQ(chosen.emptyMetadata, c.emptyMetadata.size() == 2);
        EXPECT_EQ(notes.size(), c.emptyMetadata.size() - 1);
    }
}

namespace {

constexpr const char* kDescription =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:ConnectionManager</serviceId><controlURL>/cm</controlURL>"
    "</service></serviceList></device></root>";
constexpr const char* kProtocolInfo =
    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetProtocolInfoResponse "
    "xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\"><Source></Source>"
    "<Sink>http-get:*:video/mpeg:*,http-get:*:video/mp4:*</Sink></u:GetProtocolInfoResponse></s:Body>"
    "</s:Envelope>";

}  // namespace

// The Sink is read once per device (its address and description) and kept: a second push asks nothing,
// another device is asked.
TEST(SessionBridge, TheSinkIsReadOncePerDevice) {
    const auto reply = [](const std::string& request) {
        return testkit::httpReply(request.rfind("GET ", 0) == 0 ? kDescription : kProtocolInfo,
                                  "Content-Type: text/xml\r\n");
    };
    testkit::ScriptedServer renderer({testkit::Script().respond(reply).respond(reply)});
    const auto deviceAt = [&](const std::string& descriptionPath) {
        discovery::CastDeviceFields device;
        device.kind = discovery::kUpnpRenderer;
        discovery::copyField(device.ip, std::string("127.0.0.1"));
        discovery::copyField(device.hostPort, renderer.hostPort());
        device.port = renderer.port();
        discovery::copyField(device.descriptionPath, descriptionPath);
        return device;
    };
    const auto sinkAsks = [&] {
        int asks = 0;
        for (const testkit::Received& r : renderer.received())
            if (r.bytes.find("GetProtocolInfo") != std::string::npos) ++asks;
        return asks;
    };
    upnp::SinkStore sinks;
    const upnp::SinkRead first = sinks.sinkOf(deviceAt("/tv.xml"));
    ASSERT_EQ(first.status, upnp::SinkStatus::read) << first.detail;
    EXPECT_EQ(first.entries.size(), 2u);
    EXPECT_EQ(sinkAsks(), 1);
    EXPECT_EQ(sinks.sinkOf(deviceAt("/tv.xml")).entries.size(), 2u);
    EXPECT_EQ(sinkAsks(), 1);
    EXPECT_EQ(sinks.sinkOf(deviceAt("/other.xml")).status, upnp::SinkStatus::read);
    EXPECT_EQ(sinkAsks(), 2);
}

namespace {

// A four-second H.264 and AAC clip of that name in the test's folder; empty when ffmpeg could not make it.
std::string makeClip(const std::string& name) {
    const std::string clip = ::testing::TempDir() + "/" + name;
    const bool made =
        mediatest::makeWithFfmpeg({"-f",      "lavfi",     "-i",   "testsrc=size=160x120:rate=25",
                                   "-f",      "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000",
                                   "-t",      "4",         "-c:v", "libx264",
                                   "-preset", "ultrafast", "-g",   "25",
                                   "-c:a",    "aac",       "-ac",  "2",
                                   clip});
    return made ? clip : std::string();
}

}  // namespace

// A bridged stream the renderer never fetched gets the direct push's retry (once more with empty metadata),
// and the report names the port the media server serves the stream on.
TEST(SessionBridge, ABridgedPushNeverFetchedIsTriedOnceMoreWithEmptyMetadata) {
    const std::string clip = makeClip("session-unfetched-clip.mkv");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    server::LocalFileOfferOptions offerOptions;
    offerOptions.localAddresses = [] { return server::LocalAddressList{"127.0.0.2"}; };
    const ChoosingPush push =
        choosingPush(FileSource{clip, clip, {}, {}}, std::make_shared<server::LocalFileOffer>(offerOptions),
                     "127.0.0.1", media::Choice::relay);
    OfferKeepingPort port;
    port.model.state = cast::TransportState::transitioning;
    discovery::CastDeviceFields device;
    device.kind = discovery::kUpnpRenderer;
    StopWait wait;
    upnp::SinkStore sinks;
    std::vector<std::string> notes;
    const ChosenPush chosen = pushChoosing(port, device, push, fastOptions(), wait, sinks, {},
                                           [&notes](const std::string& note) { notes.push_back(note); });
    ASSERT_TRUE(chosen.bridged());
    std::vector<bool> empty;
    for (const cast::MediaOffer& offer : port.offers) empty.push_back(offer.emptyMetadata);
    EXPECT_EQ(empty, (std::vector<bool>{false, true}));
    EXPECT_TRUE(chosen.emptyMetadata);
    EXPECT_EQ(chosen.report.outcome, PushOutcome::notFetched);
    EXPECT_NE(chosen.report.offered.port, 0);
    EXPECT_NE(chosen.report.address.find(":" + std::to_string(chosen.report.offered.port) + "/bridge/"),
              std::string::npos)
        << chosen.report.address;
    EXPECT_EQ(notes.back(),
              "the device took the push but never fetched it; trying once more with empty metadata");
}

// A seek in a file remuxed through the bridge restarts the pipeline at the target instead of the device's own
// seek, and the position shown is the source's (the target plus what the device played since); a live source
// has no such seek and the device's own seek stays.
TEST(SessionBridge, ASeekInABridgedFileRestartsThePipelineAtTheTarget) {
    const std::string clip = makeClip("session-seek-clip.mkv");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    const struct {
        const char* name;
        bool live;
    } cases[] = {{"a file: the pipeline restarts at the target", false},
                 {"a live source: the device's own seek", true}};
    constexpr std::chrono::milliseconds kTarget = 2s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server::LocalFileOfferOptions offerOptions;
        offerOptions.localAddresses = [] { return server::LocalAddressList{"127.0.0.2"}; };
        ChoosingPush push = choosingPush(FileSource{clip, clip, {}, {}},
                                         std::make_shared<server::LocalFileOffer>(offerOptions), "127.0.0.1",
                                         media::Choice::automatic);
        push.confirm = false;
        const bool live = c.live;
        push.probe = [live](const media::SourceRequest& request) {
            media::ProbeResult r = media::probeSource(request);
            if (live) {
                r.live = true;
                r.duration.reset();
            }
            return r;
        };
        auto bridge = std::make_shared<std::unique_ptr<BridgeServing>>();
        PushProcedure procedure = [push, bridge](DevicePort& port, const SessionOptions& options,
                                                 StopWait& wait, const SessionView& view,
                                                 SourceSeek*& sourceSeek) {
            discovery::CastDeviceFields device;
            device.kind = discovery::kUpnpRenderer;
            upnp::SinkStore sinks;
            ChosenPush chosen = pushChoosing(port, device, push, options, wait, sinks, view);
            *bridge = std::move(chosen.bridge);
            sourceSeek = *bridge ? (*bridge)->sourceSeek() : nullptr;
            return chosen.report;
        };
        ScriptedPort* port = nullptr;
        Heard heard;
        SessionOptions options = fastOptions();
        options.pollInterval = 10ms;
        Session session(
            [&port](platform::StopSignal* stop) {
                auto made = std::make_unique<ScriptedPort>(stop);
                port = made.get();
                return made;
            },
            options, heard.view());
        session.push(procedure);
        ASSERT_TRUE(
            heard.waitFor(SessionEvent::Kind::outcome, [](const SessionEvent& e) { return e.controlling; }));
        ASSERT_TRUE(*bridge);
        // The device plays on from zero after the seek.
        port->change([](ScriptedPort& p) { p.model.position = std::chrono::milliseconds(0); });
        session.command({Command::Kind::seek, kTarget});
        ASSERT_TRUE(heard.waitFor(SessionEvent::Kind::command, [](const SessionEvent& e) {
            return e.command.kind == Command::Kind::seek;
        }));
        auto& feed = dynamic_cast<media::PipelineFeed&>((*bridge)->feed());
        if (c.live) {
            EXPECT_EQ(port->commands(), std::vector<std::string>{"seek 2"});
            EXPECT_EQ(feed.pipelinesStarted(), 0);
            session.end();
            continue;
        }
        EXPECT_TRUE(port->commands().empty());
        EXPECT_EQ(feed.pipelinesStarted(), 1);
        EXPECT_EQ(feed.startedAt(), kTarget);
        // The television's GET without a time, after the seek, joins the pipeline that starts at the target
        // and gets its stream to the end, even when that pipeline has written all of it before the GET came
        // (two seconds of a small clip fit in its buffer).
        ASSERT_TRUE(feed.waitForEnd(20s));
        ASSERT_TRUE(feed.begin(std::nullopt));
        std::string bytes;
        std::uint8_t chunk[64 * 1024];
        std::size_t got = 0;
        for (int reads = 0; reads < 2000; ++reads) {
            const server::BridgeFeed::Read read = feed.read(chunk, sizeof chunk, 50ms, got);
            if (read == server::BridgeFeed::Read::ended) break;
            bytes.append(reinterpret_cast<const char*>(chunk), got);
        }
        feed.connectionClosed();
        EXPECT_EQ(feed.pipelinesStarted(), 1);
        EXPECT_EQ(feed.startedAt(), kTarget);
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::done) << media::failureText(feed.lastFailure());
        ASSERT_GT(bytes.size(), 188u);
        EXPECT_EQ(bytes[0], '\x47');  // MPEG-TS
        // Polls after the seek show the source's position: never before the target, and moving on from it.
        ASSERT_TRUE(heard.waitFor(SessionEvent::Kind::status, [&](const SessionEvent& e) {
            return e.status.position && *e.status.position > kTarget;
        }));
        session.end();
        bool afterSeek = false;
        for (const SessionEvent& e : heard.events()) {
            if (e.kind == SessionEvent::Kind::command) afterSeek = true;
            if (afterSeek && e.kind == SessionEvent::Kind::status && e.status.position) {
                EXPECT_GE(*e.status.position, kTarget);
            }
        }
    }
}

namespace {

// The bytes of an HTTP GET of address (http://IP:PORT/PATH on loopback), whole.
std::string fetched(const std::string& address) {
    const std::size_t host = address.find("//") + 2;
    const std::size_t path = address.find('/', host);
    const std::string hostPort = address.substr(host, path - host);
    const std::size_t colon = hostPort.find(':');
    http::Connection connection(hostPort.substr(0, colon),
                                static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1))));
    http::ExchangeOptions options;
    options.deadlineMs = 20000;
    options.limits.body = 16 * 1024 * 1024;
    options.limits.total = 32 * 1024 * 1024;
    const http::Outcome outcome = connection.exchange(
        "GET " + address.substr(path) + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n",
        options);
    return outcome.complete() && outcome.reply.status == 200 ? outcome.reply.body : std::string();
}

}  // namespace

// A Cast receiver gets what its player cannot play through the bridge as a live HLS playlist (a Matroska file
// with AC3 sound: remuxed, the sound made AAC), and a file whose direct push it refused once more so.
TEST(SessionBridge, AReceiverGetsTheBridgeAsALivePlaylist) {
    const std::string folder = ::testing::TempDir();
    const auto clip = [&](const std::string& name, const char* audio) {
        const std::string path = folder + "/session-cast-" + name;
        const bool made =
            mediatest::makeWithFfmpeg({"-f",      "lavfi",     "-i",   "testsrc=size=160x120:rate=25",
                                       "-f",      "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000",
                                       "-t",      "6",         "-c:v", "libx264",
                                       "-preset", "ultrafast", "-g",   "25",
                                       "-c:a",    audio,       "-ac",  "2",
                                       path});
        return made ? path : std::string();
    };
    const std::string mkv = clip("ac3.mkv", "ac3");
    const std::string mp4 = clip("aac.mp4", "aac");
    if (mkv.empty() || mp4.empty()) GTEST_SKIP() << "ffmpeg could not make the clips";
    // The Matroska file has its subtitle beside it: it goes with the bridged video.
    std::FILE* srt = std::fopen((folder + "/session-cast-ac3.srt").c_str(), "wb");
    ASSERT_TRUE(srt);
    std::fputs("1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n", srt);
    std::fclose(srt);
    const struct {
        const char* name;
        std::string file;
        cast::CallResult pushAnswer;
        std::size_t offers;  // pushes made
        const char* path;    // the bridge's path text
    } cases[] = {
        {"mkv ac3: the bridge at once", mkv, cast::CallResult::done(), 1,
         "via transcode: video h264 copied, audio ac3\u2192aac"},
        {"mp4 refused: the bridge after it",
         mp4,
         {cast::CallOutcome::refused, 0, "LOAD_FAILED: NOT_SUPPORTED"},
         2,
         "via remux: video h264 copied, audio aac copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server::LocalFileOfferOptions offerOptions;
        offerOptions.localAddresses = [] { return server::LocalAddressList{"127.0.0.2"}; };
        ChoosingPush push = choosingPush(FileSource{c.file, c.file, {}, {}},
                                         std::make_shared<server::LocalFileOffer>(offerOptions), "127.0.0.1",
                                         media::Choice::automatic);
        push.confirm = false;
        discovery::CastDeviceFields device;
        device.kind = discovery::kCastReceiver;
        OfferKeepingPort port;
        port.pushAnswer = c.pushAnswer;
        std::vector<std::string> notes;
        StopWait wait;
        upnp::SinkStore sinks;
        ChosenPush chosen = pushChoosing(port, device, push, fastOptions(), wait, sinks, {},
                                         [&](const std::string& note) { notes.push_back(note); });
        ASSERT_TRUE(chosen.bridged());
        ASSERT_EQ(port.offers.size(), c.offers);
        const cast::MediaOffer& offer = port.offers.back();
        ASSERT_TRUE(offer.type);
        EXPECT_EQ(offer.type->mime, "application/vnd.apple.mpegurl");
        ASSERT_GT(offer.address.size(), 11u);
        EXPECT_EQ(offer.address.substr(offer.address.size() - 11), "/index.m3u8");
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back(), c.path);
        EXPECT_EQ(offer.subtitle.has_value(), c.file == mkv);
        if (offer.subtitle) {
            EXPECT_EQ(fetched(offer.subtitle->address).rfind("WEBVTT", 0), 0u);
        }
        // The receiver's player: the playlist, then its first segment, an MPEG-TS.
        const std::string playlist = fetched(offer.address);
        ASSERT_EQ(playlist.rfind("#EXTM3U", 0), 0u) << playlist;
        const std::size_t name = playlist.find(".ts\n");
        ASSERT_NE(name, std::string::npos) << playlist;
        const std::size_t line = playlist.rfind('\n', name) + 1;
        const std::string segment = fetched(offer.address.substr(0, offer.address.size() - 10) +
                                            playlist.substr(line, name + 3 - line));
        ASSERT_GT(segment.size(), 188u);
        EXPECT_EQ(segment[0], '\x47');
        chosen.bridge.reset();
        push.offer->withdraw();
    }
}
