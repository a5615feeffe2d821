// Console forms of the core's ports for mivuno-cli: messages go to stderr as "CAPTION: TEXT" in UTF-8, their
// control characters shown as escapes (platform/terminal_text).
#pragma once

#include "platform/message_sink.h"

#include <string>

namespace mivuno::cli {

// A text from a source or a device (UTF-8) made printable as one value of a line: each control character (a
// line break, a TAB, an escape) is shown as a visible escape, so it can never start a line or a field of its
// own nor reach the terminal; empty is "-".
std::string printableLine(std::string text);

class ConsoleMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override;
    int count() const { return count_; }

  private:
    int count_ = 0;
};

}  // namespace mivuno::cli
