// Decoding of the bytes of a list file (UTF-8 with or without its mark, UTF-16 with a byte-order mark or
// without one, UTF-32 with its mark, or code page 936 as lists made on Chinese Windows are) into ANSI text.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::addrlist {

enum class ListTextMark { none, utf8, utf16le, utf16be, utf32le, utf32be };

// The mark the bytes begin with: EF BB BF is UTF-8, FF FE 00 00 and 00 00 FE FF are UTF-32 little- and
// big-endian, FF FE and FE FF are UTF-16 little- and big-endian.
ListTextMark listTextMark(std::string_view bytes);

// The encoding of the bytes: their mark's, or UTF-16 for unmarked bytes whose NUL bytes fall on one side of
// the byte pairs (the high byte of the ASCII characters of UTF-16 text: half of the pairs or more, of four
// or more, and hardly any on the other side); none for other unmarked bytes.
ListTextMark listTextEncoding(std::string_view bytes);

// The text of a list file in the ANSI code page, without its mark and without NUL characters (they are
// dropped: a stray NUL never cuts the list). Unmarked bytes are read as UTF-16 when listTextEncoding finds
// them so, as UTF-8 when they are well-formed UTF-8, else as code page 936. What cannot be read becomes "?"
// (one per malformed byte), as does a last odd byte of UTF-16 or the last bytes of UTF-32 short of four.
// Never fails.
std::string decodeListText(std::string_view bytes);

// decodeListText of a piece of unmarked bytes (or of UTF-8 after its mark) that ends at a line end: as UTF-8
// (what cannot be read becomes "?") or as code page 936, without NUL characters.
std::string decodeListPiece(std::string_view bytes, bool utf8);

}  // namespace mivuno::addrlist
