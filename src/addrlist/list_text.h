// Decoding of the bytes of a list file (UTF-8 with or without its mark, or UTF-16 with a byte-order mark)
// into ANSI (code page 936) text.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::addrlist {

enum class ListTextMark { none, utf8, utf16le, utf16be };

// The mark the bytes begin with: EF BB BF is UTF-8, FF FE and FE FF are UTF-16 little- and big-endian.
ListTextMark listTextMark(std::string_view bytes);

// The text of a list file in the ANSI code page, without its mark, up to its first NUL character. Unmarked
// bytes are read as UTF-8; what cannot be read or has no character in the code page becomes "?" (one per
// malformed byte, or per character), as does a last odd byte of UTF-16. Never fails.
std::string decodeListText(std::string_view bytes);

}  // namespace mivuno::addrlist
