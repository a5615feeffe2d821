// Console forms of the core's ports for mivuno-cli: messages go to stderr as "CAPTION: TEXT" in UTF-8.
#pragma once

#include "platform/message_sink.h"

#include <string>

namespace mivuno::cli {

class ConsoleMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override;
    int count() const { return count_; }

  private:
    int count_ = 0;
};

// One status line "KEY<TAB>VALUE" on stdout; a value from a device has any control character (a line break,
// a TAB) made a blank, so it can never make a line of its own, and an empty value is "-".
void printStatusLine(const char* key, std::string value);

}  // namespace mivuno::cli
