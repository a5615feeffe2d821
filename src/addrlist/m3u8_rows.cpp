#include "addrlist/m3u8_rows.h"

#include "addrlist/list_lines.h"

namespace mivuno::addrlist {

namespace {

constexpr std::string_view kHead = "#EXTM3U";
constexpr std::string_view kEntry = "#EXTINF";

std::string_view entryName(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = kEntry.size(); i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ',' && !quoted) return line.substr(i + 1);
    }
    return {};
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

M3u8Rows parseM3u8Rows(std::string_view text) {
    M3u8Rows out;
    text = text.substr(0, text.find('\0'));
    out.headOk = text.substr(0, kHead.size()) == kHead;
    ListLines lines(text);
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
