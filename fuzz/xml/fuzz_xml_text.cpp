// Fuzzes the XML text escape: it always gives valid UTF-8 without a bare "<", ">", '"' or "&" that starts no
// reference, and the XML library reads the escape back, as an element's text, as the text itself when that
// was valid UTF-8 of characters XML can carry (CR aside: XML reads line ends as LF).
#include "../fuzz_check.h"
#include "platform/text.h"
#include "xml/xml_text.h"
#include "xml/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
namespace xml = mivuno::xml;
namespace platform = mivuno::platform;

namespace {

// Whether every character of valid UTF-8 text may stand in XML 1.0 (no C0 control but tab, LF and CR; no
// U+FFFE or U+FFFF).
bool onlyXmlCharacters(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) == 0xBE ||
             static_cast<unsigned char>(utf8[i + 2]) == 0xBF))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = platform::isUtf8(text);

    const std::string escaped = xml::escapeXmlText(text);
    require(platform::isUtf8(escaped));
    require(escaped.find_first_of("<>\"") == std::string::npos);
    for (std::size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1))
        require(escaped.compare(at, 5, "&amp;") == 0 || escaped.compare(at, 4, "&lt;") == 0 ||
                escaped.compare(at, 4, "&gt;") == 0 || escaped.compare(at, 6, "&quot;") == 0);
    if (valid && onlyXmlCharacters(text) && text.find('\r') == std::string_view::npos) {
        pugi::xml_document doc;
        mivuno::xml::XmlLimits limits;
        limits.bytes = escaped.size() + 7;
        require(mivuno::xml::readXml(doc, "<a>" + escaped + "</a>", limits));
        require(mivuno::xml::xmlText(doc.document_element()) == text);
    }

    const std::string_view trimmed = platform::trimWhiteSpace(text);
    require(trimmed.size() <= text.size());
    if (!trimmed.empty())
        require(trimmed.find_first_of(" \t\r\n") != 0 && platform::trimWhiteSpace(trimmed) == trimmed);
    return 0;
}
