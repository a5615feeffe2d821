#include "xml/xml_text.h"

#include "platform/text.h"

namespace mivuno::xml {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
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

}  // namespace mivuno::xml
