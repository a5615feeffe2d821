// Text into XML: the escape of text and attribute values we write. What a device sends is read by the XML
// library (discovery/xml_tree.h), references and all.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::xml {

// UTF-8 text made fit to stand as XML 1.0 character data or as a double-quoted attribute value: "&", "<", ">"
// and '"' become entity references; a byte that does not begin valid UTF-8, and a character XML 1.0 cannot
// carry (C0 controls other than tab, LF and CR; U+FFFE, U+FFFF), each become U+FFFD. The result is sized to
// fit (no length limit).
std::string escapeXmlText(std::string_view utf8);

}  // namespace mivuno::xml
