// The pinyin initials of a channel name ("湖南卫视" → "hnws") and the search of the remote page that matches
// a query against a name or its initials.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::addrlist {

// The initials of an ANSI (code page 936) name: a hanzi gives the first letter of its pinyin, an ASCII letter
// or digit is kept (letters lowercased), anything else is dropped. GB2312's first level of hanzi is ordered
// by pinyin, so its initials follow from the code alone; of the rest only the few hanzi written down in the
// exception table are known, the others are dropped.
std::string pinyinInitials(std::string_view ansiName);

// The initial of one two-byte GBK character (lead, trail), or 0 when it has none known.
char hanziInitial(unsigned char lead, unsigned char trail);

// A search query (UTF-8, as the page sends it), made ready once to be matched against many ANSI names: it
// matches a name when it is a part of the name, whole characters, with ASCII letters in any case, or a part
// of the name's initials. An empty query matches every name. The names are never converted: the query is
// converted to the ANSI code page once.
class NameQuery {
  public:
    explicit NameQuery(std::string_view queryUtf8);
    bool matches(std::string_view ansiName) const;

  private:
    std::string ansi_;      // the query in the ANSI code page, ASCII lowercased
    bool initials_ = true;  // the query could be initials (only ASCII letters and digits)
};

// NameQuery(queryUtf8).matches(ansiName), for one name.
bool nameMatchesQuery(std::string_view queryUtf8, std::string_view ansiName);

}  // namespace mivuno::addrlist
