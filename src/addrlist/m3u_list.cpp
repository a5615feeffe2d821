/*
 * Converts between M3U text and channels that may hold several sources. parseM3uList gathers each
 * entry's #EXTINF line and further '#' lines, and at the address line packs them into a channel as
 * records. An entry whose head equals that of the channel just before it adds a source to that
 * channel instead. formatM3uText goes the other way and writes one entry per source. While an
 * entry is gathered it is held mostly as views, so the text must outlive the parse.
 */
#include "addrlist/m3u_list.h"

#include "addrlist/list_lines.h"
#include "addrlist/source_text.h"
#include "http/header_text.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace mivuno::addrlist {

namespace {

constexpr std::string_view kHead = "#EXTM3U";
constexpr std::string_view kEntry = "#EXTINF";
constexpr std::string_view kGroupLine = "#EXTGRP:";
constexpr std::string_view kVlcOption = "#EXTVLCOPT:";
constexpr std::string_view kHttpLine = "#EXTHTTP:";
constexpr std::string_view kKodiProperty = "#KODIPROP:";
constexpr std::string_view kKodiHeaders = "inputstream.adaptive.stream_headers=";
constexpr std::string_view kGroupTitle = "group-title";

bool startsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

struct AttributeView {
    std::string_view key, value;
};

// The attributes of s up to its first comma outside double quotes, into out; returns the text after that
// comma (the name), empty when there is none. An opening quote without its closing one takes the rest of
// the line as its value, and there is no name.
std::string_view readAttributes(std::string_view s, std::vector<AttributeView>& out) {
    // For ' id="a,b" logo=x,News' this gives id with "a,b" and logo with "x", and returns "News".
    // A word without '=' becomes a key with an empty value.
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Each turn that does not return moves i on by at least one character, even where '=' comes
    // first and the key is empty, so the loop ends.
    while (true) {
        while (i < n && isSpace(s[i])) ++i;
        if (i >= n) return {};
        if (s[i] == ',') return s.substr(i + 1);
        const std::size_t keyStart = i;
        while (i < n && s[i] != '=' && s[i] != ',' && !isSpace(s[i])) ++i;
        AttributeView a{s.substr(keyStart, i - keyStart), {}};
        if (i < n && s[i] == '=') {
            ++i;
            if (i < n && s[i] == '"') {
                std::size_t close = s.find('"', i + 1);
                if (close == std::string_view::npos) {
                    a.value = s.substr(i + 1);
                    out.push_back(a);
                    return {};
                }
                a.value = s.substr(i + 1, close - i - 1);
                // No space is needed after a closing quote: 'a="1"b="2"' gives two attributes.
                i = close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < n && s[i] != ',' && !isSpace(s[i])) ++i;
                a.value = s.substr(valueStart, i - valueStart);
            }
        }
        out.push_back(a);
    }
}

// The header an attribute of an entry gives, or "" for none.
std::string_view headerOfAttribute(std::string_view key) {
    // Most keys are none of these: their length tells at once.
    switch (key.size()) {
        // The lengths of the names compared below, from "referer" (7) to "http-user-agent" (15). A
        // name of another length added there needs its length here, or it is never reached.
        case 7:
        case 10:
        case 12:
        case 13:
        case 15:
            break;
        default:
            return {};
    }
    if (http::equalsIgnoringCase(key, "user-agent") || http::equalsIgnoringCase(key, "http-user-agent"))
        return "User-Agent";
    if (http::equalsIgnoringCase(key, "referer") || http::equalsIgnoringCase(key, "http-referrer") ||
        http::equalsIgnoringCase(key, "http-referer"))
        return "Referer";
    return {};
}

// "{"User-Agent":"...","Referer":"..."}": each member a header (a value of another type as its JSON text).
void readJsonHeaders(std::string_view ansiJson, std::vector<Header>& headers) {
    // The parser takes UTF-8, hence the conversion. With exceptions turned off, malformed JSON
    // gives a value that is no object, and the line adds no header. The ordered type keeps the
    // members in the order they were written.
    nlohmann::ordered_json object =
        nlohmann::ordered_json::parse(platform::ansiToUtf8(ansiJson), nullptr, false);
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.items()) {
        // dump() would put a string in quotes, so strings are taken as they are; a number such as
        // 5 becomes "5".
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        addHeader(headers, {platform::utf8ToAnsi(key), platform::utf8ToAnsi(text), HeaderForm::line});
    }
}

