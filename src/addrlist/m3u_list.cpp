#include "addrlist/m3u_list.h"

#include "addrlist/list_lines.h"
#include "addrlist/source_text.h"
#include "http/header_text.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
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
// A line of our own before an address: the source's label, which players pass over as a comment.
constexpr std::string_view kLabelLine = "#MIVUNO-LABEL:";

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

// A quoted value as written: '"' as "&quot;", and an '&' that begins "quot;" or "amp;" as "&amp;" (so that
// such text in a value reads back as it was); every other byte as it is.
void appendQuotedValue(std::string& out, std::string_view value) {
    out += '"';
    if (std::none_of(value.begin(), value.end(), [](char c) { return c == '"' || c == '&'; })) {
        out += value;
    } else {
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string_view rest = value.substr(i + 1);
            if (value[i] == '"') {
                out += "&quot;";
            } else if (value[i] == '&' && (startsWith(rest, "quot;") || startsWith(rest, "amp;"))) {
                out += "&amp;";
            } else {
                out += value[i];
            }
        }
    }
    out += '"';
}

// The value appendQuotedValue wrote; value itself when it holds no '&'.
std::string_view readQuotedValue(std::string_view value, std::deque<std::string>& storage) {
    if (value.find('&') == std::string_view::npos) return value;
    std::string& out = storage.emplace_back();
    for (std::size_t i = 0; i < value.size();) {
        const std::string_view here = value.substr(i);
        if (startsWith(here, "&quot;")) {
            out += '"';
            i += 6;
        } else if (startsWith(here, "&amp;quot;") || startsWith(here, "&amp;amp;")) {
            out += '&';
            i += 5;
        } else {
            out += value[i++];
        }
    }
    return out;
}

// The attributes of s up to its first comma outside double quotes, into out (a quoted value read by
// readQuotedValue, its text kept in storage when it differs); returns the text after that comma (the name),
// empty when there is none. An opening quote without its closing one takes the rest of the line as its
// value, and there is no name.
std::string_view readAttributes(std::string_view s, std::vector<AttributeView>& out,
                                std::deque<std::string>& storage) {
    std::size_t i = 0;
    const std::size_t n = s.size();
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
                    a.value = readQuotedValue(s.substr(i + 1), storage);
                    out.push_back(a);
                    return {};
                }
                a.value = readQuotedValue(s.substr(i + 1, close - i - 1), storage);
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

void appendAttributeText(std::string& out, std::string_view key, std::string_view value) {
    out += ' ';
    out += key;
    out += '=';
    appendQuotedValue(out, value);
}

void appendAttributesText(std::string& out, const std::vector<Attribute>& attributes) {
    for (const Attribute& a : attributes) appendAttributeText(out, a.key, a.value);
}

