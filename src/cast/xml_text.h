// Text in and out of XML: the escape of text and attribute values we write, and the reading of entity and
// character references in values a device sends.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::cast {

// UTF-8 text made fit to stand as XML 1.0 character data or as a double-quoted attribute value: "&", "<", ">"
// and '"' become entity references; a byte that does not begin valid UTF-8, and a character XML 1.0 cannot
// carry (C0 controls other than tab, LF and CR; U+FFFE, U+FFFF), each become U+FFFD. The result is sized to
// fit (no length limit).
std::string escapeXmlText(std::string_view utf8);

// The text with &amp; &lt; &gt; &quot; &apos; and numeric references (&#NN; &#xHH;) replaced by what they
// stand for (numeric ones as UTF-8). A reference that is unknown, unterminated or names no valid character is
// left as it stands.
std::string unescapeXmlText(std::string_view text);

}  // namespace mivuno::cast
