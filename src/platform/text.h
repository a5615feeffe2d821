// Text conversion between the ANSI code page (936, GBK), UTF-8 and UTF-16.
// Characters the target cannot carry become "?"; malformed input becomes U+FFFD (to UTF-16 or UTF-8) or "?"
// (to the ANSI code page), one replacement per malformed byte. Nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::platform {

std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
std::u16string ansiToUtf16(std::string_view ansi);
std::string utf16ToAnsi(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);

// True when every byte is below 0x80 (the text means the same in all three encodings).
bool isAscii(std::string_view bytes);

}  // namespace mivuno::platform
