#include "cli/console.h"

#include "platform/text.h"

#include <cstdio>

namespace mivuno::cli {

void ConsoleMessages::showMessage(const std::string& text, const std::optional<std::string>& caption) {
    ++count_;
    // Without a caption of its own the window shows the system's default title; the console says "Error".
    std::string head = caption ? platform::ansiToUtf8(*caption) : std::string("Error");
    std::fprintf(stderr, "%s: %s\n", head.c_str(), platform::ansiToUtf8(text).c_str());
}

std::string printableLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text.empty() ? std::string("-") : text;
}

}  // namespace mivuno::cli
