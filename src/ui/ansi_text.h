// Texts at the edge of the window layer: ANSI (code page 936) bytes to and from Qt's strings, and the cut of
// a text to a caller's buffer capacity, as the window system's A-calls do it.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace mivuno::ui {

QString fromAnsi(std::string_view ansi);
QString fromUtf16(std::u16string_view text);
std::string toAnsi(const QString& text);
// A text of the program as the user reads it: ANSI text turned into a Qt string and put into the language of
// the translation installed (translation.h), when it has this text; the text as it is otherwise.
QString shownText(std::string_view ansi);

// The longest beginning of text that fits into a buffer of capacity bytes together with its terminating NUL:
// at most capacity - 1 bytes (nothing for a capacity of 0 or 1), and never half of a double-byte character,
// which is left out whole. Nothing is ever written past the capacity, because nothing longer is returned.
std::string cutToCapacity(std::string text, std::size_t capacity);

}  // namespace mivuno::ui
