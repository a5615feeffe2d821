// Fuzzes the reading of a DASH manifest as a channel server sends it. Only a text that reads as a manifest
// names a segment; a segment found is a non-empty address, its alternate differs from it; and the reading
// is the same for the same text (the first byte of the input picks the clock the live edge is counted by).
#include "../fuzz_check.h"
#include "check/dash_manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
using namespace mivuno::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const double now = static_cast<double>(data[0]) * 1e7;
    const std::string url = "http://127.0.0.1/live/stream.mpd";

    const bool manifest = isDashManifest(text);
    const DashFirst first = firstDashSegment(text, url, now);
    require(first.found == !first.mediaUrl.empty());
    if (!manifest) require(!first.found && first.initUrl.empty() && first.alternateUrl.empty());
    if (!first.alternateUrl.empty()) require(first.found && first.alternateUrl != first.mediaUrl);
    const DashFirst again = firstDashSegment(text, url, now);
    require(again.found == first.found && again.mediaUrl == first.mediaUrl &&
            again.initUrl == first.initUrl && again.alternateUrl == first.alternateUrl);
    return 0;
}
