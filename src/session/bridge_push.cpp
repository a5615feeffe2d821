#include "session/bridge_push.h"

#include "cast/upnp_cast.h"
#include "server/bridge_stream.h"
#include "server/media_types.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace mivuno::session {
namespace {

media::Plays playsOf(cast::Support support) {
    switch (support) {
        case cast::Support::yes:
            return media::Plays::yes;
        case cast::Support::no:
            return media::Plays::no;
        case cast::Support::unknown:
            break;
    }
    return media::Plays::unknown;
}

// The DLNA.ORG_PN profiles of the Sink's video entries ("" for an entry without one).
std::vector<std::string> videoProfiles(const std::vector<cast::ProtocolEntry>& sink) {
    std::vector<std::string> out;
    for (const cast::ProtocolEntry& entry : sink)
        if (entry.mimeType.rfind("video/", 0) == 0) out.push_back(entry.profile);
    return out;
}

int refusalCode(const PushReport& report) {
    return report.outcome == PushOutcome::refused ? report.fault.code : report.push.result.code;
}

}  // namespace

media::RendererPlays rendererPlays(const std::vector<cast::ProtocolEntry>& sink) {
    auto of = [&](cast::SinkFeature feature) { return playsOf(cast::sinkSupports(sink, feature)); };
    return {of(cast::SinkFeature::hls),  of(cast::SinkFeature::dash), of(cast::SinkFeature::mpegts),
            of(cast::SinkFeature::mp4),  of(cast::SinkFeature::mkv),  of(cast::SinkFeature::h264),
            of(cast::SinkFeature::hevc), of(cast::SinkFeature::aac),  of(cast::SinkFeature::ac3),
            of(cast::SinkFeature::mp3)};
}

media::RendererPlays castReceiverPlays(std::string_view model) {
    struct Known {
        std::string_view model;
        bool hevc;
        bool ac3;
    };
    // As the makers list the codecs of each model's media player.
    static constexpr Known kKnown[] = {
        {"Chromecast Ultra", true, false},
        {"Google TV Streamer", true, true},
    };
    media::RendererPlays out;
    for (const Known& known : kKnown)
        if (model == known.model) {
            if (known.hevc) out.hevc = media::Plays::yes;
            if (known.ac3) out.ac3 = media::Plays::yes;
        }
    return out;
}

BridgePlan planBridge(const discovery::CastDeviceFields& device, const std::string& target, bool localFile,
                      const BridgeOptions& options, cast::SinkStore& sinks, const SourceProbe& probe) {
    BridgePlan plan;
    const media::SourceRequest source{target, options.userAgent, options.referer};
    plan.probe = probe ? probe(source) : media::probeSource(source);
    plan.probed = plan.probe.ok;
    const bool receiver = device.kind == discovery::kCastReceiver;
    plan.target = receiver ? media::Target::castReceiver : media::Target::upnpRenderer;
    // What the renderer plays matters only for a source that could be read.
    if (plan.probed && device.kind == discovery::kUpnpRenderer &&
        !discovery::fieldText(device.descriptionPath).empty()) {
        const cast::SinkRead read = sinks.sinkOf(device);
        if (!read.unknown()) plan.sink = read.entries;
    }
    plan.plays = receiver ? castReceiverPlays(discovery::fieldText(device.model)) : rendererPlays(plan.sink);
    if (plan.probed)
        plan.decision = media::decide(plan.probe, plan.plays, options.via, localFile, plan.target);
    else if (options.via == media::Choice::relay)
        plan.decision = {localFile ? media::Path::remux : media::Path::relay, false, false};
    return plan;
}

media::Decision bridgedAfterDirect(const BridgePlan& plan, bool localFile) {
    if (plan.target == media::Target::castReceiver)
        return media::decideBridged(plan.probe, plan.plays, localFile, plan.target);
    media::Decision d = plan.decision;
    if (d.path == media::Path::direct) d.path = localFile ? media::Path::remux : media::Path::relay;
    return d;
}

bool neverFetched(const PushReport& report) {
    if (report.outcome == PushOutcome::notFetched) return true;
    // An address we do not serve: the device never said it plays.
    return report.outcome == PushOutcome::unconfirmed && !report.served &&
           report.last.state != TransportState::playing;
}

bool bridgeMends(const PushReport& report) {
    if (report.outcome == PushOutcome::unconfirmed) return true;
    if (report.outcome != PushOutcome::refused && report.outcome != PushOutcome::pushFailed) return false;
    const int code = refusalCode(report);
    return code == 714 || code == 716 || code == 701 || code == 500;
}

bool castBridgeMends(const PushReport& report) {
    switch (report.outcome) {
        case PushOutcome::unconfirmed:
        case PushOutcome::refused:
            return true;
        case PushOutcome::pushFailed:
            return report.push.result.outcome == CallOutcome::refused;
        default:
            return false;
    }
}

