// The machine's IPv4 interfaces as the system lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivuno::platform {

struct Ipv4Interface {
    std::string name;     // "lo", "eth0"; an interface with several addresses appears once per address
    std::string address;  // dotted IPv4 text
    std::string netmask;  // dotted IPv4 text; empty when the system gives none
    bool up = false;
    bool multicast = false;
    bool loopback = false;
};

// Every IPv4 address of every interface, in the order the system reports them (interfaces in order, and
// within one its addresses in order). nullopt when the system cannot list its interfaces.
std::optional<std::vector<Ipv4Interface>> listIpv4Interfaces();

}  // namespace mivuno::platform
