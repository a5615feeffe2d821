// The port the address list benchmarks answer themselves: messages to stderr.
#pragma once

#include "platform/message_sink.h"

#include <cstdio>

namespace mivuno::bench {

class StderrMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
};

}  // namespace mivuno::bench
