#include "cli/console.h"

#include "platform/terminal_text.h"
#include "platform/text.h"

#include <cstdio>

namespace mivuno::cli {

void ConsoleMessages::showMessage(const std::string& text, const std::optional<std::string>& caption) {
    ++count_;
    // Without a caption of its own the window shows the system's default title; the console says "Error".
    // A message may carry what a device sent (a fault's description): its control characters are shown as
    // escapes, so none of them reaches the terminal.
    const std::string head = caption ? platform::terminalText(platform::ansiToUtf8(*caption)) : "Error";
    std::fprintf(stderr, "%s: %s\n", head.c_str(),
                 platform::terminalText(platform::ansiToUtf8(text)).c_str());
}

std::string printableLine(std::string text) {
    return text.empty() ? std::string("-") : platform::terminalText(text);
}

}  // namespace mivuno::cli
