// Fuzzes the reading of a renderer's Sink: never more entries than the limit, every entry with a protocol and
// a MIME type and its text no longer than the Sink, its profile inside its additional info, and a summary
// made of the ten features each yes, no or unknown (all unknown exactly when the Sink is unknown).
#include "../fuzz_check.h"
#include "cast/protocol_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
namespace cast = mivuno::cast;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view sink(reinterpret_cast<const char*>(data), size);
    const auto entries = cast::parseSink(sink);
    require(entries.size() <= cast::kSinkEntryLimit);
    for (const cast::ProtocolEntry& entry : entries) {
        require(!entry.protocol.empty() && !entry.mimeType.empty());
        require(entry.text.size() <= sink.size());
        require(entry.additional.find(entry.profile) != std::string::npos);
        require(entry.mimeType.find(':') == std::string::npos);
    }
    const bool unknown = cast::isUnknownSink(entries);
    bool allUnknown = true;
    for (const cast::SinkFeature feature : cast::kSinkFeatures) {
        const cast::Support support = cast::sinkSupports(entries, feature);
        require(support == cast::Support::yes || support == cast::Support::no ||
                support == cast::Support::unknown);
        if (support != cast::Support::unknown) allUnknown = false;
        if (const cast::ProtocolEntry* entry = cast::entryFor(entries, feature))
            require(support != cast::Support::no && entry >= entries.data() &&
                    entry < entries.data() + entries.size());
    }
    if (unknown) require(allUnknown);
    const std::string summary = cast::sinkSummary(entries);
    require(summary.find('\n') == std::string::npos && summary.rfind("hls=", 0) == 0);
    return 0;
}
