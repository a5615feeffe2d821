/*
 * Decides whether a source goes to a device directly or through the media server's bridge, and
 * carries the push out. pushChoosing plans with planBridge, pushes, and reads the resulting
 * PushReport to decide on another try, without metadata or through the bridge. BridgeServing puts
 * a feed on the media server and must outlive the playback, since its destructor withdraws the
 * path and stops the feed. choosingProcedure wraps this for a session and holds on to the serving
 * after the push; serveBridgeUntil watches a running feed for a silent end.
 */
#include "session/bridge_push.h"

#include "cast/device_habits.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "server/bridge_stream.h"
#include "server/media_address.h"
#include "server/media_types.h"
#include "upnp/upnp_push.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace mivuno::session {
namespace {

// The return after the switch also catches a value outside the three enumerators, so whatever is
// not a plain yes or no counts as unknown.
media::Plays playsOf(upnp::Support support) {
    switch (support) {
        case upnp::Support::yes:
            return media::Plays::yes;
        case upnp::Support::no:
            return media::Plays::no;
        case upnp::Support::unknown:
            break;
    }
    return media::Plays::unknown;
}

// The DLNA.ORG_PN profiles of the Sink's video entries ("" for an entry without one).
std::vector<std::string> videoProfiles(const std::vector<upnp::ProtocolEntry>& sink) {
    std::vector<std::string> out;
    for (const upnp::ProtocolEntry& entry : sink)
        if (entry.mimeType.rfind("video/", 0) == 0) out.push_back(entry.profile);
    return out;
}

// A refused outcome keeps its code in fault, any other in the result of the push call. bridgeMends
// asks for it only after refused and pushFailed.
int refusalCode(const PushReport& report) {
    return report.outcome == PushOutcome::refused ? report.fault.code : report.push.result.code;
}

}  // namespace

media::RendererPlays rendererPlays(const std::vector<upnp::ProtocolEntry>& sink) {
    auto of = [&](upnp::SinkFeature feature) { return playsOf(upnp::sinkSupports(sink, feature)); };
    // Filled by position, so the order here must stay that of the fields of media::RendererPlays.
    // Swapping two of them would still compile and exchange their answers.
    return {of(upnp::SinkFeature::hls),  of(upnp::SinkFeature::dash), of(upnp::SinkFeature::mpegts),
            of(upnp::SinkFeature::mp4),  of(upnp::SinkFeature::mkv),  of(upnp::SinkFeature::h264),
            of(upnp::SinkFeature::hevc), of(upnp::SinkFeature::aac),  of(upnp::SinkFeature::ac3),
            of(upnp::SinkFeature::mp3)};
}

// Only a yes is written. A codec the model is not credited with keeps the default of RendererPlays
// instead of becoming a no.
media::RendererPlays castReceiverPlays(std::string_view model) {
    const cast::ModelCodecs codecs = cast::castReceiverCodecs(model);
    media::RendererPlays out;
    if (codecs.hevc) out.hevc = media::Plays::yes;
    if (codecs.ac3) out.ac3 = media::Plays::yes;
    return out;
}

// The probe comes first because the Sink is read and a full decision made only for a source that
// could be read. What the device plays comes from its model for a Cast receiver and from the Sink
// for other kinds; a Sink that was not read stays an empty list.
BridgePlan planBridge(const discovery::CastDeviceFields& device, const std::string& target, bool localFile,
                      const BridgeOptions& options, upnp::SinkStore& sinks, const SourceProbe& probe) {
    BridgePlan plan;
    const media::SourceRequest source{target, options.userAgent, options.referer};
    // probe may be empty; media::probeSource then reads the source itself.
    plan.probe = probe ? probe(source) : media::probeSource(source);
    plan.probed = plan.probe.ok;
    const bool receiver = device.kind == discovery::kCastReceiver;
    plan.target = receiver ? media::Target::castReceiver : media::Target::upnpRenderer;
    // What the renderer plays matters only for a source that could be read.
    if (plan.probed && device.kind == discovery::kUpnpRenderer &&
        !discovery::fieldText(device.descriptionPath).empty()) {
        const upnp::SinkRead read = sinks.sinkOf(device);
        if (!read.unknown()) plan.sink = read.entries;
    }
    plan.plays = receiver ? castReceiverPlays(discovery::fieldText(device.model)) : rendererPlays(plan.sink);
    // Without a probe only an explicit relay still gets a path: remux for a local file, relay for
    // an address. With any other choice the decision keeps its default.
    if (plan.probed)
        plan.decision = media::decide(plan.probe, plan.plays, options.via, localFile, plan.target);
    else if (options.via == media::Choice::relay)
        plan.decision = {localFile ? media::Path::remux : media::Path::relay, false, false};
    return plan;
}

