// The bridge in a push, shared by the window and the command-line tool: what the source is (probe), what the
// renderer plays (its Sink, read once per device), the decision, the bridge's stream served by the media
// server, and the push that chooses by itself: direct, or through the bridge, or direct first and through the
// bridge when the renderer refused or never confirmed it.
#pragma once

#include "discovery/cast_device.h"
#include "media/bridge_feed.h"
#include "media/decision.h"
#include "media/probe.h"
#include "server/local_file_offer.h"
#include "session/session.h"
#include "upnp/connection_manager.h"
#include "upnp/protocol_info.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mivuno::session {

struct BridgeOptions {
    media::Choice via = media::Choice::automatic;
    std::string userAgent;  // the source's headers, on every request of the probe and the pipeline
    std::string referer;
};

// What the source is, as the FFmpeg libraries find it (media::probeSource); a test puts its own in place.
using SourceProbe = std::function<media::ProbeResult(const media::SourceRequest& request)>;

struct BridgePlan {
    bool probed = false;  // the probe read the source (else decision is direct and probe.failure says why)
    media::ProbeResult probe;
    std::vector<upnp::ProtocolEntry> sink;  // empty when unknown
    media::RendererPlays plays;             // what the device plays, as its Sink or its model says
    media::Target target = media::Target::upnpRenderer;
    media::Decision decision;
};

// What the renderer plays, from its Sink (all unknown for an empty one).
media::RendererPlays rendererPlays(const std::vector<upnp::ProtocolEntry>& sink);

// What a Cast receiver plays beyond every receiver's list, by the model it names in its TXT record ("md"), as
// the device habits list it (cast::castReceiverCodecs): HEVC, and AC3 and E-AC3, where its model adds them;
// all unknown (the common list alone) for any other model.
media::RendererPlays castReceiverPlays(std::string_view model);

// Probes the source (with the options' headers) and, for a UPnP renderer, takes its Sink from sinks (read
// once per device); decides (for a Cast receiver, by what a receiver of its model plays). A source the probe
// cannot read is pushed directly unless relay was asked (the renderer may reach what we cannot).
BridgePlan planBridge(const discovery::CastDeviceFields& device, const std::string& target, bool localFile,
                      const BridgeOptions& options, upnp::SinkStore& sinks, const SourceProbe& probe = {});

// The decision for a direct push that the renderer refused or never confirmed: the same streams copied or
// transcoded, through the bridge (for a Cast receiver, every stream the bridge's MPEG-TS cannot carry to it
// transcoded too).
media::Decision bridgedAfterDirect(const BridgePlan& plan, bool localFile);

// A push the device took and never fetched: the media we serve was not fetched, or (an address) the time ran
// out and the device never said PLAYING.
bool neverFetched(const PushReport& report);

// A push the device took and stopped within moments of its Play, having fetched nothing
// (cast::stoppedUnfetched): refused, the device stopped.
bool stoppedUnfetched(const PushReport& report);

// A direct push that the bridge may mend: refused with a fault the device habits name
// (cast::bridgeMendsRefusal: the type, the address or the resource), stopped unfetched, or never confirmed.
bool bridgeMends(const PushReport& report);
// The same for a Cast receiver: LOAD_FAILED, the media ended with an error, or never confirmed.
bool castBridgeMends(const PushReport& report);

// The bridge's stream for one device, served by an offer's media server from start() until destroyed (then
// the path is withdrawn and the pipeline stopped): one continuous MPEG-TS for a UPnP renderer or a Fling
// receiver, a live HLS playlist of MPEG-TS segments for a Cast receiver (its web player plays MPEG-TS only
// so; the first pipeline starts at once, so the first segment is ready when the receiver asks).
class BridgeServing final : public SourceSeek {
  public:
    // Starts the offer's media server if needed; null when it cannot serve on an address facing deviceIp.
    static std::unique_ptr<BridgeServing> start(std::shared_ptr<server::LocalFileOffer> offer,
                                                const std::string& deviceIp, const std::string& target,
                                                const BridgePlan& plan, const media::Decision& decision,
                                                const BridgeOptions& options);
    ~BridgeServing() override;
    BridgeServing(const BridgeServing&) = delete;
    BridgeServing& operator=(const BridgeServing&) = delete;

