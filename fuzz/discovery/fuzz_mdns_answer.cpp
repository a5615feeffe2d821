// Fuzzes the reading of an mDNS answer as a DNS message, for every instance it names and either service: it
// never reads outside the datagram (ASan), always ends (compression pointers go back only), and a receiver it
// gives has an entry text that fits hostPort.
#include "../fuzz_check.h"
#include "discovery/mdns_scan.h"

#include <cstdint>
#include <string_view>
#include <vector>

using namespace mivuno::discovery;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    for (const auto& sender : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(0x0100007F)}) {
        for (const MdnsService service : {MdnsService::fling, MdnsService::googlecast}) {
            const std::vector<MdnsAnswer> all = readMdnsAnswers(datagram, sender, service);
            require(!all.empty());
            for (const MdnsAnswer& a : all) {
                if (a.skip != MdnsSkip::none) continue;
                require(a.entryText().size() <= 21);
                require(a.name.size() < size && a.model.size() < size && a.id.size() < size);
            }
        }
    }
    return 0;
}