// Gives the decision for the second try, after a direct push did not work. For a Cast receiver it
// is worked out anew from the same probe; for a renderer the planned one is adapted.
media::Decision bridgedAfterDirect(const BridgePlan& plan, bool localFile) {
    if (plan.target == media::Target::castReceiver)
        return media::decideBridged(plan.probe, plan.plays, localFile, plan.target);
    media::Decision d = plan.decision;
    // Only a direct path is exchanged, the rest of the decision stays: an address planned as
    // direct becomes relay, a local file remux.
    if (d.path == media::Path::direct) d.path = localFile ? media::Path::remux : media::Path::relay;
    return d;
}

bool neverFetched(const PushReport& report) {
    if (report.outcome == PushOutcome::notFetched) return true;
    // An address we do not serve: the device never said it plays.
    return report.outcome == PushOutcome::unconfirmed && !report.served &&
           report.last.state != cast::TransportState::playing;
}

// Outcome and reason are tested first, so a refusal for another reason does not count here even
// when nothing was fetched.
bool stoppedUnfetched(const PushReport& report) {
    return report.outcome == PushOutcome::refused && report.reason == RefusalReason::stopped &&
           cast::stoppedUnfetched(report.firstStopped, report.fetched);
}

// An unconfirmed push, or one stopped unfetched, is mended whatever its code. Another refusal or a
// failed push is mended only if cast::bridgeMendsRefusal accepts its code, and the remaining
// outcomes are not mended.
bool bridgeMends(const PushReport& report) {
    if (report.outcome == PushOutcome::unconfirmed || stoppedUnfetched(report)) return true;
    if (report.outcome != PushOutcome::refused && report.outcome != PushOutcome::pushFailed) return false;
    return cast::bridgeMendsRefusal(refusalCode(report));
}

// Unlike bridgeMends, this weighs no error code. A refused outcome is enough, but a failed push
// counts only when the call itself was refused, not when it ended in some other way.
bool castBridgeMends(const PushReport& report) {
    switch (report.outcome) {
        case PushOutcome::unconfirmed:
        case PushOutcome::refused:
            return true;
        case PushOutcome::pushFailed:
            return report.push.result.outcome == cast::CallOutcome::refused;
        default:
            return false;
    }
}