// What an entry's line other than its address says about the source.
void readEntryLine(std::string_view line, std::string& group, std::vector<Header>& headers) {
    if (startsWith(line, kGroupLine)) {
        // The first #EXTGRP line with a non-blank group wins; later ones do not replace it.
        if (group.empty()) group = platform::trimWhiteSpace(line.substr(kGroupLine.size()));
    } else if (startsWith(line, kVlcOption)) {
        std::string_view option = line.substr(kVlcOption.size());
        // Only the first '=' divides name and value, so the value may hold more of them.
        // "http-user-agent=A=B" gives User-Agent the value "A=B".
        std::size_t eq = option.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view header = headerOfAttribute(option.substr(0, eq));
        if (!header.empty())
            addHeader(headers, {std::string(header), std::string(option.substr(eq + 1)), HeaderForm::line});
    } else if (startsWith(line, kHttpLine)) {
        readJsonHeaders(line.substr(kHttpLine.size()), headers);
    } else if (startsWith(line, kKodiProperty)) {
        std::string_view property = line.substr(kKodiProperty.size());
        if (startsWith(property, kKodiHeaders))
            readHeaderPairs(property.substr(kKodiHeaders.size()), HeaderForm::line, headers);
    }
}

// Each attribute brings its own leading space, so the result can follow "#EXTM3U" or a duration
// directly. An empty value is written as key="".
void appendAttributesText(std::string& out, const std::vector<Attribute>& attributes) {
    for (const Attribute& a : attributes) {
        out += ' ';
        out += a.key;
        out += "=\"";
        out += a.value;
        out += '"';
    }
}

// An entry while it is read: views into the text, until its address comes.
struct Entry {
    std::string_view extinf;  // the text after "#EXTINF:"
    std::vector<AttributeView> attributes;
    std::vector<std::string_view> lines;
    // From the #EXTGRP lines; it counts only when the entry's group-title is missing or empty.
    std::string group;
    std::vector<Header> headers;

    // One Entry serves the whole text, so everything a former entry left must be cleared here. The
    // colon is optional: "#EXTINF:-1,News" and "#EXTINF-1,News" both leave "-1,News".
    void reset(std::string_view line) {
        extinf = line.substr(kEntry.size());
        if (!extinf.empty() && extinf.front() == ':') extinf.remove_prefix(1);
        attributes.clear();
        lines.clear();
        group.clear();
        headers.clear();
    }
};

}  // namespace

M3uList parseM3uList(std::string_view text) {
    M3uList out;
    ListLines lines(text);
    std::string_view line;
    out.headOk = startsWith(text, kHead);
    // The head line is taken here only when the head is right; otherwise the first line goes
    // through the loop below like any other.
    if (out.headOk && lines.next(line)) {
        std::vector<AttributeView> head;
        readAttributes(line.substr(kHead.size()), head);
        for (const AttributeView& a : head)
            out.list.head.attributes.push_back({std::string(a.key), std::string(a.value)});
    }
    std::vector<Channel>& channels = out.list.channels;
    std::vector<std::string_view> leading;  // lines of no entry, for the next channel
    std::size_t lastHeadBytes = 0;  // the records of the last channel's name, group, duration, attributes
    Entry e;
    bool inEntry = false;
    while (lines.next(line)) {
        if (startsWith(line, kEntry)) {
            e.reset(line);
            inEntry = true;
            continue;
        }
        if (isBlank(line)) continue;
        if (line.front() == '#') {
            if (!inEntry) {
                // An entry ends at its address, so '#' lines between that address and the next
                // #EXTINF come here and go to the channel that follows.
                leading.push_back(line);
                continue;
            }
            // The line is kept word for word as well as read for its meaning, so that
            // formatM3uText can write it back.
            e.lines.push_back(line);
            readEntryLine(line, e.group, e.headers);
            continue;
        }
        if (!inEntry) continue;  // an address of no entry
        inEntry = false;

        // The entry is whole: its #EXTINF line, its lines and its address.
        std::size_t durationEnd = e.extinf.find_first_of(" \t,");
        // Without a space or comma the whole text is the duration and the name is empty. From '-1
        // id="a",News' the duration is "-1", and the attributes are read from the space on.
        if (durationEnd == std::string_view::npos) durationEnd = e.extinf.size();
        std::string_view duration = e.extinf.substr(0, durationEnd);
        std::string_view name = readAttributes(e.extinf.substr(durationEnd), e.attributes);
        std::vector<Header> attributeHeaders;
        std::string_view group;
        std::size_t groupTitle = e.attributes.size();  // the attribute that is the group: no attribute then
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            const AttributeView& a = e.attributes[i];
            // Only the first group-title is the group, even if it is empty; a second one stays an
            // ordinary attribute.
            if (groupTitle == e.attributes.size() && a.key == kGroupTitle) {
                groupTitle = i;
                group = a.value;
            }
            std::string_view header = headerOfAttribute(a.key);
            if (!header.empty())
                addHeader(attributeHeaders,
                          {std::string(header), std::string(a.value), HeaderForm::attribute});
        }
        if (group.empty()) group = e.group;

        std::size_t reserve = e.extinf.size() + line.size() + 16;
        for (std::string_view l : e.lines) reserve += l.size() + 4;
        Channel c = Channel::withHead(name, group, reserve);
        // A duration of "-1" is left out like a missing one, so entries that differ only in this
        // have equal heads and can merge.
        if (!duration.empty() && duration != "-1") c.appendRecord(Channel::kDuration, duration);
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            if (i == groupTitle) continue;
            c.appendRecord(Channel::kAttrKey, e.attributes[i].key);
            c.appendRecord(Channel::kAttrValue, e.attributes[i].value);
        }
        // Measured before leading lines or a source are added, so it covers just the records that
        // decide whether two entries belong to one channel.
        const std::size_t headBytes = c.packed().size();
        // Two "News" entries in a row with equal heads become one channel with two sources; a
        // channel or leading line between them keeps them apart. The lengths must match too, or a
        // channel with one more attribute would pass when its first bytes are equal.
        const bool merge = leading.empty() && !channels.empty() && lastHeadBytes == headBytes &&
                           channels.back().packed().compare(0, headBytes, c.packed()) == 0;
        Channel& into = merge ? channels.back() : c;
        if (!merge) {
            for (std::string_view l : leading) c.appendRecord(Channel::kLeading, l);
            leading.clear();
        }

        // The source: its address, label, lines and headers (attributes, then lines, then the suffix).
        Source parsed;
        std::string_view address = platform::trimWhiteSpace(line);
        // Only a '$' or '|' can bring a label or headers, so a plain address needs no more than
        // trimming.
        if (line.find('$') != std::string_view::npos || line.find('|') != std::string_view::npos) {
            parsed = readSourceText(line);
            address = parsed.address;
        }
        // The address goes first, then label, lines and headers. In a merge they follow the
        // records of the channel's earlier sources.
        into.appendRecord(Channel::kAddress, address);
        if (!parsed.label.empty()) into.appendRecord(Channel::kLabel, parsed.label);
        for (std::string_view l : e.lines) into.appendRecord(Channel::kLine, l);
        std::vector<Header>* headers = &e.headers;
        // Without attribute headers the entry's own list is extended in place, as reset clears it
        // before the next entry.
        if (!attributeHeaders.empty()) {
            for (Header& h : e.headers) addHeader(attributeHeaders, std::move(h));
            headers = &attributeHeaders;
        }
        for (Header& h : parsed.headers) addHeader(*headers, std::move(h));
        for (const Header& h : *headers) {
            into.appendRecord(h.form == HeaderForm::line        ? Channel::kHeaderLine
                              : h.form == HeaderForm::attribute ? Channel::kHeaderAttribute
                                                                : Channel::kHeaderSuffix,
                              h.name);
            into.appendRecord(Channel::kHeaderValue, h.value);
        }
        if (!merge) {
            // into refers to c here, so c may be moved away only after its last record is in.
            channels.push_back(std::move(c));
            lastHeadBytes = headBytes;
        }
    }
    return out;
}

