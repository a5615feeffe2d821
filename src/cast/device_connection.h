// TCP connections from a push to a cast device, with time-outs so that a device that accepts and then stays
// silent cannot hold the caller (the push runs on the GUI thread).
#pragma once

#include "discovery/cast_device.h"
#include "platform/net.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::cast {

struct CastTimeouts {
    int connectMs = 3000;  // connecting to the device
    int ioMs = 5000;       // each send, and the whole reading of each reply
};

// The text of a record field (up to its terminator, never past the field) comes from the record's own header.
using discovery::fieldText;

enum class ConnectResult { connected, noSocket, failed };

// Creates a TCP socket into `out` and connects it to ip:port with the connect time-out; the send and receive
// time-outs are set to ioMs. noSocket when no socket could be created, failed when the connection could not
// be made in time (refused, unreachable, empty or invalid ip, time-out).
ConnectResult openDeviceConnection(platform::Socket& out, const std::string& ip, std::uint16_t port,
                                   const CastTimeouts& timeouts);

// Sends all of data within timeoutMs in all, however slowly the peer takes it. False when the peer has
// closed, on an error, or when the time is up.
bool sendWithin(platform::Socket& socket, std::string_view data, int timeoutMs);

// True while the connection looks usable for another request: the peer has not closed or reset it and has
// sent nothing unasked for. Does not wait.
bool connectionStillOpen(const platform::Socket& socket);

// Half-closes the connection for sending; false when the system refuses.
bool shutdownSending(platform::Socket& socket);

}  // namespace mivuno::cast
