// Walking a decoded list text line by line: lines end at LF, CR LF or a CR alone (as old Mac files have
// them). A NUL byte ends only its own line: the rest of that line is passed over.
#pragma once

#include <string_view>

namespace mivuno::addrlist {

class ListLines {
  public:
    explicit ListLines(std::string_view text) : rest_(text) {}

    // The next line into line; false when the text is used up. A text that ends with a line end has no empty
    // line after it.
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        auto end = rest_.find_first_of("\r\n");
        line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            rest_ = std::string_view();
        } else {
            bool crlf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
            rest_.remove_prefix(end + (crlf ? 2 : 1));
        }
        line = line.substr(0, line.find('\0'));
        return true;
    }

  private:
    std::string_view rest_;
};

}  // namespace mivuno::addrlist
