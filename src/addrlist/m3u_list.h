// The M3U form: an "#EXTM3U" head with its attributes, then entries of an "#EXTINF" line (duration,
// attributes, name), the entry's other lines and the address line.
#pragma once

#include "addrlist/channel.h"

#include <string>
#include <string_view>

namespace mivuno::addrlist {

struct M3uList {
    bool headOk = false;  // the text has the M3U head (see m3uHeadAt)
    ChannelList list;
};

// Where the text's "#EXTM3U" head begins: after any blank lines and byte-order marks, in any letter case;
// npos when the text has no such head.
std::size_t m3uHeadAt(std::string_view text);

// The channels of a decoded M3U text. An entry begins with a line "#EXTINF:DURATION KEY="VALUE" ...,NAME"
// (the name after the first comma outside double quotes; every attribute kept in order, unknown keys too,
// but the first group-title, which is the channel's group; "&quot;" in a quoted value is '"', see
// formatM3uText). Its address is the first later line that is neither blank nor begins with '#': a '|'
// header suffix comes off it (see readSourceText), a '$' stays in it. The lines between are kept with the
// source, and read: "#MIVUNO-LABEL:L" (the source's label; not kept as a line), "#EXTGRP:G" (the group when
// no group-title gives one), "#EXTVLCOPT:http-user-agent=" and "http-referrer=" (headers), "#EXTHTTP:{JSON
// object}" (headers), "#KODIPROP:inputstream.adaptive.stream_headers=" (headers). The attributes user-agent
// and http-user-agent, http-referrer and referer give headers too. Lines before an "#EXTINF" that belong to
// no entry are the next channel's leading lines; the lines after the last entry are the head's closing
// lines. An entry without an address adds nothing. An entry with the same name, duration and attributes as
// the channel right before it, and no leading lines, adds its source to that channel.
M3uList parseM3uList(std::string_view text);

// The M3U text (ANSI, CR LF line ends) that parseM3uList reads back as the same list: the head and its
// attributes, then per source of each channel (the leading lines first) its "#EXTINF" line, its lines, its
// label line and its address with its suffix headers (players request that line as it stands: no label on
// it), then the closing lines. The group is written as the last attribute, group-title, unless an "#EXTGRP"
// line of the entry gives the same group. A quoted value writes '"' as "&quot;" (and an '&' that begins
// "quot;" or "amp;" as "&amp;"); an address that begins with '#' gets a blank before it.
std::string formatM3uText(const ChannelList& list);

// formatM3uText in pieces, for a writer that converts the text as it goes: the head line, the entries of
// one channel, the closing lines.
void appendM3uHead(std::string& ansi, const ListHead& head);
void appendM3uChannel(std::string& ansi, const Channel& channel);
void appendM3uClosing(std::string& ansi, const ListHead& head);

}  // namespace mivuno::addrlist
