// The bridge in mivuno-cli push: what the source is (probe), what the renderer plays (its Sink), the
// decision, and the push of the bridge's own address when the decision bridges, served until SIGINT or
// SIGTERM.
#pragma once

#include "cast/didl_lite.h"
#include "cast/protocol_info.h"
#include "discovery/cast_device.h"
#include "media/decision.h"
#include "media/probe.h"

#include <functional>
#include <string>
#include <vector>

namespace mivuno::cli {

struct BridgeOptions {
    media::Choice via = media::Choice::automatic;
    std::string userAgent;
    std::string referer;
};

struct BridgePlan {
    bool probed = false;  // the probe read the source (else decision is direct and probe.error says why)
    media::ProbeResult probe;
    std::vector<cast::ProtocolEntry> sink;  // empty when unknown
    media::Decision decision;
};

// Probes the source (with the options' headers) and reads the renderer's Sink; decides. A source the probe
// cannot read is pushed directly unless --via relay was asked (the renderer may reach what we cannot).
BridgePlan planBridge(const discovery::CastDevice& record, const std::string& target, bool localFile,
                      const BridgeOptions& options);

// The decision for a direct push that the renderer refused or never confirmed: the same streams copied or
// transcoded, through the bridge.
media::Decision bridgedAfterDirect(const BridgePlan& plan, bool localFile);

// Serves the source through the bridge on the address facing the device, pushes that address (typed as the
// renderer's Sink spells MPEG-TS, else video/mpeg) with pushOffer (the push and its confirmation: an exit
// status), names the path on stderr ("via relay: video h264 copied, audio aac copied") and serves until
// SIGINT or SIGTERM. The exit status: the push's, or 3 when the source fell silent ("频道无响应").
int pushThroughBridge(const discovery::CastDevice& record, const std::string& target, const BridgePlan& plan,
                      const media::Decision& decision, const BridgeOptions& options,
                      const std::function<int(const cast::MediaOffer&)>& pushOffer);

}  // namespace mivuno::cli
