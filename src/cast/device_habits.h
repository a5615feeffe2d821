// How devices behave where they part from what their protocols promise, and what a push does about each
// behaviour, in one place: the retries of the push to a UPnP renderer (upnp_push.cpp), the renderer refusals
// the bridge may mend and the renderer that never fetches a push with metadata (the choosing push,
// session/bridge_push.cpp), the television that asks its user to allow this device (the confirmation,
// session/session.cpp), the seek units a renderer allows (device_ports.cpp), and what a Cast receiver plays
// by its model. Each rule says which behaviour it answers.
#pragma once

#include "cast/transport_state.h"
#include "discovery/cast_device.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::cast {

// The UPnP error codes the rules speak of.
inline constexpr int kTransitionNotAvailable = 701;
inline constexpr int kIllegalMimeType = 714;
inline constexpr int kResourceNotFound = 716;
inline constexpr int kActionFailed = 500;
inline constexpr int kTransportLocked = 705;
inline constexpr int kSeekModeNotSupported = 710;

// Many renderers refuse SetAVTransportURI with 714 (illegal MIME type) for one spelling of the protocolInfo
// type and take the other (video/* or the media's own type): the address is set once more with the spelling
// not sent yet.
bool setsUriAgainWithOtherType(int faultCode);

// A television stopped from its own remote refuses SetAVTransportURI with 705 (transport is locked) until it
// is sent Stop: Stop, then the address is set once more (once).
bool stopsAndSetsUriAgain(int faultCode);

// A renderer still loading the address refuses Play with 701 (transition not available) for a moment: Play
// is sent again, at most kPlayRetries times, kPlayRetryPause apart, and never later than kPlayRetryWindow
// after the first Play.
inline constexpr int kPlayRetries = 3;
inline constexpr std::chrono::milliseconds kPlayRetryPause{500};
inline constexpr std::chrono::milliseconds kPlayRetryWindow{2000};
// Whether Play refused with faultCode is sent again after kPlayRetryPause, retriesDone retries and
// sinceFirstPlay after the first.
bool playsAgain(int faultCode, int retriesDone, std::chrono::steady_clock::duration sinceFirstPlay);

// Some renderers take a push whose metadata (DIDL-Lite) they dislike and never fetch the media: a UPnP
// renderer that took a push and never fetched it gets the same push once more with empty metadata.
bool pushesAgainWithoutMetadata(discovery::DeviceKind kind);

// Other renderers take SetAVTransportURI and Play with metadata they dislike, fetch nothing and are STOPPED
// within kEarlyStopWindow of the Play: such a push goes once more with empty metadata at once (where
// pushesAgainWithoutMetadata says so), and through the bridge when that one fails too. firstStopped: when the
// first poll that read STOPPED ended, from the accepted Play (nullopt: none did); fetched: the device fetched
// some of the media we serve, or said PLAYING.
inline constexpr std::chrono::milliseconds kEarlyStopWindow{2000};
bool stoppedUnfetched(std::optional<std::chrono::milliseconds> firstStopped, bool fetched);

// A television that first asks its user to allow this device fetches nothing and stays TRANSITIONING while it
// asks; once the user answered it is STOPPED and needs Play again. A push still TRANSITIONING past
// kEarlyStopWindow with nothing fetched asks the user to allow the device on the TV, and the confirmation
// waits up to kAllowWait from then for the answer: the move from TRANSITIONING to STOPPED, after which Play
// is sent once more (and the confirmation starts anew from that Play).
inline constexpr std::chrono::milliseconds kAllowWait{30000};
bool asksToAllow(TransportState state, std::chrono::milliseconds sincePlay, bool fetched);
bool answeredAllow(TransportState before, TransportState now);

// Some renderers refuse Seek in REL_TIME with 701 or 710 and take another unit that their AVTransport's
// description allows (A_ARG_TYPE_SeekMode's allowed values): the units are tried in the order of kSeekUnits,
// each that is allowed, the one refused left out.
inline constexpr std::string_view kSeekUnits[] = {"REL_TIME", "ABS_TIME", "ABS_COUNT"};
bool seeksInOtherUnit(int faultCode);
// The units to try after a Seek in the unit `refused` was refused, in order: those of kSeekUnits that
// allowed names.
std::vector<std::string_view> otherSeekUnits(std::string_view refused,
                                             const std::vector<std::string>& allowed);

// A renderer refuses a direct push for the media's type (714), its address or resource (716), a transition it
// cannot make with it (701), or with a bare action failure (500) where the bridge's MPEG-TS, from our own
// media server, may play: such a refusal goes once more through the bridge. So does a push that stopped
// unfetched (stoppedUnfetched) once its push with empty metadata failed too.
bool bridgeMendsRefusal(int faultCode);

// What a Cast receiver's media player plays beyond the list every receiver plays, by the model it names in
// its TXT record ("md"), as the makers list each model's codecs; nothing more for any other model.
struct ModelCodecs {
    bool hevc = false;
    bool ac3 = false;  // AC3 and E-AC3
};
ModelCodecs castReceiverCodecs(std::string_view model);

}  // namespace mivuno::cast
