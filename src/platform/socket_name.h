// The local end of a connected socket: the address this machine is reached at on that connection.
#pragma once

#include "platform/net.h"

#include <string>

namespace mivuno::platform {

// The dotted IPv4 address the socket is bound to on this machine (for an accepted connection: the address
// the peer connected to); empty when the socket has none or the system does not tell.
std::string localIpv4(const Socket& socket);

}  // namespace mivuno::platform
