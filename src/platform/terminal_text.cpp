#include "platform/terminal_text.h"

#include <cstdint>

namespace mivuno::platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// The length of the valid UTF-8 sequence that starts at text[at] (shortest form, no surrogate, at most
// U+10FFFF), and its code point; 0 when the bytes there are not one.
std::size_t sequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // The caller keeps at below the size, so the subtraction cannot wrap.
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (b & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, so this overlong form is refused; ED A0 80 gives the
    // surrogate U+D800 and is refused too.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string terminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[at]);
        if (b < 0x80) {
            if (b == '\n')
                out += "\\n";
            else if (b == '\r')
                out += "\\r";
            else if (b == '\t')
                out += "\\t";
            else if (b < 0x20 || b == 0x7F)
                appendHexByte(out, b);
            else
                out += static_cast<char>(b);
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = sequenceAt(utf8, at, codePoint);
        if (length == 0) {
            appendHexByte(out, b);
            // Only one byte is passed over, so a newline after a cut-off sequence is still looked
            // at and escaped.
            ++at;
        } else if (codePoint <= 0x9F) {
            out += "\\u00";
            out += kHex[codePoint >> 4];
            out += kHex[codePoint & 0x0F];
            at += length;
        } else {
            out.append(utf8, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace mivuno::platform
