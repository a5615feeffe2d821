// Walking a decoded list text line by line: lines end at LF or CR LF, and carriage returns at a line's end
// are no part of it. The text counts up to its first NUL byte.
#pragma once

#include <string_view>

namespace mivuno::addrlist {

class ListLines {
  public:
    explicit ListLines(std::string_view text) : rest_(text.substr(0, text.find('\0'))) {}

    // The next line into line; false when the text is used up. A text that ends with a line end has no empty
    // line after it.
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        auto lf = rest_.find('\n');
        line = rest_.substr(0, lf);
        rest_ = lf == std::string_view::npos ? std::string_view() : rest_.substr(lf + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

  private:
    std::string_view rest_;
};

}  // namespace mivuno::addrlist
