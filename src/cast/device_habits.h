// How devices behave where they part from what their protocols promise, and what a push does about each
// behaviour, in one place: the retries of the push to a UPnP renderer (upnp_push.cpp), the renderer refusals
// the bridge may mend and the renderer that never fetches a push with metadata (the choosing push,
// session/bridge_push.cpp), and what a Cast receiver plays by its model. Each rule says which behaviour it
// answers.
#pragma once

#include "discovery/cast_device.h"

#include <chrono>
#include <string_view>

namespace mivuno::cast {

// The UPnP error codes the rules speak of.
inline constexpr int kTransitionNotAvailable = 701;
inline constexpr int kIllegalMimeType = 714;
inline constexpr int kResourceNotFound = 716;
inline constexpr int kActionFailed = 500;

// Many renderers refuse SetAVTransportURI with 714 (illegal MIME type) for one spelling of the protocolInfo
// type and take the other (video/* or the media's own type): the address is set once more with the spelling
// not sent yet.
bool setsUriAgainWithOtherType(int faultCode);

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

// A renderer refuses a direct push for the media's type (714), its address or resource (716), a transition it
// cannot make with it (701), or with a bare action failure (500) where the bridge's MPEG-TS, from our own
// media server, may play: such a refusal goes once more through the bridge.
bool bridgeMendsRefusal(int faultCode);

// What a Cast receiver's media player plays beyond the list every receiver plays, by the model it names in
// its TXT record ("md"), as the makers list each model's codecs; nothing more for any other model.
struct ModelCodecs {
    bool hevc = false;
    bool ac3 = false;  // AC3 and E-AC3
};
ModelCodecs castReceiverCodecs(std::string_view model);

}  // namespace mivuno::cast
