// Which of the machine's interfaces a Search sends its M-SEARCH and mDNS queries from and joins the SSDP and
// mDNS groups on.
#pragma once

#include "platform/interfaces.h"

#include <string>
#include <vector>

namespace mivuno::discovery {

// The addresses to search from: each interface that is up, can send multicast and has an IPv4 address, one
// entry per address, in the system's order, each address once. Loopback counts only when multicast is on for
// it (as in a private test network); it is off on a normal machine.
std::vector<platform::Ipv4Interface> searchInterfaces(const std::vector<platform::Ipv4Interface>& all);

}  // namespace mivuno::discovery
