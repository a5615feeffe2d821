#include "addrlist/txt_list.h"

#include "addrlist/list_lines.h"
#include "addrlist/source_text.h"
#include "platform/text.h"

#include <algorithm>

namespace mivuno::addrlist {

namespace {

constexpr std::string_view kGenre = "#genre#";

bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The comma that ends the name of a line (see parseTxtList), or npos.
std::size_t nameEnd(std::string_view line) {
    const std::size_t first = line.find(',');
    if (first == std::string_view::npos) return first;
    // The comma of a group line: the last one, with only blanks between it and a closing "#genre#".
    std::size_t genreComma = std::string_view::npos;
    const std::string_view trimmed = platform::trimWhiteSpace(line);
    if (trimmed.size() > kGenre.size() && trimmed.substr(trimmed.size() - kGenre.size()) == kGenre) {
        std::size_t k =
            static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size() - kGenre.size();
        while (k > 0 && isBlankChar(line[k - 1])) --k;
        if (k > 0 && line[k - 1] == ',') genreComma = k - 1;
    }
    for (std::size_t c = first; c != std::string_view::npos && c < genreComma; c = line.find(',', c + 1)) {
        std::size_t a = c + 1;
        while (a < line.size() && isBlankChar(line[a])) ++a;
        if (startsWithScheme(line.substr(a))) return c;
    }
    return genreComma != std::string_view::npos ? genreComma : first;
}

// Whether a source's text in a TXT line reads back as this source: the same text when written again (a '$'
// tail of an address is read as the label it looks like), the same headers, and no '#' that splits it.
bool txtHoldsSource(const Source& s, std::string_view written) {
    // The common source holds at once: an address without any of these characters or blanks around it, no
    // label, and a suffix (as writeSourceText writes it, every character that could part it as %XX) only
    // after an address.
    const std::string_view address = s.address;
    const bool plain = std::none_of(address.begin(), address.end(),
                                    [](char c) { return c == '$' || c == '|' || c == '#' || c == '\n'; });
    if (s.label.empty() && plain &&
        (address.empty() ? s.headers.empty() : !isBlankChar(address.front()) && !isBlankChar(address.back())))
        return true;
    if (written.find('\n') != std::string_view::npos) return false;
    if (written.find('#') != std::string_view::npos && splitTxtSources(written).size() != 1) return false;
    const Source back = readSourceText(written);
    if (writeSourceText(back, true) != written || back.headers.size() != s.headers.size()) return false;
    for (std::size_t i = 0; i < back.headers.size(); ++i)
        if (back.headers[i].name != s.headers[i].name || back.headers[i].value != s.headers[i].value)
            return false;
    return true;
}

// Whether "NAME," then the sources' text reads back with this name, as a channel and not a group line.
bool txtHoldsName(std::string_view name, std::string_view line) {
    if (name.find('\n') != std::string_view::npos) return false;
    if (platform::trimWhiteSpace(line.substr(name.size() + 1)) == kGenre) return false;
    return nameEnd(line) == name.size();
}

// Appends the TXT lines of a channel's sources (on one line joined by '#', or one line each); whether they
// read back whole.
bool appendTxtLines(std::string& ansi, std::string_view name, const std::vector<Source>& sources,
                    bool joined) {
    bool whole = true;
    std::size_t lineStart = ansi.size();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i == 0 || !joined) {
            if (i > 0) {
                whole = whole && txtHoldsName(name, std::string_view(ansi).substr(lineStart));
                ansi += "\r\n";
                lineStart = ansi.size();
            }
            ansi.append(name);
            ansi += ',';
        } else {
            ansi += '#';
        }
        const std::size_t sourceStart = ansi.size();
        ansi += writeSourceText(sources[i], true);
        whole = whole && txtHoldsSource(sources[i], std::string_view(ansi).substr(sourceStart));
    }
    if (sources.empty()) {
        ansi.append(name);
        ansi += ',';
    }
    whole = whole && txtHoldsName(name, std::string_view(ansi).substr(lineStart));
    ansi += "\r\n";
    return whole;
}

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

void TxtReader::read(std::string_view text) {
    anyComma_ = anyComma_ || text.find(',') != std::string_view::npos;
    ListLines lines(text, lineEnd_);
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t comma = nameEnd(line);
        if (comma == std::string_view::npos) continue;
        std::string_view name = line.substr(0, comma);
        std::string_view rest = line.substr(comma + 1);
        // A group line; also one whose "#genre#" has a header suffix or a label after it, which go.
        if (platform::trimWhiteSpace(rest) == kGenre ||
            (rest.find(kGenre) != std::string_view::npos && readSourceText(rest).address == kGenre)) {
            group_ = name;
            lastOpen_ = false;
            continue;
        }
        if (!lastOpen_ || channels_.back().name() != name) {
            channels_.push_back(Channel::withHead(name, group_, rest.size() + 4));
            lastOpen_ = true;
        }
        Channel& c = channels_.back();
        for (std::string_view piece : splitTxtSources(rest)) {
            // The common source, a bare address, goes in without building a Source.
            if (piece.find('$') == std::string_view::npos && piece.find('|') == std::string_view::npos) {
                c.appendRecord(Channel::kAddress, platform::trimWhiteSpace(piece));
            } else {
                appendSource(c, readSourceText(piece));
            }
        }
    }
}

std::optional<std::vector<Channel>> TxtReader::finish() {
    if (!anyComma_) return std::nullopt;
    return std::move(channels_);
}

std::optional<std::vector<Channel>> parseTxtList(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::nullopt;
    TxtReader reader(listLineEnd(text));
    reader.read(text);
    return reader.finish();
}

std::string formatTxtText(const std::vector<Channel>& channels, std::size_t* firstNotWhole) {
    std::string ansi;
    std::size_t bytes = 0;
    for (const Channel& c : channels) bytes += c.packed().size() + 8;
    ansi.reserve(bytes);
    if (firstNotWhole) *firstNotWhole = std::string_view::npos;
    std::string_view group;
    for (std::size_t index = 0; index < channels.size(); ++index) {
        const Channel& c = channels[index];
        bool whole = true;
        if (c.group() != group) {
            group = c.group();
            const std::size_t lineStart = ansi.size();
            ansi.append(group);
            ansi += ',';
            ansi.append(kGenre);
            whole = group.find('\n') == std::string_view::npos &&
                    nameEnd(std::string_view(ansi).substr(lineStart)) == group.size();
            ansi += "\r\n";
        }
        const std::vector<Source> sources = c.sources();
        const std::size_t channelStart = ansi.size();
        const bool joined = joinsWithHash(sources);
        bool linesWhole = appendTxtLines(ansi, c.name(), sources, joined);
        // Joined on one line, a comma of a later source may take the name's place: one line each then.
        if (!linesWhole && joined) {
            ansi.resize(channelStart);
            linesWhole = appendTxtLines(ansi, c.name(), sources, false);
        }
        // The reader takes a name on the line after the same name in one group for more sources of one
        // channel: two channels of one name side by side in a group come back as one.
        const bool sameAsBefore =
            index > 0 && channels[index - 1].group() == c.group() && channels[index - 1].name() == c.name();
        whole = whole && linesWhole && !sameAsBefore;
        if (!whole && firstNotWhole && *firstNotWhole == std::string_view::npos) *firstNotWhole = index;
    }
    return ansi;
}

}  // namespace mivuno::addrlist
