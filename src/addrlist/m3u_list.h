// The M3U form: an "#EXTM3U" head with its attributes, then entries of an "#EXTINF" line (duration,
// attributes, name), the entry's other lines and the address line.
#pragma once

#include "addrlist/channel.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// parseM3uList over a text given a piece at a time, each piece of whole lines (a line never spans two): a
// large file is read without its whole text in memory. A piece given as a view must stay valid until
// finish; one handed over is kept as long as its lines are still needed (until an entry after them is
// whole). lineEnd is the character that ends the lines of the whole text (see listLineEnd).
class M3uReader {
  public:
    explicit M3uReader(char lineEnd);
    ~M3uReader();
    M3uReader(const M3uReader&) = delete;
    M3uReader& operator=(const M3uReader&) = delete;

    void read(std::string_view text);
    void read(std::string&& text);
    M3uList finish();

  private:
    struct Entry;
    struct Block {
        std::string owned;
        std::string_view text;
    };
    void readLines(std::string_view text);

    char lineEnd_;
    bool started_ = false;
    M3uList out_;
    std::deque<Block> blocks_;     // the pieces since the one of the last whole entry
    std::size_t closingFrom_ = 0;  // where the text after the last whole entry begins in blocks_.front()
    bool anyEntry_ = false;
    std::vector<std::string_view> leading_;  // lines of no entry, for the next channel
    std::size_t lastHeadBytes_ = 0;  // the records of the last channel's name, group, duration, attributes
    std::unique_ptr<Entry> entry_;
    bool inEntry_ = false;
};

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
