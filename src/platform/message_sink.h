// The port through which the core shows a message the user must see (a modal box with an OK button in the
// window, a "CAPTION: TEXT" line on stderr in the command-line tool). Texts are ANSI (code page 936).
// Called on the thread that runs the operation; the window's implementation carries it to the GUI thread.
#pragma once

#include <optional>
#include <string>

namespace mivuno::platform {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // caption nullopt: the window system's default title.
    virtual void showMessage(const std::string& text, const std::optional<std::string>& caption) = 0;
};

}  // namespace mivuno::platform