// Skips blanks (line ends too) and byte-order marks (UTF-8's, and U+FEFF in the ANSI code page) from at.
std::size_t afterBlanksAndMarks(std::string_view text, std::size_t at) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kAnsiMark = "\x84\x31\x95\x33";
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (startsWith(text.substr(at), kUtf8Mark)) {
            at += kUtf8Mark.size();
        } else if (startsWith(text.substr(at), kAnsiMark)) {
            at += kAnsiMark.size();
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

// An entry while it is read: views into the text, until its address comes.
struct M3uReader::Entry {
    std::string_view extinf;  // the text after "#EXTINF:"
    std::vector<AttributeView> attributes;
    std::vector<std::string_view> lines;
    std::string group;
    std::string_view label;
    std::vector<Header> headers;
    std::deque<std::string> storage;  // attribute values that differ from their text

    void reset(std::string_view line) {
        extinf = line.substr(kEntry.size());
        if (!extinf.empty() && extinf.front() == ':') extinf.remove_prefix(1);
        attributes.clear();
        lines.clear();
        group.clear();
        label = {};
        headers.clear();
        storage.clear();
    }
};

std::size_t m3uHeadAt(std::string_view text) {
    const std::size_t at = afterBlanksAndMarks(text, 0);
    return http::equalsIgnoringCase(text.substr(at, kHead.size()), kHead) ? at : std::string_view::npos;
}

M3uReader::M3uReader(char lineEnd) : lineEnd_(lineEnd), entry_(std::make_unique<Entry>()) {}

M3uReader::~M3uReader() = default;

void M3uReader::read(std::string_view text) {
    blocks_.push_back(Block{{}, text});
    readLines(text);
}

void M3uReader::read(std::string&& text) {
    Block& block = blocks_.emplace_back();
    block.owned = std::move(text);
    block.text = block.owned;
    readLines(block.text);
}

void M3uReader::readLines(std::string_view text) {
    std::string_view line;
    std::size_t from = 0;  // where the lines of the entries begin in text
    if (!started_) {
        started_ = true;
        const std::size_t headAt = m3uHeadAt(text);
        out_.headOk = headAt != std::string_view::npos;
        if (out_.headOk) {
            ListLines head(text.substr(headAt), lineEnd_);
            head.next(line);
            std::vector<AttributeView> attributes;
            std::deque<std::string> storage;
            readAttributes(line.substr(kHead.size()), attributes, storage);
            for (const AttributeView& a : attributes)
                out_.list.head.attributes.push_back({std::string(a.key), std::string(a.value)});
            from = headAt + head.position();
            closingFrom_ = from;
        }
    }
    ListLines lines(text.substr(from), lineEnd_);
    std::vector<Channel>& channels = out_.list.channels;
    Entry& e = *entry_;
    while (lines.next(line)) {
        if (startsWith(line, kEntry)) {
            e.reset(line);
            inEntry_ = true;
            continue;
        }
        if (isBlank(line)) continue;
        if (line.front() == '#') {
            if (!inEntry_) {
                leading_.push_back(line);
                continue;
            }
            if (startsWith(line, kLabelLine)) {
                e.label = line.substr(kLabelLine.size());
                continue;
            }
            e.lines.push_back(line);
            readEntryLine(line, e.group, e.headers);
            continue;
        }
        if (!inEntry_) continue;  // an address of no entry
        inEntry_ = false;
        closingFrom_ = from + lines.position();
        anyEntry_ = true;
        // The entry is whole: its #EXTINF line, its lines and its address.
        std::size_t durationEnd = e.extinf.find_first_of(" \t,");
        if (durationEnd == std::string_view::npos) durationEnd = e.extinf.size();
        std::string_view duration = e.extinf.substr(0, durationEnd);
        std::string_view name = readAttributes(e.extinf.substr(durationEnd), e.attributes, e.storage);
        std::vector<Header> attributeHeaders;
        std::string_view group;
        std::size_t groupTitle = e.attributes.size();  // the attribute that is the group: no attribute then
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            const AttributeView& a = e.attributes[i];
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
        if (!duration.empty() && duration != "-1") c.appendRecord(Channel::kDuration, duration);
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            if (i == groupTitle) continue;
            c.appendRecord(Channel::kAttrKey, e.attributes[i].key);
            c.appendRecord(Channel::kAttrValue, e.attributes[i].value);
        }
        const std::size_t headBytes = c.packed().size();
        const bool merge = leading_.empty() && !channels.empty() && lastHeadBytes_ == headBytes &&
                           channels.back().packed().compare(0, headBytes, c.packed()) == 0;
        Channel& into = merge ? channels.back() : c;
        if (!merge) {
            for (std::string_view l : leading_) c.appendRecord(Channel::kLeading, l);
            leading_.clear();
        }

        // The source: its address, label, lines and headers (attributes, then lines, then the suffix). A '$'
        // of the address line is the address's: players request the line as it stands.
        Source parsed;
        std::string_view address = platform::trimWhiteSpace(line);
        if (line.find('|') != std::string_view::npos) {
            parsed = readSourceText(line, false);
            address = parsed.address;
        }
        into.appendRecord(Channel::kAddress, address);
        if (!e.label.empty()) into.appendRecord(Channel::kLabel, e.label);
        for (std::string_view l : e.lines) into.appendRecord(Channel::kLine, l);
        std::vector<Header>* headers = &e.headers;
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
            channels.push_back(std::move(c));
            lastHeadBytes_ = headBytes;
        }
        // Nothing before this piece is looked at again: the text after the entry begins in it.
        while (blocks_.size() > 1) blocks_.pop_front();
    }
}

M3uList M3uReader::finish() {
    // Every line after the last whole entry (comments, unknown lines, an entry without its address) is the
    // list's own, written back at its end.
    if (anyEntry_) {
        std::string_view line;
        for (std::size_t k = 0; k < blocks_.size(); ++k) {
            ListLines closing(blocks_[k].text.substr(k == 0 ? closingFrom_ : 0), lineEnd_);
            while (closing.next(line))
                if (!isBlank(line)) out_.list.head.closingLines.emplace_back(line);
        }
    }
    blocks_.clear();
    return std::move(out_);
}

M3uList parseM3uList(std::string_view text) {
    M3uReader reader(listLineEnd(text));
    reader.read(text);
    return reader.finish();
}

void appendM3uHead(std::string& ansi, const ListHead& head) {
    ansi += kHead;
    appendAttributesText(ansi, head.attributes);
    ansi += "\r\n";
}