std::unique_ptr<BridgeServing> BridgeServing::start(std::shared_ptr<server::LocalFileOffer> offer,
                                                    const std::string& deviceIp, const std::string& target,
                                                    const BridgePlan& plan, const media::Decision& decision,
                                                    const BridgeOptions& options) {
    offer->listLocalAddresses();
    const server::Offer listening = offer->listenFor(server::OfferedDevice{deviceIp, {}});
    const std::string& host = listening.host;
    const std::uint16_t port = listening.port;
    // Nothing has been built yet, so returning null leaves no feed or path behind. pushBridged
    // turns it into an offerFailed report.
    if (host.empty() || port == 0) return nullptr;
    media::PipelineSetup setup;
    setup.source = {target, options.userAgent, options.referer};
    setup.decision = decision;
    // planBridge reads the Sink only for a UPnP renderer, so for a Cast receiver the limit is
    // worked out from an empty list of profiles.
    setup.maxHeight = media::pictureHeightLimit(videoProfiles(plan.sink));
    std::unique_ptr<BridgeServing> serving(new BridgeServing);
    serving->offer_ = std::move(offer);
    serving->deviceIp_ = deviceIp;
    if (plan.target == media::Target::castReceiver) {
        auto feed = std::make_shared<media::HlsFeed>(setup, plan.probe.live);
        // Started before its path is added, so that no request can reach it through the media
        // server while it is not yet started.
        feed->start();
        serving->path_ = server::addSegmentFeed(serving->offer_->mediaServer(), feed);
        serving->feed_ = std::move(feed);
        serving->mime_ = "application/vnd.apple.mpegurl";
    } else {
        auto feed = std::make_shared<media::PipelineFeed>(setup, plan.probe.live, plan.probe.duration);
        serving->path_ = server::addBridgeFeed(serving->offer_->mediaServer(), feed);
        serving->feed_ = std::move(feed);
        // The renderer's own spelling of the MPEG-TS type is preferred, so that the push names a
        // type its Sink lists; "video/mpeg" serves when there is no such entry.
        const upnp::ProtocolEntry* spelled = upnp::entryFor(plan.sink, upnp::SinkFeature::mpegts);
        serving->mime_ = spelled ? spelled->mimeType : std::string("video/mpeg");
    }
    serving->host_ = host;
    serving->port_ = port;
    serving->pathText_ = media::describePath(decision, plan.probe);
    serving->transcoded_ = decision.transcoded();
    // path_ must begin with '/', since nothing is put between it and the port.
    serving->media_.address = "http://" + host + ":" + std::to_string(port) + serving->path_;
    serving->media_.title = cast::addressTitle(target);
    serving->media_.type = server::MediaType{serving->mime_, server::MediaClass::video};
    return serving;
}

// The path is withdrawn before the feed is stopped, so new requests are not led to a feed that is
// ending. offer_ is held by this object, which keeps the offer alive for the call.
BridgeServing::~BridgeServing() {
    server::removeBridgeFeed(offer_->mediaServer(), path_);
    feed_->stop();
}

// Runs waitForEnd on the calling thread while a second thread looks at the feed about every 500
// ms. onSilent is called at most once, on that second thread, and may be empty. Silence does not
// interrupt waitForEnd from here, so it must still return before this function can.
bool serveBridgeUntil(BridgeServing& serving, const std::function<void()>& waitForEnd,
                      const std::function<void()>& onSilent) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool silent = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        // wait_for returns the value of done, so the body runs only when 500 ms have passed
        // without the end. Once done is set the loop is left without another look at the feed.
        while (!changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; })) {
            if (serving.feed().lastEnd() == media::PipelineEnd::silent) {
                silent = true;
                // Released before the callback: with the lock still held, the calling thread could
                // not set done until onSilent had returned.
                hold.unlock();
                if (onSilent) onSilent();
                return;
            }
        }
    });
    waitForEnd();
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so the change cannot fall between the watcher's test of done and its
        // going to sleep, where the notification would be missed.
        done = true;
    }
    changed.notify_all();
    watch.join();
    // Read without the lock because the join has ended the only thread that writes it.
    return silent;
}

// Members not filled here, among them confirm, probe and beforeServing, keep their defaults until
// the caller sets them.
ChoosingPush choosingPush(PushSource source, std::shared_ptr<server::LocalFileOffer> offer,
                          std::string deviceIp, media::Choice via) {
    ChoosingPush push;
    push.source = std::move(source);
    push.offer = std::move(offer);
    push.deviceIp = std::move(deviceIp);
    push.via = via;
    return push;
}

