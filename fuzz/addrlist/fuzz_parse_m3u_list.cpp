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
        const std::string written = formatM3uText(parsed.list);
        M3uList again = parseM3uList(written);
        mivuno::fuzz::require(again.headOk);
        // What was read comes back, and the text written from it is the same bytes.
        mivuno::fuzz::require(again.list == parsed.list);
        mivuno::fuzz::require(formatM3uText(again.list) == written);
    }
    return 0;
}
