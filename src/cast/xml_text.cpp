#include "cast/xml_text.h"

#include "platform/text.h"

#include <cstdint>
#include <optional>

namespace mivuno::cast {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// The character a reference body names ("amp", "#38", "#x26"); nullopt when it names none.
std::optional<char32_t> referenced(std::string_view name) {
    if (name == "amp") return U'&';
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Seven hex or eight decimal digits are past U+10FFFF already: the limit keeps the sum from overflowing.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char d : digits) {
        unsigned digit;
        if (d >= '0' && d <= '9')
            digit = static_cast<unsigned>(d - '0');
        else if (hex && d >= 'a' && d <= 'f')
            digit = static_cast<unsigned>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F')
            digit = static_cast<unsigned>(d - 'A' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
    }
    const char32_t c = value;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || !allowedInXml(c)) return std::nullopt;
    return c;
}

// One code point as UTF-8, through the platform's UTF-16 conversion.
std::string utf8Of(char32_t c) {
    std::u16string units;
    if (c < 0x10000) {
        units += static_cast<char16_t>(c);
    } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return platform::utf16ToUtf8(units);
}

}  // namespace

std::string escapeXmlText(std::string_view utf8) {
    // The way through UTF-16 turns each byte that does not begin valid UTF-8 into U+FFFD; what comes back is
    // well-formed, with supplementary characters as surrogate pairs (both allowed in XML).
    const std::u16string text = platform::utf8ToUtf16(utf8);
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (char16_t c : text) {
        switch (c) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            default:
                out += allowedInXml(c) ? c : kReplacement;
        }
    }
    return platform::utf16ToUtf8(out);
}

std::string unescapeXmlText(std::string_view text) {
    // The longest reference read: "&#x" or "&#" and eight digits, and the ";".
    constexpr std::size_t kLongestReference = 12;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            const std::size_t end = text.substr(at, kLongestReference).find(';');
            if (end != std::string_view::npos) {
                if (const std::optional<char32_t> c = referenced(text.substr(at + 1, end - 1))) {
                    out += utf8Of(*c);
                    at += end + 1;
                    continue;
                }
            }
        }
        out += text[at++];
    }
    return out;
}

}  // namespace mivuno::cast
