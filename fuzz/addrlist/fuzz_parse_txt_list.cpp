// parseTxtList over any decoded text (and over the decoding of any bytes), and again over what it wrote.
#include "../fuzz_check.h"
#include "addrlist/list_text.h"
#include "addrlist/txt_list.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivuno::addrlist;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {std::string(bytes), decodeListText(bytes)}) {
        auto channels = parseTxtList(text);
        if (!channels) continue;
        mivuno::fuzz::requireChannelsOnOneLine(*channels);
        auto again = parseTxtList(formatTxtText(*channels));
        mivuno::fuzz::require(again.has_value() || channels->empty());
        if (again) mivuno::fuzz::requireChannelsOnOneLine(*again);
    }
    return 0;
}