namespace {

// Null when the source is an address. The pointer leads into push, so it holds only as long as
// push lives and its source is not replaced.
const FileSource* fileOf(const ChoosingPush& push) {
    return std::get_if<FileSource>(&push.source);
}

// What the probe and the bridge's pipeline read: the address, or the local file's path (the native one when
// known).
std::string targetOf(const ChoosingPush& push) {
    if (const FileSource* file = fileOf(push))
        return file->nativePath.empty() ? platform::ansiToUtf8(file->ansiPath) : file->nativePath;
    return std::get<AddressSource>(push.source).address;
}

// A local file is read without request headers, so userAgent and referer are left at their
// defaults for it.
BridgeOptions bridgeOptionsOf(const ChoosingPush& push) {
    BridgeOptions options;
    options.via = push.via;
    if (const auto* address = std::get_if<AddressSource>(&push.source)) {
        options.userAgent = address->userAgent;
        options.referer = address->referer;
    }
    return options;
}

// The local file as the session serves and pushes it, on the push's offer to its device (a Cast receiver's
// with any origin allowed), under its name.
LocalFile localFileOf(const ChoosingPush& push, const FileSource& source,
                      const discovery::CastDeviceFields& device) {
    LocalFile file;
    file.offer = push.offer;
    file.deviceIp = push.deviceIp;
    file.localIp = source.localIp;
    file.ansiPath = source.ansiPath;
    file.nativePath = source.nativePath;
    file.subtitlePath = source.subtitlePath;
    // Taken from targetOf, so the name comes from the native path when there is one and from the
    // converted ANSI path otherwise.
    file.title = std::string(platform::pathName(targetOf(push)));
    file.webReceiver = device.kind == discovery::kCastReceiver;
    return file;
}

// A push the device took and never fetched, or stopped at once having fetched nothing, may play without
// metadata: request (the push that out.report tells of) once more so, where the device habits say so.
void againWithoutMetadata(DevicePort& port, discovery::DeviceKind kind, PushRequest request,
                          const SessionOptions& options, StopWait& wait, const SessionView& view,
                          const PushNotes& notes, ChosenPush& out) {
    // The second try needs all three: a device kind with this habit, a session not stopped, and a
    // last report showing that nothing was fetched.
    if (!cast::pushesAgainWithoutMetadata(kind) || wait.stopped() ||
        !(neverFetched(out.report) || stoppedUnfetched(out.report)))
        return;
    if (notes) notes("the device took the push but never fetched it; trying once more with empty metadata");
    // request is this function's own copy, so the flag set in it below does not reach the
    // caller's. The last branch relies on MediaOffer being the one alternative left, as std::get
    // throws for any other.
    out.emptyMetadata = true;
    if (auto* local = std::get_if<LocalFile>(&request.media))
        local->emptyMetadata = true;
    else if (auto* stream = std::get_if<ServedStream>(&request.media))
        stream->media.emptyMetadata = true;
    else
        std::get<cast::MediaOffer>(request.media).emptyMetadata = true;
    // Replaces the first report, so whatever follows judges the second push alone.
    out.report = pushAndConfirm(port, request, options, wait, view);
}

// Serves the source through the bridge and pushes the stream, once more without metadata as a direct push
// would be (againWithoutMetadata).
void pushBridged(DevicePort& port, discovery::DeviceKind kind, const ChoosingPush& push,
                 const media::Decision& decision, const SessionOptions& options, StopWait& wait,
                 const SessionView& view, const PushNotes& notes, ChosenPush& out) {
    // An earlier serving is withdrawn first, so its path is gone before beforeServing runs and the
    // new feed is added.
    out.bridge.reset();
    if (push.beforeServing) push.beforeServing();
    // A receiver shows a local file's subtitle as a text track of its own, whatever way the video goes: the
    // media server serves it (an .srt as WebVTT) beside the file, offered before the bridge starts so that
    // both are served on one address.
    std::optional<cast::SubtitleOffer> subtitle;
    const FileSource* file = fileOf(push);
    if (file && out.plan.target == media::Target::castReceiver) {
        const server::Offer offered =
            push.offer->offer(server::OfferedDevice{push.deviceIp, file->localIp, true}, file->ansiPath,
                              file->nativePath, file->subtitlePath, [&wait] { return wait.stopped(); });
        // An offer that fails costs only the subtitle; the bridge is started all the same.
        if (offered.status == server::OfferStatus::offered)
            subtitle =
                cast::localFileMediaOffer(offered, std::string(platform::pathName(targetOf(push)))).subtitle;
    }
    out.bridge = BridgeServing::start(push.offer, push.deviceIp, targetOf(push), out.plan, decision,
                                      bridgeOptionsOf(push));
    // The report is built afresh because out may still hold that of an earlier direct push, which
    // would then pass for the result of this one.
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
    againWithoutMetadata(port, kind, std::move(request), options, wait, view, notes, out);
    // Written only now because againWithoutMetadata may have replaced the whole report; way, host
    // and port set earlier would be lost with the old one.
    out.report.way = out.bridge->transcoded() ? Way::transcoded : Way::relayed;
    // What a device that never fetched the stream is told of: the media server's address and port.
    out.report.offered.host = out.bridge->host();
    out.report.offered.port = out.bridge->port();
}

// A Fling receiver sends no request headers and says nothing of what it plays: a channel bound to headers
// goes through the bridge (every stream copied) at once, a push it refuses once more through the bridge.
ChosenPush pushToFling(DevicePort& port, const discovery::CastDeviceFields& device, const ChoosingPush& push,
                       const AddressSource& address, const SessionOptions& options, StopWait& wait,
                       upnp::SinkStore& sinks, const SessionView& view, const PushNotes& notes) {
    ChosenPush out;
    // The choice is forced to relay whatever the push asked for, so that planBridge does not
    // settle on the direct way again.
    BridgeOptions relay = bridgeOptionsOf(push);
    relay.via = media::Choice::relay;
    // Fills out with the plan and the bridged push. When the source cannot be read, only the
    // failure is recorded and nothing is pushed.
    const auto bridge = [&] {
        out.plan = planBridge(device, address.address, false, relay, sinks, push.probe);
        out.planned = true;
        if (!out.plan.probed) {
            out.probeFailure = out.plan.probe.failure;
            return;
        }
        pushBridged(port, device.kind, push, out.plan.decision, options, wait, view, notes, out);
    };
    if (!address.userAgent.empty() || !address.referer.empty()) {
        bridge();
        return out;
    }
    PushRequest request;
    request.media = cast::addressOffer(address.address, address.title);
    request.confirm = push.confirm;
    out.report = pushAndConfirm(port, request, options, wait, view);
    // Only a call the device refused goes on to the bridge. A push that failed in another way, a
    // later outcome such as unconfirmed, or a stopped session is returned as it stands.
    if (out.report.outcome != PushOutcome::pushFailed ||
        out.report.push.result.outcome != cast::CallOutcome::refused || wait.stopped())
        return out;
    if (notes) notes("the direct push was refused; trying once more through the bridge");
    out.afterDirect = true;
    // Kept aside because out starts afresh for the bridge; its report is put back if the source
    // turns out to be unreadable.
    const ChosenPush direct = std::move(out);
    out = ChosenPush{};
    // Set again, as the fresh ChosenPush has lost the mark made above.
    out.afterDirect = true;
    bridge();
    // A source we cannot read either: the refusal is what the user is told.
    if (out.probeFailure.failed()) {
        out.report = direct.report;
        // Cleared because choosingProcedure would otherwise overwrite the restored report with the
        // probe's failure.
        out.probeFailure = {};
    }
    return out;
}

}  // namespace

