// TCP connections from a push to a cast device, with time-outs so that a device that accepts and then stays
// silent cannot hold the caller.
#pragma once

#include "discovery/cast_device.h"
#include "http/exchange.h"
#include "platform/net.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::cast {

struct CastTimeouts {
    int connectMs = 3000;  // connecting to the device
    int ioMs = 5000;       // each send, and each exchange of a request and its whole reply
};

// The text of a record field (up to its terminator, never past the field) comes from the record's own header.
using discovery::fieldText;

// How a connect to a device ended (connected, noSocket, refused, unreachable, timedOut, failed).
using ConnectResult = http::ConnectStatus;

// Sends all of data within timeoutMs in all, however slowly the peer takes it: ok, closed when the peer has
// closed, timeout when the time is up, error otherwise.
platform::IoStatus sendWithin(platform::Socket& socket, std::string_view data, int timeoutMs);

// Half-closes the connection for sending; false when the system refuses.
bool shutdownSending(platform::Socket& socket);

}  // namespace mivuno::cast
