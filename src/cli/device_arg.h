// The DEVICE argument of push and the control verbs, turned into the record a discovery would have made:
// a upnp:// line as `search` prints it, a fling:// or cast:// receiver, a description address
// (http://IP:PORT/PATH, whose description is fetched), or a bare IP (a UPnP renderer found by a unicast
// search, or a Cast receiver found by mDNS).
#pragma once

#include "discovery/cast_device.h"

#include <string>

namespace mivuno::cli {

struct DeviceNeeds {
    bool fling = false;             // a fling:// receiver is accepted (push only)
    bool renderingControl = false;  // the RenderingControl path is needed (volume, mute)
};

// Fills record from the argument; kExitDone, or the exit status after a message on stderr that begins with
// "mivuno-cli VERB: " (usage errors end with the verb's usage). hostPort gets the device's "IP:PORT".
int resolveDevice(const char* verb, const char* argument, const DeviceNeeds& needs,
                  discovery::CastDevice& record, std::string& hostPort);

// A renderer's record from a upnp:// line (which names only the AVTransport) completed from a unicast search
// at its host: the description address and the services the renderer with that control path answered. False,
// with nothing said and the record as it was, for another record or when none answered.
bool describeByUnicastSearch(discovery::CastDevice& record);

// "SCHEME://..." with a scheme as RFC 3986 spells it (a letter, then letters, digits, '+', '-', '.').
bool hasUrlScheme(std::string_view text);

}  // namespace mivuno::cli
