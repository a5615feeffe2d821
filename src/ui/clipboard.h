// Clipboard text, as ANSI (code page 936). Any thread; the clipboard is read and written on the GUI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::ui {

// The clipboard's text; nullopt when it holds no text (or there is no GUI thread to ask).
std::optional<std::string> clipboardText();
void setClipboardText(std::string_view ansi);

}  // namespace mivuno::ui
