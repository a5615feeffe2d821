// Text conversion between the ANSI code page, UTF-8 and UTF-16. The ANSI code page is GB18030: code page 936
// (GBK) for every character GBK has, with the same bytes, and four-byte forms for the rest of Unicode, so
// that no character is lost on the way through the system ("한국 ⚽" too).
// Malformed input becomes U+FFFD (to UTF-16 or UTF-8) or "?" (to the ANSI code page), one replacement per
// malformed byte. Nothing throws.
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

// Bytes written in code page 936 (GBK, as lists made on Chinese Windows are) as ANSI text. A byte that is
// no GBK character becomes "?".
std::string codePage936ToAnsi(std::string_view gbk);

// The text without spaces, tabs, CRs and LFs at either end (XML's white space; also what a line of a
// small text file is trimmed of).
std::string_view trimWhiteSpace(std::string_view text);

// True when every byte is below 0x80 (the text means the same in all three encodings).
bool isAscii(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isUtf8(std::string_view bytes);

// The number of bytes (1, 2 or 4) of the ANSI character that begins at text[i], i < text.size(): a lead byte
// 81-FE with a trail 40-7E or 80-FE is two bytes; with 30-39, then 81-FE and 30-39, four. Anything else,
// including a character cut off by the end of the text, is one byte.
std::size_t ansiCharLength(std::string_view text, std::size_t i);

}  // namespace mivuno::platform
