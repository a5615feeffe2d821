// decodeListText over any bytes: the text is at most twice as long (a two-byte UTF-8 or UTF-16 character can
// take four bytes in the ANSI code page) and holds no NUL; the list's run-wise conversions give what
// converting the whole text gives.
#include "../fuzz_check.h"
#include "addrlist/ascii_runs.h"
#include "addrlist/list_text.h"
#include "platform/text.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivuno;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = addrlist::decodeListText(bytes);
    fuzz::require(text.size() <= 2 * size && text.find('\0') == std::string::npos);
    fuzz::require(addrlist::listUtf8ToAnsi(bytes) == platform::utf8ToAnsi(bytes));
    fuzz::require(addrlist::listAnsiToUtf8(bytes) == platform::ansiToUtf8(bytes));
    return 0;
}
