/*
 * Reads TXT lines into channels and writes channels back as such lines. The parser carries the
 * current group and an open last channel from line to line; a genre line sets the group and closes
 * that channel. The writer mirrors this by tracking the last group written, and asks joinsWithHash
 * whether a channel's sources fit on one line.
 */
#include "addrlist/txt_list.h"

#include "addrlist/list_lines.h"
#include "addrlist/source_text.h"
#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

constexpr std::string_view kGenre = "#genre#";

// The order of the records matters: label and headers follow the address they belong to, and each
// header name is directly followed by its value.
void appendSource(Channel& c, const Source& s) {
    c.appendRecord(Channel::kAddress, s.address);
    if (!s.label.empty()) c.appendRecord(Channel::kLabel, s.label);
    for (const Header& h : s.headers) {
        c.appendRecord(Channel::kHeaderSuffix, h.name);
        c.appendRecord(Channel::kHeaderValue, h.value);
    }
}

}  // namespace

std::optional<std::vector<Channel>> parseTxtList(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::nullopt;
    std::vector<Channel> channels;
    std::string group;
    bool lastOpen = false;  // the last channel may take more sources of its name
    ListLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        auto comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        std::string_view name = line.substr(0, comma);
        std::string_view rest = line.substr(comma + 1);
        if (platform::trimWhiteSpace(rest) == kGenre) {
            group = name;
            lastOpen = false;
            continue;
        }
        // lastOpen is tested first because back() must not be called while there are no channels.
        // After a genre line the same name starts a new channel, even if the group is unchanged.
        if (!lastOpen || channels.back().name() != name) {
            channels.push_back(Channel::withHead(name, group, rest.size() + 4));
            lastOpen = true;
        }
        Channel& c = channels.back();
        for (std::string_view piece : splitTxtSources(rest)) {
            // The common source, a bare address, goes in without building a Source.
            if (piece.find('$') == std::string_view::npos && piece.find('|') == std::string_view::npos) {
                c.appendRecord(Channel::kAddress, platform::trimWhiteSpace(piece));
            } else {
                appendSource(c, readSourceText(piece));
            }
        }
    }
    return channels;
}

std::string formatTxtText(const std::vector<Channel>& channels) {
    std::string ansi;
    std::size_t bytes = 0;
    for (const Channel& c : channels) bytes += c.packed().size() + 8;
    ansi.reserve(bytes);
    std::string_view group;
    for (const Channel& c : channels) {
        // The group starts empty, so leading channels without one get no genre line. Going from
        // "News" back to no group writes ",#genre#", which the parser reads as an empty group.
        if (c.group() != group) {
            group = c.group();
            ansi.append(group);
            ansi += ',';
            ansi.append(kGenre);
            ansi += "\r\n";
        }
        std::vector<Source> sources = c.sources();
        const bool joined = joinsWithHash(sources);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (i == 0 || !joined) {
                if (i > 0) ansi += "\r\n";
                ansi.append(c.name());
                ansi += ',';
            } else {
                ansi += '#';
            }
            ansi += writeSourceText(sources[i], true);
        }
        // A channel without sources still gets a "NAME," line, so that its name is not lost.
        if (sources.empty()) {
            ansi.append(c.name());
            ansi += ',';
        }
        ansi += "\r\n";
    }
    return ansi;
}

}  // namespace mivuno::addrlist
