// parseM3uList over any decoded text (and over the decoding of any bytes), and again over what it wrote.
#include "../fuzz_check.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivuno::addrlist;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {std::string(bytes), decodeListText(bytes)}) {
        M3uList parsed = parseM3uList(text);
        mivuno::fuzz::requireChannelsOnOneLine(parsed.list.channels);
        M3uList again = parseM3uList(formatM3uText(parsed.list));
        mivuno::fuzz::require(again.headOk);
        mivuno::fuzz::requireChannelsOnOneLine(again.list.channels);
    }
    return 0;
}