std::unique_ptr<BridgeServing> BridgeServing::start(std::shared_ptr<server::LocalFileOffer> offer,
                                                    const std::string& deviceIp, const std::string& target,
                                                    const BridgePlan& plan, const media::Decision& decision,
                                                    const BridgeOptions& options) {
    offer->listLocalAddresses();
    offer->startIfStopped();
    const std::string host = offer->addressFor(deviceIp);
    const std::uint16_t port = server::mediaServerPort(offer->mediaServer());
    if (host.empty() || port == 0) return nullptr;
    media::PipelineSetup setup;
    setup.source = {target, options.userAgent, options.referer};
    setup.decision = decision;
    setup.maxHeight = media::pictureHeightLimit(videoProfiles(plan.sink));
    std::unique_ptr<BridgeServing> serving(new BridgeServing);
    serving->offer_ = std::move(offer);
    serving->deviceIp_ = deviceIp;
    if (plan.target == media::Target::castReceiver) {
        auto feed = std::make_shared<media::HlsFeed>(setup, plan.probe.live);
        feed->start();
        serving->path_ = server::addSegmentFeed(serving->offer_->mediaServer(), feed);
        serving->feed_ = std::move(feed);
        serving->mime_ = "application/vnd.apple.mpegurl";
    } else {
        auto feed = std::make_shared<media::PipelineFeed>(setup, plan.probe.live, plan.probe.duration);
        serving->path_ = server::addBridgeFeed(serving->offer_->mediaServer(), feed);
        serving->feed_ = std::move(feed);
        const cast::ProtocolEntry* spelled = cast::entryFor(plan.sink, cast::SinkFeature::mpegts);
        serving->mime_ = spelled ? spelled->mimeType : std::string("video/mpeg");
    }
    serving->pathText_ = media::describePath(decision, plan.probe);
    serving->transcoded_ = decision.transcoded();
    serving->media_.address = "http://" + host + ":" + std::to_string(port) + serving->path_;
    serving->media_.title = cast::addressTitle(target);
    serving->media_.type = server::MediaType{serving->mime_, server::MediaClass::video};
    return serving;
}

BridgeServing::~BridgeServing() {
    server::removeBridgeFeed(offer_->mediaServer(), path_);
    feed_->stop();
}

bool serveBridgeUntil(BridgeServing& serving, const std::function<void()>& waitForEnd,
                      const std::function<void()>& onSilent) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool silent = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; })) {
            if (serving.feed().lastEnd() == media::PipelineEnd::silent) {
                silent = true;
                hold.unlock();
                if (onSilent) onSilent();
                return;
            }
        }
    });
    waitForEnd();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watch.join();
    return silent;
}

namespace {

// Serves the source through the bridge and pushes the stream.
void pushBridged(DevicePort& port, const ChoosingPush& push, const media::Decision& decision,
                 const SessionOptions& options, StopWait& wait, const SessionView& view,
                 const std::function<void(const std::string&)>& notes, ChosenPush& out) {
    out.bridge.reset();
    if (push.beforeServing) push.beforeServing();
    const std::shared_ptr<server::LocalFileOffer> offer = push.localFile ? push.file.offer : push.offer;
    // A receiver shows a local file's subtitle as a text track of its own, whatever way the video goes: the
    // media server serves it (an .srt as WebVTT) beside the file, offered before the bridge starts so that
    // both are served on one address.
    std::optional<cast::SubtitleOffer> subtitle;
    if (push.localFile && out.plan.target == media::Target::castReceiver) {
        const LocalFile& file = push.file;
        const server::Offer offered =
            offer->offer(server::OfferedDevice{file.deviceIp, file.localIp, true}, file.ansiPath,
                         file.nativePath, file.subtitlePath, [&wait] { return wait.stopped(); });
        if (offered.status == server::OfferStatus::offered)
            subtitle = cast::localFileMediaOffer(offered, file.title).subtitle;
    }
    out.bridge = BridgeServing::start(offer, push.deviceIp, push.target, out.plan, decision, push.options);
    if (!out.bridge) {
        out.serveFailed = true;
        out.report = PushReport{};
        out.report.outcome = PushOutcome::offerFailed;
        out.report.offered.status = server::OfferStatus::serverNotStarted;
        return;
    }
    if (notes) notes(out.bridge->pathText());
    PushRequest request;
    ServedStream stream = out.bridge->stream();
    stream.media.subtitle = std::move(subtitle);
    request.media = std::move(stream);
    request.confirm = push.confirm;
    out.report = pushAndConfirm(port, request, options, wait, view);
    out.report.way = out.bridge->transcoded() ? Way::transcoded : Way::relayed;
}

// A Fling receiver sends no request headers and says nothing of what it plays: a channel bound to headers
// goes through the bridge (every stream copied) at once, a push it refuses once more through the bridge.
ChosenPush pushToFling(DevicePort& port, const discovery::CastDeviceFields& device, const ChoosingPush& push,
                       const SessionOptions& options, StopWait& wait, cast::SinkStore& sinks,
                       const SessionView& view, const std::function<void(const std::string&)>& notes) {
    ChosenPush out;
    BridgeOptions relay = push.options;
    relay.via = media::Choice::relay;
    const auto bridge = [&] {
        out.plan = planBridge(device, push.target, false, relay, sinks, push.probe);
        out.planned = true;
        if (!out.plan.probed) {
            out.probeFailure = out.plan.probe.failure;
            return;
        }
        pushBridged(port, push, out.plan.decision, options, wait, view, notes, out);
    };
    if (!push.options.userAgent.empty() || !push.options.referer.empty()) {
        bridge();
        return out;
    }
    PushRequest request;
    request.media = cast::addressOffer(push.target, push.title);
    request.confirm = push.confirm;
    out.report = pushAndConfirm(port, request, options, wait, view);
    if (out.report.outcome != PushOutcome::pushFailed ||
        out.report.push.result.outcome != CallOutcome::refused || wait.stopped())
        return out;
    if (notes) notes("the direct push was refused; trying once more through the bridge");
    out.afterDirect = true;
    const ChosenPush direct = std::move(out);
    out = ChosenPush{};
    out.afterDirect = true;
    bridge();
    // A source we cannot read either: the refusal is what the user is told.
    if (out.probeFailure.failed()) {
        out.report = direct.report;
        out.probeFailure = {};
    }
    return out;
}

}  // namespace

