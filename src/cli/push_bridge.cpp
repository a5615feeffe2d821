/*
 * Plans a push from a probe of the source and the renderer's Sink, and can serve the source
 * through a local media server when it is not pushed directly. planBridge gathers the facts and
 * the decision; bridgedAfterDirect turns a direct decision into a bridged one for a second try.
 * pushThroughBridge takes the plan and a decision, registers a feed with the server, pushes the
 * feed's address through the caller's function and serves until a termination signal. Plan and
 * decision are separate arguments, so one plan can serve both tries.
 */
#include "cli/push_bridge.h"

#include "cast/connection_manager.h"
#include "cli/verbs.h"
#include "media/bridge_feed.h"
#include "platform/signals.h"
#include "server/bridge_stream.h"
#include "server/local_file_offer.h"
#include "server/media_types.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace mivuno::cli {
namespace {

// The unknown answer is kept apart from no, so the decision can tell a renderer that lacks a
// feature from one whose Sink does not say.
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

// The values are matched to the fields of media::RendererPlays by position alone. Changing the
// order here or there would silently swap features, as all of them have the same type.
media::RendererPlays rendererPlays(const std::vector<cast::ProtocolEntry>& sink) {
    auto of = [&](cast::SinkFeature feature) { return playsOf(cast::sinkSupports(sink, feature)); };
    return {of(cast::SinkFeature::hls),  of(cast::SinkFeature::dash), of(cast::SinkFeature::mpegts),
            of(cast::SinkFeature::mp4),  of(cast::SinkFeature::mkv),  of(cast::SinkFeature::h264),
            of(cast::SinkFeature::hevc), of(cast::SinkFeature::aac),  of(cast::SinkFeature::ac3),
            of(cast::SinkFeature::mp3)};
}

// The DLNA.ORG_PN profiles of the Sink's video entries ("" for an entry without one).
std::vector<std::string> videoProfiles(const std::vector<cast::ProtocolEntry>& sink) {
    std::vector<std::string> out;
    for (const cast::ProtocolEntry& entry : sink)
        if (entry.mimeType.rfind("video/", 0) == 0) out.push_back(entry.profile);
    return out;
}

}  // namespace

BridgePlan planBridge(const discovery::CastDevice& record, const std::string& target, bool localFile,
                      const BridgeOptions& options) {
    BridgePlan plan;
    // A failed probe does not end the planning: it is recorded in probed, and the choice below
    // still yields a plan.
    plan.probe = media::probeSource({target, options.userAgent, options.referer});
    plan.probed = plan.probe.ok;
    const discovery::CastDeviceFields fields = record.snapshot();
    // What the renderer plays matters only for a source that could be read.
    if (plan.probed && fields.kind == discovery::kUpnpRenderer &&
        !fieldText(fields.descriptionPath).empty()) {
        // An unknown Sink leaves plan.sink empty, and the decision is then made from an empty list
        // instead of failing.
        const cast::SinkRead read = cast::readRendererSink(fields);
        if (!read.unknown()) plan.sink = read.entries;
    }
    // A probed source goes through media::decide. An unprobed one is bridged only when relay was
    // asked for: a local file by remux, anything else by relay. In the remaining case the plan
    // keeps its default decision.
    if (plan.probed)
        plan.decision = media::decide(plan.probe, rendererPlays(plan.sink), options.via, localFile);
    else if (options.via == media::Choice::relay)
        plan.decision = {localFile ? media::Path::remux : media::Path::relay, false, false};
    return plan;
}

// Only a direct path is replaced; a decision that already bridges comes back unchanged. The other
// members are kept either way, so what was decided about the streams still holds.
media::Decision bridgedAfterDirect(const BridgePlan& plan, bool localFile) {
    media::Decision d = plan.decision;
    if (d.path == media::Path::direct) d.path = localFile ? media::Path::remux : media::Path::relay;
    return d;
}

