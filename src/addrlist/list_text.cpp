#include "addrlist/list_text.h"

#include "addrlist/ascii_runs.h"
#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

bool startsWith(std::string_view bytes, std::string_view head) {
    return bytes.substr(0, head.size()) == head;
}

std::string_view upToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::u16string utf16Units(std::string_view bytes, bool littleEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        auto unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit == 0) return units;
        units += unit;
    }
    if (i < bytes.size()) units += u'\uFFFD';  // a last byte without its partner
    return units;
}

}  // namespace

ListTextMark listTextMark(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) return ListTextMark::utf8;
    if (startsWith(bytes, "\xFF\xFE")) return ListTextMark::utf16le;
    if (startsWith(bytes, "\xFE\xFF")) return ListTextMark::utf16be;
    return ListTextMark::none;
}

std::string decodeListText(std::string_view bytes) {
    switch (listTextMark(bytes)) {
        case ListTextMark::utf8:
            return listUtf8ToAnsi(upToNul(bytes.substr(3)));
        case ListTextMark::utf16le:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(bytes.substr(2), true)));
        case ListTextMark::utf16be:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(bytes.substr(2), false)));
        case ListTextMark::none:
            break;
    }
    return listUtf8ToAnsi(upToNul(bytes));
}

}  // namespace mivuno::addrlist
