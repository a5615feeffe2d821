// The TXT list form: "NAME,ADDRESS" lines, "GROUP,#genre#" lines that start a group, several sources of one
// channel joined by '#' or on consecutive lines of the same name.
#pragma once

#include "addrlist/channel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// The channels of a decoded TXT text, in its order. The comma that ends a line's name is the first one after
// which an address scheme ("letters://", blanks before it aside) follows, or the one before a closing
// "#genre#"; the line's first comma when there is neither (so a name may hold commas before an address of a
// scheme). A line without a comma (blank, a header) is passed over. A line whose text after that comma is
// "#genre#" (blanks around it aside, or read as a source's address: a header suffix or a label after it is
// dropped) names the group of the channels after it. The text after the comma
// holds one or more sources (see splitTxtSources and readSourceText). A line of the same name as the channel
// before it, in the same group, adds its sources to that channel. nullopt when the text holds no comma at
// all.
std::optional<std::vector<Channel>> parseTxtList(std::string_view text);

// parseTxtList over a text given a piece of whole lines at a time (a line never spans two); lineEnd is the
// character that ends the lines of the whole text (see listLineEnd). A piece need not outlive its read.
class TxtReader {
  public:
    explicit TxtReader(char lineEnd) : lineEnd_(lineEnd) {}
    void read(std::string_view text);
    std::optional<std::vector<Channel>> finish();

  private:
    char lineEnd_;
    bool anyComma_ = false;
    std::vector<Channel> channels_;
    std::string group_;
    bool lastOpen_ = false;  // the last channel may take more sources of its name
};

// The TXT text (ANSI, CR LF line ends) that parseTxtList reads back as these channels' names, groups,
// sources, labels and headers: a "GROUP,#genre#" line where the group changes, then one line per channel
// with its sources joined by '#' (one line per source, under the same name, when an address would not split
// back), each source with every header in the '|' suffix. Attributes and lines of an M3U entry have no place
// in this form. Some rows have no TXT text that reads back the same (a comma in a name before an address
// without a scheme, a line end in a name, a source text that a '#' splits, a channel after one of the same
// name in the same group, which would read back as one): when firstNotWhole is given, it
// gets the index of the first such channel, or npos when every channel reads back whole.
std::string formatTxtText(const std::vector<Channel>& channels, std::size_t* firstNotWhole = nullptr);

}  // namespace mivuno::addrlist
