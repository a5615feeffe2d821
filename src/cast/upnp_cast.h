// The push to a UPnP renderer: Stop, SetAVTransportURI and Play, each read to the end of its reply.
#pragma once

#include "cast/device_connection.h"
#include "discovery/cast_device.h"
#include "platform/message_sink.h"

#include <string_view>

namespace mivuno::cast {

// Makes the renderer play address (ANSI text, any length). Reads ip, port, hostPort and controlPath of the
// device. Result: 0 when all three requests were sent (the replies are not judged); 1 when a failure was
// shown through messages; -1 when the first connection could not be made (no message).
//
// Each reply is read to its end (Content-Length, last chunk or the peer's close). The next request goes on
// the same connection while the renderer keeps it open, else on a new one: many renderers close after every
// reply; a kept connection that the renderer closed meanwhile gets the request once more on a new one. A
// connect that does not succeed within 3 s, and a request whose sending and whole reply take more than 5 s,
// are failures of their step, so a device that accepts and stays silent ends the push instead of holding it.
int castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                       platform::MessageSink& messages, const CastTimeouts& timeouts = {});

}  // namespace mivuno::cast
