// The JSON payloads of a Cast receiver's control connection: the requests this system sends and the reading
// of the receiver's answers. Pure functions over text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::castv2 {

// The Default Media Receiver: the receiver's own player for a media address.
inline constexpr const char* kDefaultMediaReceiver = "CC1AD845";

// The track id of a LOAD's subtitle.
inline constexpr int kCastSubtitleTrack = 1;

struct CastLoad {
    std::string contentId;    // the media address
    std::string contentType;  // its MIME type
    bool live = false;        // streamType LIVE, else BUFFERED
    std::string title;
    // The address of a WebVTT subtitle, sent as the media's one text track and made active; empty for none.
    std::string subtitleAddress;
};

std::string castConnectPayload();
std::string castClosePayload();
std::string castPingPayload();
std::string castPongPayload();
std::string castReceiverStatusRequest(std::int64_t requestId);
std::string castLaunchRequest(std::int64_t requestId, std::string_view appId);
std::string castVolumeLevelRequest(std::int64_t requestId, double level);
std::string castMutedRequest(std::int64_t requestId, bool muted);
std::string castLoadRequest(std::int64_t requestId, const CastLoad& load);
// PLAY, PAUSE, STOP or GET_STATUS of the media session (GET_STATUS without a session asks for all).
std::string castMediaRequest(std::int64_t requestId, std::string_view type,
                             std::optional<std::int64_t> mediaSessionId);
std::string castSeekRequest(std::int64_t requestId, std::int64_t mediaSessionId, double seconds);

struct CastApplication {
    std::string appId;
    std::string sessionId;
    std::string transportId;
    std::string displayName;
};

struct CastMediaStatus {
    std::int64_t mediaSessionId = 0;
    std::string playerState;  // IDLE, BUFFERING, PLAYING, PAUSED (as sent)
    std::string idleReason;   // CANCELLED, INTERRUPTED, FINISHED, ERROR; empty when none
    double currentTime = 0;
    std::optional<double> duration;  // media.duration, when the receiver knows it
    std::string contentId;           // media.contentId, when the status carries the media
};

struct CastReply {
    bool ok = false;  // false: the payload is not JSON, or not an object with a string "type"
    std::string why;  // for !ok: what was wrong, in English
    std::string type;
    std::optional<std::int64_t> requestId;
    // RECEIVER_STATUS
    std::vector<CastApplication> applications;
    std::optional<double> volumeLevel;
    std::optional<bool> muted;
    // MEDIA_STATUS: its first status entry, when it has one
    std::optional<CastMediaStatus> media;
    // LOAD_FAILED, LOAD_CANCELLED, INVALID_REQUEST, LAUNCH_ERROR: the reason given, or empty
    std::string reason;
};

CastReply readCastReply(std::string_view payload);

}  // namespace mivuno::castv2
