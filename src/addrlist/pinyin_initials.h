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

// Whether a search query (UTF-8, as the page sends it) matches an ANSI name: the query, ASCII lowercased, is
// a part of the name as UTF-8 with its ASCII lowercased, or a part of the name's initials. An empty query
// matches every name.
bool nameMatchesQuery(std::string_view queryUtf8, std::string_view ansiName);

}  // namespace mivuno::addrlist
