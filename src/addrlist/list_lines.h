// Walking a decoded list text line by line: lines end at LF, CR LF or a CR alone (as old Mac files have
// them). A NUL byte ends only its own line: the rest of that line is passed over.
#pragma once

#include <string_view>

namespace mivuno::addrlist {

class ListLines {
  public:
    explicit ListLines(std::string_view text) : text_(text), lf_(text.find('\n')) {}

    // The next line into line; false when the text is used up. A text that ends with a line end has no empty
    // line after it.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        // memchr-fast searches: the next LF (kept while lines ended by a CR alone come before it, so a text
        // of CR line ends is not searched again for every line), then a CR before it.
        if (lf_ != std::string_view::npos && lf_ < pos_) lf_ = text_.find('\n', pos_);
        const std::size_t end = lf_ == std::string_view::npos ? text_.size() : lf_;
        const std::size_t cr = text_.substr(pos_, end - pos_).find('\r');
        if (cr == std::string_view::npos) {
            line = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
        } else {
            line = text_.substr(pos_, cr);
            pos_ += cr + 1;
            if (pos_ == lf_) ++pos_;  // CR LF
        }
        if (auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t lf_;  // the first LF at or after pos_; npos when there is none
};

}  // namespace mivuno::addrlist
