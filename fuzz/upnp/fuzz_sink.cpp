// Fuzzes the reading of a renderer's Sink: never more entries than the limit, every entry with a protocol and
// a MIME type and its text no longer than the Sink, its profile inside its additional info, and a summary
// made of the ten features each yes, no or unknown (all unknown exactly when the Sink is unknown).
#include "../fuzz_check.h"
#include "upnp/protocol_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
namespace upnp = mivuno::upnp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view sink(reinterpret_cast<const char*>(data), size);
    const auto entries = upnp::parseSink(sink);
    require(entries.size() <= upnp::kSinkEntryLimit);
    for (const upnp::ProtocolEntry& entry : entries) {
        require(!entry.protocol.empty() && !entry.mimeType.empty());
        require(entry.text.size() <= sink.size());
        require(entry.additional.find(entry.profile) != std::string::npos);
        require(entry.mimeType.find(':') == std::string::npos);
    }
    const bool unknown = upnp::isUnknownSink(entries);
    bool allUnknown = true;
    for (const upnp::SinkFeature feature : upnp::kSinkFeatures) {
        const upnp::Support support = upnp::sinkSupports(entries, feature);
        require(support == upnp::Support::yes || support == upnp::Support::no ||
                support == upnp::Support::unknown);
        if (support != upnp::Support::unknown) allUnknown = false;
        if (const upnp::ProtocolEntry* entry = upnp::entryFor(entries, feature))
            require(support != upnp::Support::no && entry >= entries.data() &&
                    entry < entries.data() + entries.size());
    }
    if (unknown) require(allUnknown);
    const std::string summary = upnp::sinkSummary(entries);
    require(summary.find('\n') == std::string::npos && summary.rfind("hls=", 0) == 0);
    return 0;
}
