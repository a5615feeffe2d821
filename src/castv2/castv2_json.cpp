#include "castv2/castv2_json.h"

#include <nlohmann/json.hpp>

namespace mivuno::castv2 {
namespace {

using nlohmann::json;

std::string request(std::string_view type, std::int64_t requestId, json body = json::object()) {
    body["type"] = type;
    body["requestId"] = requestId;
    return body.dump();
}

// The value of key when it is a string; empty otherwise.
std::string stringAt(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> numberAt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

const json* objectAt(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

void readReceiverStatus(const json& status, CastReply& out) {
    if (const json* volume = objectAt(status, "volume")) {
        out.volumeLevel = numberAt(*volume, "level");
        const auto muted = volume->find("muted");
        if (muted != volume->end() && muted->is_boolean()) out.muted = muted->get<bool>();
    }
    const auto apps = status.find("applications");
    if (apps == status.end() || !apps->is_array()) return;
    for (const json& app : *apps) {
        if (!app.is_object()) continue;
        out.applications.push_back({stringAt(app, "appId"), stringAt(app, "sessionId"),
                                    stringAt(app, "transportId"), stringAt(app, "displayName")});
    }
}

void readMediaStatus(const json& entries, CastReply& out) {
    if (!entries.is_array() || entries.empty() || !entries.front().is_object()) return;
    const json& s = entries.front();
    CastMediaStatus media;
    const auto id = s.find("mediaSessionId");
    if (id != s.end() && id->is_number_integer()) media.mediaSessionId = id->get<std::int64_t>();
    media.playerState = stringAt(s, "playerState");
    media.idleReason = stringAt(s, "idleReason");
    media.currentTime = numberAt(s, "currentTime").value_or(0);
    if (const json* m = objectAt(s, "media")) {
        media.duration = numberAt(*m, "duration");
        media.contentId = stringAt(*m, "contentId");
    }
    out.media = media;
}

}  // namespace

std::string castConnectPayload() {
    return json{{"type", "CONNECT"}, {"origin", json::object()}}.dump();
}
std::string castClosePayload() {
    return json{{"type", "CLOSE"}}.dump();
}
std::string castPingPayload() {
    return json{{"type", "PING"}}.dump();
}
std::string castPongPayload() {
    return json{{"type", "PONG"}}.dump();
}
std::string castReceiverStatusRequest(std::int64_t requestId) {
    return request("GET_STATUS", requestId);
}
std::string castLaunchRequest(std::int64_t requestId, std::string_view appId) {
    return request("LAUNCH", requestId, {{"appId", appId}});
}
std::string castVolumeLevelRequest(std::int64_t requestId, double level) {
    return request("SET_VOLUME", requestId, {{"volume", {{"level", level}}}});
}
std::string castMutedRequest(std::int64_t requestId, bool muted) {
    return request("SET_VOLUME", requestId, {{"volume", {{"muted", muted}}}});
}
std::string castLoadRequest(std::int64_t requestId, const CastLoad& load) {
    json media = {{"contentId", load.contentId},
                  {"contentType", load.contentType},
                  {"streamType", load.live ? "LIVE" : "BUFFERED"},
                  {"metadata", {{"metadataType", 0}, {"title", load.title}}}};
    json body = {{"autoplay", true}, {"currentTime", 0}};
    if (!load.subtitleAddress.empty()) {
        media["tracks"] = json::array({{{"trackId", kCastSubtitleTrack},
                                        {"type", "TEXT"},
                                        {"subtype", "SUBTITLES"},
                                        {"trackContentId", load.subtitleAddress},
                                        {"trackContentType", "text/vtt"},
                                        {"name", "Subtitles"}}});
        // White text with a dark edge on no background, readable over any picture.
        media["textTrackStyle"] = {{"foregroundColor", "#FFFFFFFF"},
                                   {"backgroundColor", "#00000000"},
                                   {"edgeType", "OUTLINE"},
                                   {"edgeColor", "#000000FF"}};
        body["activeTrackIds"] = json::array({kCastSubtitleTrack});
    }
    body["media"] = std::move(media);
    return request("LOAD", requestId, std::move(body));
}
std::string castMediaRequest(std::int64_t requestId, std::string_view type,
                             std::optional<std::int64_t> mediaSessionId) {
    json body = json::object();
    if (mediaSessionId) body["mediaSessionId"] = *mediaSessionId;
    return request(type, requestId, body);
}
std::string castSeekRequest(std::int64_t requestId, std::int64_t mediaSessionId, double seconds) {
    return request("SEEK", requestId, {{"mediaSessionId", mediaSessionId}, {"currentTime", seconds}});
}

CastReply readCastReply(std::string_view payload) {
    CastReply out;
    const json parsed = json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) {
        out.why = "a message that is not JSON";
        return out;
    }
    if (!parsed.is_object() || !parsed.contains("type") || !parsed["type"].is_string()) {
        out.why = "a message without a type";
        return out;
    }
    out.ok = true;
    out.type = parsed["type"].get<std::string>();
    const auto id = parsed.find("requestId");
    if (id != parsed.end() && id->is_number_integer()) out.requestId = id->get<std::int64_t>();
    out.reason = stringAt(parsed, "reason");
    if (out.type == "RECEIVER_STATUS") {
        if (const json* status = objectAt(parsed, "status")) readReceiverStatus(*status, out);
    } else if (out.type == "MEDIA_STATUS") {
        const auto status = parsed.find("status");
        if (status != parsed.end()) readMediaStatus(*status, out);
    }
    return out;
}

}  // namespace mivuno::castv2
