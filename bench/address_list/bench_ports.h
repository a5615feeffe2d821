// The ports the address list benchmarks answer themselves: messages to stderr, and a file chooser that always
// names the same file.
#pragma once

#include "addrlist/file_chooser.h"
#include "platform/message_sink.h"

#include <cstdio>

namespace mivuno::bench {

class StderrMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
};

class OneFile : public addrlist::FileChooser {
  public:
    explicit OneFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::vector<std::string>> openFiles(const std::vector<addrlist::FileFilter>&,
                                                      int) override {
        return std::vector<std::string>{path_};
    }
    std::optional<addrlist::SaveChoice> saveFile(const std::vector<addrlist::FileFilter>&, int,
                                                 const std::string&) override {
        return addrlist::SaveChoice{path_, 0};
    }

  private:
    std::string path_;
};

}  // namespace mivuno::bench
