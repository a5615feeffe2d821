// The M3U form: an "#EXTM3U" head with its attributes, then entries of an "#EXTINF" line (duration,
// attributes, name), the entry's other lines and the address line.
#pragma once

#include "addrlist/channel.h"

#include <string>
#include <string_view>

namespace mivuno::addrlist {

struct M3uList {
    bool headOk = false;  // the text begins with "#EXTM3U"
    ChannelList list;
};

// The channels of a decoded M3U text. An entry begins with a line "#EXTINF:DURATION KEY="VALUE" ...,NAME"
// (the name after the first comma outside double quotes; every attribute kept in order, unknown keys too,
// but the first group-title, which is the channel's group).
// Its address is the first later line that is neither blank nor begins with '#', read by readSourceText
// (a '$' label and a '|' header suffix come off it). The lines between are kept with the source, and read:
// "#EXTGRP:G" (the group when no group-title gives one), "#EXTVLCOPT:http-user-agent=" and
// "http-referrer=" (headers), "#EXTHTTP:{JSON object}" (headers), "#KODIPROP:inputstream.adaptive.
// stream_headers=" (headers). The attributes user-agent and http-user-agent, http-referrer and referer
// give headers too. Lines before an "#EXTINF" that belong to no entry are the next channel's leading
// lines. An entry without an address adds nothing. An entry with the same name, duration and attributes as
// the channel right before it, and no leading lines, adds its source to that channel.
M3uList parseM3uList(std::string_view text);

// The M3U text (ANSI, CR LF line ends) that parseM3uList reads back as the same list: the head and its
// attributes, then per source of each channel (the leading lines first) its "#EXTINF" line, its lines and
// its address with its label and its suffix headers. The group is written as the last attribute,
// group-title, unless an "#EXTGRP" line of the entry gives the same group.
std::string formatM3uText(const ChannelList& list);

}  // namespace mivuno::addrlist