    // What the device is told to play: the stream's address, typed as the Sink spells MPEG-TS (else
    // video/mpeg; the playlist's type for a receiver); its type names this serving's text, valid while the
    // serving lives.
    ServedStream stream() const { return {media_, offer_, deviceIp_}; }
    const std::string& pathText() const { return pathText_; }  // "via relay: video h264 copied, ..."
    const std::string& host() const { return host_; }          // where the media server serves it
    std::uint16_t port() const { return port_; }
    bool transcoded() const { return transcoded_; }
    media::BridgeControl& feed() { return *feed_; }
    // The session's seek of this stream: a source with an end (not live) restarts the pipeline at the time;
    // null for a live one (the device's own seek stays).
    SourceSeek* sourceSeek() { return feed_->live() ? nullptr : this; }
    bool seekSource(std::chrono::milliseconds at) override { return feed_->seek(at); }

  private:
    BridgeServing() = default;

    std::shared_ptr<server::LocalFileOffer> offer_;
    std::shared_ptr<media::BridgeControl> feed_;
    std::string deviceIp_;
    std::string path_;
    std::string pathText_;
    std::string host_;
    std::uint16_t port_ = 0;
    bool transcoded_ = false;
    std::string mime_;
    cast::MediaOffer media_;  // its type views mime_
};

// Waits in waitForEnd (the command-line tool's wait for SIGINT or SIGTERM) while a watcher tells onSilent
// once, when the source falls silent ("频道无响应"). True when it fell silent.
bool serveBridgeUntil(BridgeServing& serving, const std::function<void()>& waitForEnd,
                      const std::function<void()>& onSilent);

// An address to push, with the request headers its source needs: the bridge sends them on every request of
// the probe and the pipeline; a device is told the address alone.
struct AddressSource {
    std::string address;  // UTF-8
    std::string title;    // UTF-8; empty: from the address
    std::string userAgent;
    std::string referer;
};

// A local file to push. The device is shown its name (the part of its path after the last '/').
struct FileSource {
    std::string ansiPath;      // the path as the window holds it (code page 936)
    std::string nativePath;    // the path to open, when known
    std::string subtitlePath;  // native; empty: the one beside the file, if any
    std::string localIp;       // ours on the interface the device was found on (may be empty)
};

using PushSource = std::variant<AddressSource, FileSource>;

// A push that chooses its way by itself.
struct ChoosingPush {
    PushSource source;
    // Serves the local file, or the bridge's stream, on the address facing the device at deviceIp.
    std::shared_ptr<server::LocalFileOffer> offer;
    std::string deviceIp;
    media::Choice via = media::Choice::automatic;
    bool confirm = true;
    std::function<void()> beforeServing;  // runs once before the bridge's media server starts
    SourceProbe probe;                    // null: media::probeSource
};

// The choosing push of source, the one way the window and the command-line tool make it: offer serves a local
// file or the bridge's stream to the device at deviceIp; via is the user's choice of way.
ChoosingPush choosingPush(PushSource source, std::shared_ptr<server::LocalFileOffer> offer,
                          std::string deviceIp, media::Choice via);

struct ChosenPush {
    PushReport report;  // the last push made
    BridgePlan plan;
    bool planned = false;        // a UPnP renderer with a choice other than direct: the probe ran
    bool emptyMetadata = false;  // the device never fetched the push (or stopped it unfetched): it was tried
                                 // once more without metadata, directly or through the bridge
    bool afterDirect = false;    // the direct push was refused or unconfirmed; the bridge tried once more
    bool serveFailed = false;    // the bridge's media server could not start
    media::SourceFailure probeFailure;  // relay asked and the source could not be read: nothing was pushed
    std::unique_ptr<BridgeServing> bridge;  // serves while it lives; null for a direct push
    bool bridged() const { return bridge != nullptr; }
};

// Hears each step the user reads ("via relay: video h264 copied, audio aac copied", "the direct push was
// refused; trying once more through the bridge").
using PushNotes = std::function<void(const std::string&)>;

ChosenPush pushChoosing(DevicePort& port, const discovery::CastDeviceFields& device, const ChoosingPush& push,
                        const SessionOptions& options, StopWait& wait, upnp::SinkStore& sinks,
                        const SessionView& view = {}, const PushNotes& notes = {});

// The choosing push as a session's procedure (Session::push): sinks is shared by every push of the program;
// the bridge's stream, when one is served, lives as long as the procedure. chosen, when given, hears what was
// chosen on the session's worker before the outcome is told (its bridge, when set, lives as long as the
// session).
PushProcedure choosingProcedure(discovery::CastDeviceFields device, ChoosingPush push,
                                std::shared_ptr<upnp::SinkStore> sinks, PushNotes notes = {},
                                std::function<void(const ChosenPush&)> chosen = {});

}  // namespace mivuno::session