ChosenPush pushChoosing(DevicePort& port, const discovery::CastDeviceFields& device, const ChoosingPush& push,
                        const SessionOptions& options, StopWait& wait, cast::SinkStore& sinks,
                        const SessionView& view, const std::function<void(const std::string&)>& notes) {
    ChosenPush out;
    if (device.kind == discovery::kFlingReceiver && !push.localFile &&
        push.options.via != media::Choice::direct)
        return pushToFling(port, device, push, options, wait, sinks, view, notes);
    const bool receiver = device.kind == discovery::kCastReceiver;
    if ((device.kind == discovery::kUpnpRenderer || receiver) && push.options.via != media::Choice::direct) {
        out.plan = planBridge(device, push.target, push.localFile, push.options, sinks, push.probe);
        out.planned = true;
        if (!out.plan.probed && push.options.via == media::Choice::relay) {
            out.probeFailure = out.plan.probe.failure;
            return out;
        }
        if (out.plan.decision.bridged()) {
            pushBridged(port, push, out.plan.decision, options, wait, view, notes, out);
            return out;
        }
    }
    PushRequest request;
    if (push.localFile)
        request.media = push.file;
    else
        request.media = cast::addressOffer(push.target, push.title);
    request.confirm = push.confirm;
    out.report = pushAndConfirm(port, request, options, wait, view);
    // A renderer that took the push and never fetched it may play it without metadata: once more so.
    if (device.kind == discovery::kUpnpRenderer && neverFetched(out.report) && !wait.stopped()) {
        if (notes)
            notes("the device took the push but never fetched it; trying once more with empty metadata");
        out.emptyMetadata = true;
        if (auto* file = std::get_if<LocalFile>(&request.media))
            file->emptyMetadata = true;
        else
            std::get<cast::MediaOffer>(request.media).emptyMetadata = true;
        out.report = pushAndConfirm(port, request, options, wait, view);
    }
    // A direct push the renderer refused or never confirmed goes once more through the bridge, when the
    // source could be read.
    if (!out.planned || !out.plan.probed || !(receiver ? castBridgeMends : bridgeMends)(out.report) ||
        wait.stopped())
        return out;
    if (notes)
        notes(std::string("the direct push ") +
              (out.report.outcome == PushOutcome::unconfirmed ? "was not confirmed" : "was refused") +
              "; trying once more through the bridge");
    out.afterDirect = true;
    pushBridged(port, push, bridgedAfterDirect(out.plan, push.localFile), options, wait, view, notes, out);
    return out;
}

PushProcedure choosingProcedure(discovery::CastDeviceFields device, ChoosingPush push,
                                std::shared_ptr<cast::SinkStore> sinks) {
    auto serving = std::make_shared<std::unique_ptr<BridgeServing>>();
    return [device = std::move(device), push = std::move(push), sinks = std::move(sinks), serving](
               DevicePort& port, const SessionOptions& options, StopWait& wait, const SessionView& view,
               SourceSeek*& sourceSeek) {
        ChosenPush chosen = pushChoosing(port, device, push, options, wait, *sinks, view);
        *serving = std::move(chosen.bridge);
        sourceSeek = *serving ? (*serving)->sourceSeek() : nullptr;
        if (chosen.probeFailure.failed()) {
            chosen.report.outcome = PushOutcome::pushFailed;
            chosen.report.push.result = {CallOutcome::failed, 0, media::failureText(chosen.probeFailure)};
        }
        return chosen.report;
    };
}

}  // namespace mivuno::session
