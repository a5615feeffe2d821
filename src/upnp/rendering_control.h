// RenderingControl calls as pure functions: GetVolume/SetVolume and GetMute/SetMute on the Master channel,
// and the reading of their replies. A builder gives nullopt when the target is unsafe (see buildSoapRequest)
// or the value is out of range.
#pragma once

#include "upnp/soap_reply.h"
#include "upnp/soap_request.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::upnp {

inline constexpr int kVolumeMax = 100;

std::optional<std::string> getVolumeRequest(const ControlTarget& target);
// volume 0..kVolumeMax; anything else gives nullopt.
std::optional<std::string> setVolumeRequest(const ControlTarget& target, int volume);
std::optional<std::string> getMuteRequest(const ControlTarget& target);
std::optional<std::string> setMuteRequest(const ControlTarget& target, bool mute);

// CurrentVolume as a number 0..65535 (the UPnP range; devices scale 0..100 but some send more); a response
// without one, or with text that is not such a number, is bad.
ControlReply<int> parseVolumeReply(std::string_view body);
// CurrentMute "1"/"0", also "true"/"false" in any letter case; anything else is bad.
ControlReply<bool> parseMuteReply(std::string_view body);

}  // namespace mivuno::upnp
