// Walking a decoded list text line by line: a text that holds an LF ends its lines at LF (a CR right before
// it belongs to the line end); a CR elsewhere in such a text is a character of its line. A text without any
// LF ends its lines at CR (as old Mac files have them). A NUL byte ends only its own line: the rest of that
// line is passed over.
#pragma once

#include <string_view>

namespace mivuno::addrlist {

// The character that ends the lines of text: LF when it holds one, else CR.
inline char listLineEnd(std::string_view text) {
    return text.find('\n') == std::string_view::npos ? '\r' : '\n';
}

class ListLines {
  public:
    explicit ListLines(std::string_view text) : ListLines(text, listLineEnd(text)) {}
    // A piece of a longer text, whose lines end as that text's do.
    ListLines(std::string_view text, char lineEnd) : text_(text), end_(lineEnd) {}

    // The next line into line; false when the text is used up. A text that ends with a line end has no empty
    // line after it.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find(end_, pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (end_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
        return true;
    }

    // Where the text after the last line given begins.
    std::size_t position() const { return pos_ < text_.size() ? pos_ : text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    char end_;  // the character that ends a line
};

}  // namespace mivuno::addrlist
