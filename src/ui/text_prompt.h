// A modal dialog that asks for one line of text (OK and Cancel), and a hook through which a test answers it
// at once instead of a person.
#pragma once

#include "ui/window.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace mivuno::ui {

struct TextPromptRequest {
    std::string title;  // ANSI
    std::string label;  // ANSI, shown above the line
    std::string text;   // ANSI, the line's text at first
    // The line takes at most this many characters; more cannot be typed or pasted.
    std::size_t maxLength = 256;
};

// The line as the user left it (ANSI, blanks kept) when OK was pressed; nullopt when cancelled or closed.
// Any thread; the dialog runs on the GUI thread over owner (an empty handle: no owner) while the caller
// waits.
std::optional<std::string> promptForText(const Window& owner, const TextPromptRequest& request);

// While a hook is set, the dialog is not shown: the hook's answer (on the GUI thread) is the dialog's result.
// An empty function removes the hook.
void setTextPromptHook(std::function<std::optional<std::string>(const TextPromptRequest&)> hook);

}  // namespace mivuno::ui
