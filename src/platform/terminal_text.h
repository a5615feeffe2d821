// Text from outside (a device's name, an error description it sent) made safe to print on a terminal: no
// byte of it can move the cursor, change colours or start a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::platform {

// utf8 with every control character shown as a visible escape: "\n", "\r" and "\t" for those three, "\xNN"
// (two lowercase hex digits) for the other C0 controls and DEL, "\uNNNN" for the C1 controls U+0080 to
// U+009F, and "\xNN" for each byte that is not part of a valid UTF-8 sequence. Every other character, a
// backslash included, is kept as it is.
std::string terminalText(std::string_view utf8);

}  // namespace mivuno::platform
