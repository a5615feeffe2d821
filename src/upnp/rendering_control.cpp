#include "upnp/rendering_control.h"

#include "platform/text.h"

namespace mivuno::upnp {
namespace {

constexpr std::string_view kMaster = "<InstanceID>0</InstanceID><Channel>Master</Channel>";

std::optional<std::string> renderingRequest(const ControlTarget& target, std::string_view action,
                                            std::string_view arguments) {
    return buildSoapRequest(target, kRenderingControlUrn, action, arguments);
}

// The out-argument `name` of a response to `action`, read by `read`; bad when it is missing or unreadable.
template <typename T, typename Read>
ControlReply<T> readReply(std::string_view body, std::string_view action, std::string_view name, Read read) {
    const SoapReply reply = parseSoapReply(body, action);
    ControlReply<T> out;
    out.kind = reply.kind;
    out.fault = reply.fault;
    if (!out.ok()) return out;
    const std::string* text = reply.argument(name);
    const std::optional<T> value = text ? read(platform::trimWhiteSpace(*text)) : std::nullopt;
    if (!value) return {};
    out.value = *value;
    return out;
}

}  // namespace

std::optional<std::string> getVolumeRequest(const ControlTarget& target) {
    return renderingRequest(target, "GetVolume", kMaster);
}

std::optional<std::string> setVolumeRequest(const ControlTarget& target, int volume) {
    if (volume < 0 || volume > kVolumeMax) return std::nullopt;
    std::string arguments(kMaster);
    arguments.append("<DesiredVolume>").append(std::to_string(volume)).append("</DesiredVolume>");
    return renderingRequest(target, "SetVolume", arguments);
}

std::optional<std::string> getMuteRequest(const ControlTarget& target) {
    return renderingRequest(target, "GetMute", kMaster);
}

std::optional<std::string> setMuteRequest(const ControlTarget& target, bool mute) {
    std::string arguments(kMaster);
    arguments.append("<DesiredMute>").append(mute ? "1" : "0").append("</DesiredMute>");
    return renderingRequest(target, "SetMute", arguments);
}

ControlReply<int> parseVolumeReply(std::string_view body) {
    return readReply<int>(body, "GetVolume", "CurrentVolume",
                          [](std::string_view text) -> std::optional<int> {
                              // Five digits hold the whole UPnP range (ui2) and keep the sum small.
                              if (text.empty() || text.size() > 5) return std::nullopt;
                              int value = 0;
                              for (char c : text) {
                                  if (c < '0' || c > '9') return std::nullopt;
                                  value = value * 10 + (c - '0');
                              }
                              if (value > 65535) return std::nullopt;
                              return value;
                          });
}

ControlReply<bool> parseMuteReply(std::string_view body) {
    return readReply<bool>(body, "GetMute", "CurrentMute", [](std::string_view text) -> std::optional<bool> {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == "1" || lower == "true") return true;
        if (lower == "0" || lower == "false") return false;
        return std::nullopt;
    });
}

}  // namespace mivuno::upnp
