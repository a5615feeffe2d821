// decodeListText over any bytes: the text never grows and holds no NUL.
#include "addrlist/list_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = mivuno::addrlist::decodeListText(bytes);
    if (text.size() > size || text.find('\0') != std::string::npos) std::abort();
    return 0;
}