ChosenPush pushChoosing(DevicePort& port, const discovery::CastDeviceFields& device, const ChoosingPush& push,
                        const SessionOptions& options, StopWait& wait, upnp::SinkStore& sinks,
                        const SessionView& view, const PushNotes& notes) {
    ChosenPush out;
    const FileSource* file = fileOf(push);
    const bool localFile = file != nullptr;
    // A local file for a Fling receiver, or an explicit direct choice, passes by here and takes
    // the direct push below.
    if (device.kind == discovery::kFlingReceiver && !localFile && push.via != media::Choice::direct)
        return pushToFling(port, device, push, std::get<AddressSource>(push.source), options, wait, sinks,
                           view, notes);
    const bool receiver = device.kind == discovery::kCastReceiver;
    // Other device kinds and an explicit direct choice skip the plan. planned then stays false,
    // which also rules out the second try through the bridge further down.
    if ((device.kind == discovery::kUpnpRenderer || receiver) && push.via != media::Choice::direct) {
        out.plan = planBridge(device, targetOf(push), localFile, bridgeOptionsOf(push), sinks, push.probe);
        out.planned = true;
        // An unreadable source ends the push only when relay was asked for. With another choice
        // the failed probe is not reported, and the plan's decision is consulted as usual.
        if (!out.plan.probed && push.via == media::Choice::relay) {
            out.probeFailure = out.plan.probe.failure;
            return out;
        }
        if (out.plan.decision.bridged()) {
            pushBridged(port, device.kind, push, out.plan.decision, options, wait, view, notes, out);
            return out;
        }
    }
    PushRequest request;
    if (file) {
        request.media = localFileOf(push, *file, device);
    } else {
        const AddressSource& address = std::get<AddressSource>(push.source);
        request.media = cast::addressOffer(address.address, address.title);
    }
    request.confirm = push.confirm;
    out.report = pushAndConfirm(port, request, options, wait, view);
    // Comes before the bridge is considered, so the test below judges the last direct try. request
    // is not used again here and can be moved.
    againWithoutMetadata(port, device.kind, std::move(request), options, wait, view, notes, out);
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
    // This point is reached only if the planned decision was not a bridged one, so it cannot be
    // passed on as it is; bridgedAfterDirect supplies the one to use.
    pushBridged(port, device.kind, push, bridgedAfterDirect(out.plan, localFile), options, wait, view, notes,
                out);
    return out;
}

