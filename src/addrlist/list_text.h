// Decoding of the bytes of a list file (UTF-8 with or without its mark, UTF-16 with a byte-order mark, or
// code page 936 as lists made on Chinese Windows are) into ANSI text.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::addrlist {

enum class ListTextMark { none, utf8, utf16le, utf16be };

// The mark the bytes begin with: EF BB BF is UTF-8, FF FE and FE FF are UTF-16 little- and big-endian.
ListTextMark listTextMark(std::string_view bytes);

// The text of a list file in the ANSI code page, without its mark and without NUL characters (they are
// dropped: a stray NUL never cuts the list). Unmarked bytes are read as UTF-8 when they are well-formed
// UTF-8, else as code page 936. What cannot be read becomes "?" (one per malformed byte), as does a last odd
// byte of UTF-16. Never fails.
std::string decodeListText(std::string_view bytes);

}  // namespace mivuno::addrlist
