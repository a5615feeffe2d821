/*
 * Reads an M3U8 text into name and address rows in one pass over its lines. An #EXTINF line opens
 * an entry, and the next line that can be an address closes it with a row.
 */
#include "addrlist/m3u8_rows.h"

#include "addrlist/list_lines.h"

#include <algorithm>

namespace mivuno::addrlist {

namespace {

constexpr std::string_view kHead = "#EXTM3U";
constexpr std::string_view kEntry = "#EXTINF";

std::string_view entryName(std::string_view line) {
    // In '#EXTINF:-1 a="x,y",News' the first quote comes before any comma, so the search resumes
    // after the closing quote and finds "News". An unclosed quote leaves the name empty.
    for (std::size_t from = kEntry.size(); from < line.size();) {
        std::size_t quote = std::min(line.find('"', from), line.size());
        std::size_t comma = line.substr(0, quote).find(',', from);
        if (comma != std::string_view::npos) return line.substr(comma + 1);
        if (quote == line.size()) break;
        std::size_t closing = line.find('"', quote + 1);  // a comma before it is part of a quoted value
        if (closing == std::string_view::npos) break;
        from = closing + 1;
    }
    return {};
}

// True for an empty line as well, so a line that is not blank has a first character for front().
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

M3u8Rows parseM3u8Rows(std::string_view text) {
    M3u8Rows out;
    ListLines lines(text);
    out.headOk = text.substr(0, kHead.size()) == kHead;
    std::string_view line;
    bool waiting = false;  // an entry waits for its address
    std::string_view name;
    while (lines.next(line)) {
        if (line.substr(0, kEntry.size()) == kEntry) {
            waiting = true;
            name = entryName(line);
        } else if (waiting && !isBlank(line) && line.front() != '#') {
            out.rows.push_back({std::string(name), std::string(line)});
            waiting = false;
        }
    }
    return out;
}

}  // namespace mivuno::addrlist
