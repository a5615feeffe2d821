#include "cli/hub_addresses.h"

#include "platform/net.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mivuno::cli {

bool isLanAddress(const std::string& address) {
    const std::optional<std::uint32_t> parsed = platform::parseIpv4(address);
    if (!parsed) return false;
    // Network byte order: the first octet is the first byte in memory.
    std::uint8_t octets[4] = {};
    std::memcpy(octets, &*parsed, sizeof octets);
    const unsigned a = octets[0], b = octets[1];
    return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::vector<std::string> hubListenAddresses(const std::vector<std::string>& local) {
    std::vector<std::string> out;
    for (const std::string& address : local)
        if (isLanAddress(address) && std::find(out.begin(), out.end(), address) == out.end())
            out.push_back(address);
    if (std::find(out.begin(), out.end(), "127.0.0.1") == out.end()) out.push_back("127.0.0.1");
    return out;
}

}  // namespace mivuno::cli
