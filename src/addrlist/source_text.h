// A source as a list line writes it: "ADDRESS$LABEL|Name=Value&Name=Value". The rules that tell a label and a
// header suffix from a '$' or '|' that belongs to the address live here, for the TXT and the M3U form alike.
#pragma once

#include "addrlist/channel.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// Reads one source's text (ANSI). In order:
// - Headers: the first '|' (a character of its own, not the trail byte of a Chinese character) after the
//   address's first character, after which the text holds a "Name=Value" pair of a header name, starts the
//   suffix: pairs joined by '&', %XX decoded
//   in both. Every pair of the suffix that is a sendable header is one (see addHeader); the others are
//   dropped, and nothing of the suffix stays in the address. A '|' that is not followed so is part of the
//   address.
// - Label (when label is true, as in a TXT list): the last '$' of what is left is a label's start when it
//   stands after the last '/', at least one character follows it, and none of '=', '&', '?', '/' follows it
//   ("http://h/a.m3u8$源1" has the label "源1"; "http://h/a$b/c.m3u8", "http://h/p?k=a$b=c" and
//   "http://h/p$" keep the '$' in the address). Without label, a '$' is always the address's.
// Blanks around the address are dropped.
Source readSourceText(std::string_view text, bool label = true);

// The text readSourceText reads back as the same address, label and suffix headers: the address, "$LABEL"
// when there is a label and label is true, then the headers of the suffix form (all headers when
// allHeaders) as "|Name=Value&..." with '%', '&', '|', '#' and control characters (and '=' in a name)
// written %XX.
std::string writeSourceText(const Source& source, bool allHeaders, bool label = true);

// Appends one header of a suffix as writeSourceText writes it: "|Name=Value" for the first, "&Name=Value"
// after it.
void appendSuffixHeader(std::string& out, std::string_view name, std::string_view value, bool first);

// "letters://" at the start of text: a scheme of a letter, then letters, digits, '+', '-' or '.'.
bool startsWithScheme(std::string_view text);

// The sources of a TXT line's text after its comma: a '#' starts another source when an address scheme
// ("letters://") follows it; any other '#' is part of the address (a fragment).
std::vector<std::string_view> splitTxtSources(std::string_view text);

// Reads "Name=Value&Name=Value" (%XX decoded in both) into headers with addHeader; a pair whose name is no
// token as written (a bare '|' in it) is dropped.
void readHeaderPairs(std::string_view pairs, HeaderForm form, std::vector<Header>& headers);

// Whether a header can be sent as it is: its name a token (letters, digits and !#$%&'*+-.^_`|~), its value
// without control characters but the tab. A list's header that is not is dropped: it would change what the
// request says.
bool isSendableHeader(std::string_view name, std::string_view value);

// Adds a header (unless it is not sendable, or one that frames the request: Host, Content-Length,
// Transfer-Encoding, Range, Connection) so that one value of each name is sent: a header of the suffix
// form (written with the address, the most particular) takes the place of one of that name given by a line or
// an attribute; one of those forms is passed over when the name is there already (its line or attribute still
// keeps it).
void addHeader(std::vector<Header>& headers, Header header);

// Whether the source texts of these addresses, joined by '#', split back into the same pieces.
bool joinsWithHash(const std::vector<Source>& sources);

}  // namespace mivuno::addrlist
