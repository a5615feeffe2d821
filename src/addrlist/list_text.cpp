#include "addrlist/list_text.h"

#include "addrlist/ascii_runs.h"
#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

bool startsWith(std::string_view bytes, std::string_view head) {
    return bytes.substr(0, head.size()) == head;
}

// The bytes without their NULs; a view of them as they are when they hold none (the usual case).
std::string_view withoutNul(std::string_view bytes, std::string& storage) {
    if (bytes.find('\0') == std::string_view::npos) return bytes;
    storage.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\0') storage += c;
    return storage;
}

std::u16string utf16Units(std::string_view bytes, bool littleEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        auto unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit != 0) units += unit;
    }
    if (i < bytes.size()) units += u'?';  // a last byte without its partner
    // A surrogate without its partner is no character: "?" as for any byte that cannot be read.
    for (std::size_t k = 0; k < units.size(); ++k) {
        bool high = units[k] >= 0xD800 && units[k] <= 0xDBFF;
        bool low = units[k] >= 0xDC00 && units[k] <= 0xDFFF;
        if (high && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
            ++k;  // a pair
        } else if (high || low) {
            units[k] = u'?';
        }
    }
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
    std::string storage;
    switch (listTextMark(bytes)) {
        case ListTextMark::utf8:
            return listUtf8ToAnsi(withoutNul(bytes.substr(3), storage));
        case ListTextMark::utf16le:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(bytes.substr(2), true)));
        case ListTextMark::utf16be:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(bytes.substr(2), false)));
        case ListTextMark::none:
            break;
    }
    std::string_view text = withoutNul(bytes, storage);
    // Without a mark, bytes that are no UTF-8 were written in code page 936 (its two-byte characters are
    // rarely well-formed UTF-8 by chance).
    if (platform::isUtf8(text)) return listUtf8ToAnsi(text);
    return platform::codePage936ToAnsi(text);
}

}  // namespace mivuno::addrlist
