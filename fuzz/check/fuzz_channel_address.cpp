// Fuzzes the classification of a channel's address from a list file. Each kind carries only its own fields:
// an http plan is the trimmed address, fetchable and http(s) in any letter case; a tcp plan has a host
// without blank space and a port; a skipped one says why. The letter case of the scheme never changes the
// plan.
#include "../fuzz_check.h"
#include "check/channel_address.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
using namespace mivuno::check;

namespace {

bool samePlan(const AddressPlan& a, const AddressPlan& b) {
    return a.kind == b.kind && a.host == b.host && a.port == b.port && a.detail == b.detail;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const AddressPlan plan = planAddress(address);
    require(isFetchable(address) == (plan.kind == AddressKind::http));

    switch (plan.kind) {
        case AddressKind::http:
        case AddressKind::rtsp: {
            require(!plan.url.empty() && !plan.host.empty() && plan.port != 0 && plan.detail.empty());
            require(plan.url.find_first_of(" \t\r\n") == std::string::npos);  // escaped, never raw blanks
            const std::string scheme = lower(plan.url.substr(0, plan.url.find("://")));
            if (plan.kind == AddressKind::http) {
                require(scheme == "http" || scheme == "https");
                require(isFetchable(plan.url));
            } else {
                require(scheme == "rtsp");
            }
            break;
        }
        case AddressKind::rtmp:
            require(plan.url.empty() && plan.detail.empty() && plan.port != 0);
            require(!plan.host.empty() && plan.host.find_first_of(" \t") == std::string::npos);
            break;
        case AddressKind::skipped:
            require(plan.url.empty() && plan.host.empty() && plan.port == 0);
            require(plan.detail == "udp" || plan.detail == "rtp" || plan.detail == "multicast");
            break;
        case AddressKind::bad:
            require(plan.url.empty() && plan.port == 0);
            break;
    }

    // The same address with its scheme in other letters plans alike.
    const std::size_t sep = address.find("://");
    if (sep != std::string_view::npos) {
        std::string flipped(address);
        for (std::size_t i = 0; i < sep; ++i) {
            const auto c = static_cast<unsigned char>(flipped[i]);
            flipped[i] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
        }
        const AddressPlan other = planAddress(flipped);
        require(samePlan(plan, other));
        if (plan.kind == AddressKind::http) require(lower(other.url) == lower(plan.url));
    }
    return 0;
}
