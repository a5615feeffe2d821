// Fuzzes the icon made from a device's image bytes: an icon is made only from bytes that begin like a PNG,
// JPEG, BMP or ICO with a readable size, and the image check reads only the bytes it is given. (The reading
// of the reply that carries the icon is fuzzed with the HTTP reply reader.)
#include "../fuzz_check.h"
#include "discovery/icon_maker.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::discovery;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ImageRecordIcons icons;
    if (auto icon = icons.makeIcon(bytes)) {
        const auto* record = dynamic_cast<const ImageRecordIcon*>(icon.get());
        require(record && record->info().width > 0 && record->info().height > 0);
        require(record->bytes() == size);
    }
    return 0;
}
