/*
 * Chooses which of the machine's IPv4 addresses a device is told to use. Addresses are compared as
 * four octets, but the lists keep and return the original texts. The system's list passes through
 * the filter once; the pick then searches the list its caller hands it, so it sees no later change
 * of the interfaces.
 */
#include "server/local_addresses.h"

#include "platform/interfaces.h"
#include "platform/net.h"

namespace mivuno::server {
namespace {

// The four octets of a network-order address, as written in its dotted text.
struct Octets {
    unsigned char b[4];
};

// Reads the bytes in memory order: a network-order value holds its first octet first, so b[0] is
// right on any processor.
Octets octetsOf(std::uint32_t networkOrder) {
    Octets o{};
    const auto* p = reinterpret_cast<const unsigned char*>(&networkOrder);
    for (int i = 0; i < 4; ++i) o.b[i] = p[i];
    return o;
}

bool offered(const Octets& o) {
    if (o.b[0] == 127 && o.b[1] == 0 && o.b[2] == 0 && o.b[3] == 1) return false;
    if (o.b[0] == 169 && o.b[1] == 254) return false;
    if (o.b[0] == 0 && o.b[1] == 0 && o.b[2] == 0 && o.b[3] == 0) return false;
    return true;
}

}  // namespace

LocalAddressList filterLocalAddresses(const std::vector<std::string>& adapterAddresses) {
    LocalAddressList offeredAddresses;
    for (const std::string& text : adapterAddresses) {
        auto value = platform::parseIpv4(text);
        if (!value || !offered(octetsOf(*value))) continue;
        offeredAddresses.push_back(text);
    }
    return offeredAddresses;
}

int enumerateLocalAddresses(LocalAddressList& list) {
    // Emptied first, so a failed listing cannot leave addresses from an earlier call.
    list.clear();
    const auto interfaces = platform::listIpv4Interfaces();
    if (!interfaces) return 1;
    std::vector<std::string> raw;
    raw.reserve(interfaces->size());
    for (const platform::Ipv4Interface& item : *interfaces) raw.push_back(item.address);
    list = filterLocalAddresses(raw);
    return 0;
}

int pickSubnetAddress(std::string_view deviceIp, const LocalAddressList& list,
                      std::string& deviceSubnetAddress) {
    auto device = platform::parseIpv4(deviceIp);
    if (!device) return 0;
    const Octets d = octetsOf(*device);
    for (const std::string& text : list) {
        auto local = platform::parseIpv4(text);
        if (!local) continue;
        const Octets l = octetsOf(*local);
        if (l.b[0] == d.b[0] && l.b[1] == d.b[1] && l.b[2] == d.b[2]) {
            deviceSubnetAddress = text;
            return 1;
        }
    }
    return 0;
}

}  // namespace mivuno::server