int pushThroughBridge(const discovery::CastDevice& record, const std::string& target, const BridgePlan& plan,
                      const media::Decision& decision, const BridgeOptions& options,
                      const std::function<int(const cast::MediaOffer&)>& pushOffer) {
    const std::string deviceIp(fieldText(record.snapshot().ip));
    // Before the media server's and the pipeline's threads start: the signals that end the serving are taken
    // by the one wait below.
    platform::blockTerminationSignals();
    platform::IgnoreSigpipe ignoreSigpipe;
    server::LocalFileOffer offer;
    offer.listLocalAddresses();
    offer.startIfStopped();
    const std::string host = offer.addressFor(deviceIp);
    const std::uint16_t port = server::mediaServerPort(offer.mediaServer());
    // Both are needed to build the address: an empty host means none was found for this device,
    // and port 0 that the server has no port. Leaving here is simple because no feed has been
    // registered yet.
    if (host.empty() || port == 0) {
        std::fprintf(stderr, "mivuno-cli push: the media server could not start on an address facing %s\n",
                     deviceIp.c_str());
        return kExitFailed;
    }
    media::PipelineSpec spec;
    spec.source = {target, options.userAgent, options.referer};
    spec.decision = decision;
    spec.maxHeight = media::pictureHeightLimit(videoProfiles(plan.sink));
    auto feed = std::make_shared<media::PipelineFeed>(spec, plan.probe.live, plan.probe.duration);
    // The feed is registered before the push, since the renderer may fetch the address as soon as
    // it is told of it. The returned path is also the key for removing the feed at the end.
    const std::string path = server::addBridgeFeed(offer.mediaServer(), feed);
    // The Sink's own MIME spelling for MPEG-TS is preferred because a renderer may match the type
    // literally; video/mpeg is used when no entry is found.
    const cast::ProtocolEntry* spelled = cast::entryFor(plan.sink, cast::SinkFeature::mpegts);
    const std::string mime = spelled ? spelled->mimeType : std::string("video/mpeg");
    cast::MediaOffer pushed;
    pushed.address = "http://" + host + ":" + std::to_string(port) + path;
    pushed.title = cast::addressTitle(target);
    pushed.type = server::MediaType{mime, server::MediaClass::video};
    std::fprintf(stderr, "mivuno-cli push: %s\n", media::describePath(decision, plan.probe).c_str());

    int status = pushOffer(pushed);
    // Only kExitFailed skips the serving. A push that ended with kExitNoAnswer is still served, as
    // the renderer may yet start to play.
    if (status != kExitFailed) {
        // The source falling silent is told when it happens; the serving ends with the signal.
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> hold(lock);
            // Wakes every 500 ms to look at the feed, or at once when done is set. wait_for
            // returns false on a timeout, which is the only case that enters the body.
            while (!changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; })) {
                if (feed->lastEnd() == media::PipelineEnd::silent) {
                    std::fprintf(stderr, "mivuno-cli push: %s\n", media::kSilentSourceText);
                    // Replaces the push's own status and ends just this thread. The main thread
                    // goes on serving until the signal, so the message appears well before the
                    // exit status does.
                    status = kExitNoAnswer;
                    return;
                }
            }
        });
        std::fprintf(stderr, "mivuno-cli push: serving the bridge until SIGINT or SIGTERM\n");
        platform::waitForTerminationSignal();
        {
            // Set under the mutex so that the watcher cannot test done, miss the notification and
            // sleep through another interval.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        changed.notify_all();
        // The join must come before status is returned, because the watcher may still be writing
        // it. It also has to precede the end of this block, where the mutex and condition variable
        // it uses are destroyed.
        watch.join();
    }
    // The path is removed before the feed is stopped, so that new requests do not find a feed that
    // has already ended. This part runs after a failed push too.
    server::removeBridgeFeed(offer.mediaServer(), path);
    feed->stop();
    offer.withdraw();
    server::waitForIdle(offer.mediaServer(), 3000);
    return status;
}

}  // namespace mivuno::cli
