#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

using mivuno::platform::terminalText;

TEST(TerminalText, ControlCharactersAreShownAsEscapesAndTextIsKept) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"Living Room TV", "Living Room TV"},
        {"a\\b", "a\\b"},  // a backslash stays
        // C0 controls and DEL: a line break, a carriage return and a TAB by name, the rest in hex.
        {"TV\nupnp://6.6.6.6:1/x", "TV\\nupnp://6.6.6.6:1/x"},
        {"fake\rreal", "fake\\rreal"},
        {"Den\tTV", "Den\\tTV"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // Valid UTF-8 is kept: two, three and four bytes, the last code point.
        {"K\xC3\xBC"
         "che",
         "K\xC3\xBC"
         "che"},
        {"\xE5\xAE\xA2\xE5\x8E\x85", "\xE5\xAE\xA2\xE5\x8E\x85"},
        {"\xF0\x9F\x93\xBA", "\xF0\x9F\x93\xBA"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\xC2\xA0", "\xC2\xA0"},  // the first code point past the C1 controls
        // C1 controls (a CSI among them) by their code point.
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"},
        {"\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        // Bytes of no valid sequence, each in hex: a lone continuation, a bare lead, a cut sequence, an
        // overlong form, a surrogate, past U+10FFFF, and a raw C1 byte.
        {"\x80", "\\x80"},
        {"\xC3", "\\xc3"},
        {"\xE5\xAE", "\\xe5\\xae"},
        {"\xE5\xAE"
         "x",
         "\\xe5\\xaex"},
        {"\xC0\xAF", "\\xc0\\xaf"},
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xFF\xFE", "\\xff\\xfe"},
        {"\x9b[2J", "\\x9b[2J"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminalText(c.in), c.out) << c.out;
}
