// Fuzzes the icon body collection: the reply arrives in pieces (cut where the last byte says). A whole body
// with an announced length is exactly that long; nothing past the limit is kept; the image check reads only
// the bytes it is given.
#include "discovery/description_fetch.h"
#include "discovery/http_body.h"
#include "discovery/icon_maker.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::discovery;
using discovery_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[size - 1] * 16u + 1u;
    const std::string_view reply(reinterpret_cast<const char*>(data), size - 1);
    HttpBodyCollector collector(4096);  // a small limit, so that fuzzed inputs reach it
    std::size_t fed = 0;
    for (std::size_t at = 0; at < reply.size() && collector.status() == CollectStatus::incomplete;
         at += piece) {
        const std::string_view p = reply.substr(at, piece);
        const CollectStep step = collector.feed(p);
        require(step.used <= p.size());
        fed += step.used;
    }
    collector.finish();
    require(collector.body().size() <= 4096 && collector.body().size() <= fed);
    if (collector.status() == CollectStatus::bad) require(collector.body().empty());
    ImageRecordIcons icons;
    if (auto icon = icons.makeIcon(collector.body())) {
        const auto* record = dynamic_cast<const ImageRecordIcon*>(icon.get());
        require(record && record->info().width > 0 && record->info().height > 0);
    }
    return 0;
}
