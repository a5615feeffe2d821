// AVTransport control calls as pure functions: the requests (SetAVTransportURI with metadata built from the
// media, Play, Pause, Stop, Seek, GetTransportInfo, GetPositionInfo, GetMediaInfo) and the reading of their
// replies into plain values. A builder gives nullopt when the target's path, host or service type is unsafe
// (see buildSoapRequest); every text argument is UTF-8.
#pragma once

#include "cast/transport_state.h"
#include "upnp/didl_lite.h"
#include "upnp/soap_reply.h"
#include "upnp/soap_request.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::upnp {

using cast::MediaOffer;
using cast::TransportState;

// The SOAP body of SetAVTransportURI: CurrentURI is the address escaped once; CurrentURIMetaData is the
// DIDL-Lite document (buildDidlLite, which escapes its own text) escaped again as the element's text, or
// nothing for an offer with emptyMetadata.
// (AVTransport:1; setAvTransportUriRequest puts the same arguments in the target's service type.)
std::string setAvTransportUriBody(const MediaOffer& offer,
                                  ProtocolInfoType choice = ProtocolInfoType::asKnown);

std::optional<std::string> setAvTransportUriRequest(const ControlTarget& target, const MediaOffer& offer,
                                                    ProtocolInfoType choice = ProtocolInfoType::asKnown);
std::optional<std::string> playRequest(const ControlTarget& target);  // Speed 1
std::optional<std::string> pauseRequest(const ControlTarget& target);
std::optional<std::string> stopRequest(const ControlTarget& target);
// Unit REL_TIME (or the unit given: ABS_TIME alike), Target H:MM:SS (formatMediaTime; the fraction is
// dropped); for ABS_COUNT the Target is a count, the position's whole seconds. unit must be one of
// cast::kSeekUnits (nullopt otherwise).
std::optional<std::string> seekRequest(const ControlTarget& target, std::chrono::milliseconds position,
                                       std::string_view unit = "REL_TIME");
std::optional<std::string> getTransportInfoRequest(const ControlTarget& target);
std::optional<std::string> getPositionInfoRequest(const ControlTarget& target);
std::optional<std::string> getMediaInfoRequest(const ControlTarget& target);

struct TransportInfo {
    TransportState state = TransportState::unknown;  // CurrentTransportState (unknown for a text not known)
    std::string status;  // CurrentTransportStatus: OK, ERROR_OCCURRED ... (empty when not given)
};

struct PositionInfo {
    std::optional<std::chrono::milliseconds> position;  // RelTime; nullopt when unknown
    std::optional<std::chrono::milliseconds> duration;  // TrackDuration; nullopt when unknown
    std::string trackUri;                               // TrackURI; empty when missing or NOT_IMPLEMENTED
};

struct MediaInfo {
    std::string currentUri;                             // CurrentURI
    std::optional<std::chrono::milliseconds> duration;  // MediaDuration; nullopt when unknown
};

// The reply to an action without out-arguments (SetAVTransportURI, Play, Pause, Stop, Seek): a response to
// that action, a fault, or bad.
ControlReply<NoValue> parseActionReply(std::string_view body, std::string_view action);

// A response without CurrentTransportState is bad.
ControlReply<TransportInfo> parseTransportInfoReply(std::string_view body);
// Times that are missing, empty, NOT_IMPLEMENTED or unreadable are unknown (parseMediaTime).
ControlReply<PositionInfo> parsePositionInfoReply(std::string_view body);
ControlReply<MediaInfo> parseMediaInfoReply(std::string_view body);

}  // namespace mivuno::upnp
