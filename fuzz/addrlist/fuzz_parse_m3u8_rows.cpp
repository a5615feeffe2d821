// parseM3u8Rows over any decoded text (and over the decoding of any bytes).
#include "../fuzz_check.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u8_rows.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivuno::addrlist;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {std::string(bytes), decodeListText(bytes)}) {
        mivuno::fuzz::requireRowsOnOneLine(parseM3u8Rows(text).rows);
    }
    return 0;
}