void appendM3uChannel(std::string& ansi, const Channel& c) {
    // One walk over the channel's records gives its parts; the sources' parts are views into its buffer.
    struct SourceParts {
        std::string_view address, label;
        std::size_t lines = 0, linesEnd = 0;      // in lines
        std::size_t headers = 0, headersEnd = 0;  // in headers
    };
    // Kept from channel to channel (on each thread that writes), so that a list is written without an
    // allocation per channel.
    thread_local std::vector<AttributeView> attributes;
    thread_local std::vector<std::string_view> leading, lines;
    thread_local std::vector<AttributeView> headers;  // the suffix headers, name and value
    thread_local std::vector<SourceParts> sources;
    thread_local std::string entry;
    attributes.clear();
    leading.clear();
    lines.clear();
    headers.clear();
    sources.clear();
    std::string_view name, group, duration = "-1";
    bool suffixHeader = false;  // the header being read is of the suffix form
    Channel::Reader reader(c.packed());
    for (Channel::Record r; reader.next(r);) {
        switch (r.tag) {
            case Channel::kName:
                name = r.bytes;
                break;
            case Channel::kGroup:
                group = r.bytes;
                break;
            case Channel::kDuration:
                if (!r.bytes.empty()) duration = r.bytes;
                break;
            case Channel::kAttrKey:
                attributes.push_back({r.bytes, {}});
                break;
            case Channel::kAttrValue:
                if (!attributes.empty()) attributes.back().value = r.bytes;
                break;
            case Channel::kLeading:
                leading.push_back(r.bytes);
                break;
            case Channel::kAddress:
                sources.push_back({r.bytes, {}, lines.size(), lines.size(), headers.size(), headers.size()});
                break;
            case Channel::kLabel:
                if (!sources.empty()) sources.back().label = r.bytes;
                break;
            case Channel::kLine:
                if (!sources.empty()) {
                    lines.push_back(r.bytes);
                    sources.back().linesEnd = lines.size();
                }
                break;
            case Channel::kHeaderSuffix:
            case Channel::kHeaderLine:
            case Channel::kHeaderAttribute:
                suffixHeader = r.tag == Channel::kHeaderSuffix && !sources.empty();
                if (suffixHeader) {
                    headers.push_back({r.bytes, {}});
                    sources.back().headersEnd = headers.size();
                }
                break;
            case Channel::kHeaderValue:
                if (suffixHeader) headers.back().value = r.bytes;
                break;
            default:
                break;
        }
    }
    for (std::string_view l : leading) {
        ansi += l;
        ansi += "\r\n";
    }
    // The group is written as group-title, unless an #EXTGRP line gives the same.
    bool groupLine = false;
    for (std::string_view l : lines)
        groupLine = groupLine || (startsWith(l, kGroupLine) &&
                                  platform::trimWhiteSpace(l.substr(kGroupLine.size())) == group);
    // The #EXTINF line is the same for every source of the channel.
    entry.assign(kEntry);
    entry += ':';
    entry += duration;
    const bool groupTitle = !group.empty() && !groupLine;
    if (attributes.empty() && !groupTitle) entry += ' ';
    // The reader takes the first group-title for the group: the group's own goes before any other kept one.
    bool groupWritten = !groupTitle;
    for (const AttributeView& a : attributes) {
        if (!groupWritten && a.key == kGroupTitle) {
            appendAttributeText(entry, kGroupTitle, group);
            groupWritten = true;
        }
        appendAttributeText(entry, a.key, a.value);
    }
    if (!groupWritten) appendAttributeText(entry, kGroupTitle, group);
    entry += ',';
    entry += name;
    entry += "\r\n";
    for (const SourceParts& s : sources) {
        ansi += entry;
        for (std::size_t i = s.lines; i < s.linesEnd; ++i) {
            ansi += lines[i];
            ansi += "\r\n";
        }
        if (!s.label.empty()) {
            ansi += kLabelLine;
            ansi += s.label;
            ansi += "\r\n";
        }
        // An address that begins with '#' gets a blank before it, so that it is no comment line.
        if (!s.address.empty() && s.address.front() == '#') ansi += ' ';
        ansi += s.address;
        for (std::size_t i = s.headers; i < s.headersEnd; ++i)
            appendSuffixHeader(ansi, headers[i].key, headers[i].value, i == s.headers);
        ansi += "\r\n";
    }
}

void appendM3uClosing(std::string& ansi, const ListHead& head) {
    for (const std::string& l : head.closingLines) {
        ansi += l;
        ansi += "\r\n";
    }
}

std::string formatM3uText(const ChannelList& list) {
    std::string ansi;
    std::size_t bytes = 64;
    for (const Channel& c : list.channels) bytes += c.packed().size() + 24;
    ansi.reserve(bytes);
    appendM3uHead(ansi, list.head);
    for (const Channel& c : list.channels) appendM3uChannel(ansi, c);
    appendM3uClosing(ansi, list.head);
    return ansi;
}

}  // namespace mivuno::addrlist