std::string formatM3uText(const ChannelList& list) {
    std::string ansi(kHead);
    appendAttributesText(ansi, list.head.attributes);
    ansi += "\r\n";
    std::size_t bytes = ansi.size();
    // An estimate that spares regrowth while the text is built; a low one costs time, not output.
    for (const Channel& c : list.channels) bytes += c.packed().size() + 24;
    ansi.reserve(bytes);
    for (const Channel& c : list.channels) {
        for (const std::string& l : c.leadingLines()) {
            ansi += l;
            ansi += "\r\n";
        }
        std::vector<Attribute> attributes = c.attributes();
        std::vector<Source> sources = c.sources();
        // The group is written as group-title, unless an #EXTGRP line gives the same.
        bool groupLine = false;
        for (const Source& s : sources)
            for (const std::string& l : s.lines)
                groupLine =
                    groupLine ||
                    (startsWith(l, kGroupLine) &&
                     platform::trimWhiteSpace(std::string_view(l).substr(kGroupLine.size())) == c.group());
        // Added to the local copy, behind the channel's own attributes, so every entry written
        // below carries it.
        if (!c.group().empty() && !groupLine)
            attributes.push_back({std::string(kGroupTitle), std::string(c.group())});
        // Each source repeats the channel's name, duration and attributes, as parseM3uList folds
        // neighbouring entries with equal heads into one channel. The leading lines are written
        // once, before the first of them, since a leading line between two entries would prevent
        // that.
        for (const Source& s : sources) {
            ansi += kEntry;
            ansi += ':';
            ansi += c.duration();
            // Keeps a space before the comma when no attribute brings one: a duration of "-1" and
            // the name "News" give "#EXTINF:-1 ,News".
            if (attributes.empty()) ansi += ' ';
            appendAttributesText(ansi, attributes);
            ansi += ',';
            ansi += c.name();
            ansi += "\r\n";
            for (const std::string& l : s.lines) {
                ansi += l;
                ansi += "\r\n";
            }
            ansi += writeSourceText(s, false);
            ansi += "\r\n";
        }
    }
    return ansi;
}

}  // namespace mivuno::addrlist
