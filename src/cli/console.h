// Console forms of the core's ports for mivuno-cli: messages go to stderr as "CAPTION: TEXT" in UTF-8.
#pragma once

#include "platform/message_sink.h"

namespace mivuno::cli {

class ConsoleMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override;
    int count() const { return count_; }

  private:
    int count_ = 0;
};

}  // namespace mivuno::cli
