/*
 * Filters the interface list in a single pass, so the result keeps the given order and, of several
 * entries with one address, the first.
 */
#include "discovery/ssdp_interfaces.h"

#include "platform/net.h"

#include <algorithm>

namespace mivuno::discovery {

std::vector<platform::Ipv4Interface> searchInterfaces(const std::vector<platform::Ipv4Interface>& all) {
    std::vector<platform::Ipv4Interface> out;
    for (const platform::Ipv4Interface& i : all) {
        if (!i.up || !i.multicast) continue;
        const auto address = platform::parseIpv4(i.address);
        if (!address || *address == 0) continue;
        const bool seen = std::any_of(
            out.begin(), out.end(), [&](const platform::Ipv4Interface& o) { return o.address == i.address; });
        if (!seen) out.push_back(i);
    }
    return out;
}

}  // namespace mivuno::discovery
