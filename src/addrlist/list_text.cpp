#include "addrlist/list_text.h"

#include "addrlist/ascii_runs.h"
#include "platform/text.h"

#include <cstdint>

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

// UTF-32 code units as UTF-8: a unit that is no character (above U+10FFFF, a surrogate) and a last group of
// fewer than four bytes become "?"; NUL units are dropped.
std::string utf32ToUtf8(std::string_view bytes, bool littleEndian) {
    std::string out;
    out.reserve(bytes.size() / 4 + 1);
    std::size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        std::uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + (littleEndian ? 3 - k : k)]);
            unit = unit << 8 | b;
        }
        if (unit == 0) continue;
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) {
            out += '?';
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | unit >> 6);
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            out += static_cast<char>(0xE0 | unit >> 12);
            out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | unit >> 18);
            out += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    if (i < bytes.size()) out += '?';
    return out;
}

// Unmarked UTF-16: which side of the byte pairs holds the NULs of its ASCII characters.
ListTextMark unmarkedUtf16(std::string_view bytes) {
    constexpr std::size_t kLooked = 4096;
    const std::string_view head = bytes.substr(0, kLooked);
    const std::size_t pairs = head.size() / 2;
    if (pairs < 4) return ListTextMark::none;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        even += head[i] == '\0';
        odd += head[i + 1] == '\0';
    }
    if (odd * 2 >= pairs && even * 20 <= odd) return ListTextMark::utf16le;
    if (even * 2 >= pairs && odd * 20 <= even) return ListTextMark::utf16be;
    return ListTextMark::none;
}

std::size_t markLength(ListTextMark mark) {
    switch (mark) {
        case ListTextMark::utf8:
            return 3;
        case ListTextMark::utf16le:
        case ListTextMark::utf16be:
            return 2;
        case ListTextMark::utf32le:
        case ListTextMark::utf32be:
            return 4;
        case ListTextMark::none:
            break;
    }
    return 0;
}

}  // namespace

ListTextMark listTextMark(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) return ListTextMark::utf8;
    if (startsWith(bytes, std::string_view("\xFF\xFE\0\0", 4))) return ListTextMark::utf32le;
    if (startsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) return ListTextMark::utf32be;
    if (startsWith(bytes, "\xFF\xFE")) return ListTextMark::utf16le;
    if (startsWith(bytes, "\xFE\xFF")) return ListTextMark::utf16be;
    return ListTextMark::none;
}

ListTextMark listTextEncoding(std::string_view bytes) {
    const ListTextMark mark = listTextMark(bytes);
    return mark != ListTextMark::none ? mark : unmarkedUtf16(bytes);
}

std::string decodeListPiece(std::string_view bytes, bool utf8) {
    std::string storage;
    const std::string_view plain = withoutNul(bytes, storage);
    return utf8 ? listUtf8ToAnsi(plain) : platform::codePage936ToAnsi(plain);
}

std::string decodeListText(std::string_view bytes) {
    std::string storage;
    const ListTextMark encoding = listTextEncoding(bytes);
    const std::string_view text = bytes.substr(markLength(listTextMark(bytes)));
    switch (encoding) {
        case ListTextMark::utf8:
            return listUtf8ToAnsi(withoutNul(text, storage));
        case ListTextMark::utf16le:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(text, true)));
        case ListTextMark::utf16be:
            return listUtf8ToAnsi(platform::utf16ToUtf8(utf16Units(text, false)));
        case ListTextMark::utf32le:
            return listUtf8ToAnsi(utf32ToUtf8(text, true));
        case ListTextMark::utf32be:
            return listUtf8ToAnsi(utf32ToUtf8(text, false));
        case ListTextMark::none:
            break;
    }
    const std::string_view plain = withoutNul(text, storage);
    // Without a mark, bytes that are no UTF-8 were written in code page 936 (its two-byte characters are
    // rarely well-formed UTF-8 by chance).
    if (platform::isUtf8(plain)) return listUtf8ToAnsi(plain);
    return platform::codePage936ToAnsi(plain);
}

}  // namespace mivuno::addrlist
