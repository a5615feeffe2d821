// Fuzzes the reading of an SSDP datagram: whatever it holds, a device it gives has a dotted IPv4 host:port
// and a request path that cannot add a line to a request, both taken from the datagram.
#include "../fuzz_check.h"
#include "discovery/ssdp_message.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::discovery;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    for (const auto& sender :
         {std::optional<std::string_view>(), std::optional<std::string_view>("10.231.0.1")}) {
        const SsdpReading r = readSsdpDatagram(datagram, sender);
        if (r.skip != SsdpSkip::none) continue;
        require(splitHostPort(r.hostPort).has_value());
        require(isRequestPath(r.descriptionPath));
        require(datagram.find(r.hostPort + r.descriptionPath) != std::string_view::npos);
    }
    return 0;
}