PushProcedure choosingProcedure(discovery::CastDeviceFields device, ChoosingPush push,
                                std::shared_ptr<upnp::SinkStore> sinks, PushNotes notes,
                                std::function<void(const ChosenPush&)> heard) {
    // Held through a shared_ptr because a closure with a unique_ptr in it could not be copied.
    // Copies of the procedure share this one slot, and the serving in it lives until it is
    // replaced or the last copy is gone.
    auto serving = std::make_shared<std::unique_ptr<BridgeServing>>();
    return [device = std::move(device), push = std::move(push), sinks = std::move(sinks),
            notes = std::move(notes), heard = std::move(heard),
            serving](DevicePort& port, const SessionOptions& options, StopWait& wait, const SessionView& view,
                     SourceSeek*& sourceSeek) {
        // A serving left by an earlier run stays up during this push, as the slot is refilled only
        // afterwards.
        ChosenPush chosen = pushChoosing(port, device, push, options, wait, *sinks, view, notes);
        // heard sees the result while it still owns the bridge, and before a probe failure is
        // written into its report.
        if (heard) heard(chosen);
        *serving = std::move(chosen.bridge);
        // Belongs to the serving just stored, so it must not be used once a later run has replaced
        // that one. It is null when nothing is bridged.
        sourceSeek = *serving ? (*serving)->sourceSeek() : nullptr;
        // With a probe failure still set, no push was made and the report says nothing of why. It
        // is turned into a failed call carrying the failure's text, so the session can treat it
        // like any other failed push.
        if (chosen.probeFailure.failed()) {
            chosen.report.outcome = PushOutcome::pushFailed;
            chosen.report.push.result = {cast::CallOutcome::failed, 0,
                                         media::failureText(chosen.probeFailure)};
        }
        return chosen.report;
    };
}

}  // namespace mivuno::session
