/*
 * Packs a channel into one string of tagged records and reads it back by walking that string from
 * the front. The first two records are the name and the group, and several methods find them by
 * position, so whatever writes the buffer must put those two first. Later records are found by
 * tag, and an address or a key owns the records that follow it. Getters that return views point
 * into the buffer, so a change to the channel ends their life. Setters build a new buffer or
 * append to the end.
 */
#include "addrlist/channel.h"

#include "http/header_text.h"

#include <algorithm>

namespace mivuno::addrlist {

namespace {

// Lengths are written seven bits a byte, low bits first, the top bit set on every byte but the last.
void putRecord(std::string& out, char tag, std::string_view bytes) {
    // A length of 300 takes two bytes: the low seven bits are 44, written as 0xAC with the top bit
    // set, then 300 >> 7 = 2, written as 0x02. The loop tests at its end so that an empty text
    // still gets its one length byte, 0.
    out += tag;
    std::size_t n = bytes.size();
    do {
        auto b = static_cast<unsigned char>(n & 0x7F);
        n >>= 7;
        if (n != 0) b |= 0x80;
        out += static_cast<char>(b);
    } while (n != 0);
    out.append(bytes);
}

char headerTag(HeaderForm form) {
    switch (form) {
        case HeaderForm::line:
            return Channel::kHeaderLine;
        case HeaderForm::attribute:
            return Channel::kHeaderAttribute;
        // Leaves the switch for the return below it, so a value outside the enum is written as a
        // suffix too.
        case HeaderForm::suffix:
            break;
    }
    return Channel::kHeaderSuffix;
}

// The address goes first, even when it is empty, because readers open a new source at that record
// and attach what follows to it. An empty label is left out, which reads back the same. Each
// header's name comes right before its value, since a value is given to the last header read.
void appendSource(std::string& out, const Source& s) {
    putRecord(out, Channel::kAddress, s.address);
    if (!s.label.empty()) putRecord(out, Channel::kLabel, s.label);
    for (const std::string& line : s.lines) putRecord(out, Channel::kLine, line);
    for (const Header& h : s.headers) {
        putRecord(out, headerTag(h.form), h.name);
        putRecord(out, Channel::kHeaderValue, h.value);
    }
}

// Must name every tag that appendSource writes. With one left out, setSources would keep the old
// record and move it in front of the new sources.
bool isSourcePart(char tag) {
    switch (tag) {
        case Channel::kAddress:
        case Channel::kLabel:
        case Channel::kLine:
        case Channel::kHeaderSuffix:
        case Channel::kHeaderLine:
        case Channel::kHeaderAttribute:
        case Channel::kHeaderValue:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The view points into the headers given, so it lasts no longer than they do. A header with an
// empty value looks the same as a missing one.
std::string_view headerValue(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& h : headers)
        if (http::equalsIgnoringCase(h.name, name)) return h.value;
    return {};
}

bool Channel::Reader::next(Record& r) {
    if (rest_.empty()) return false;
    r.tag = rest_[0];
    std::size_t n = 0, i = 1;
    for (int shift = 0; i < rest_.size(); shift += 7) {
        auto b = static_cast<unsigned char>(rest_[i++]);
        // Bits from shift 63 on are read past but not added, so a long run of length bytes still
        // moves the reader forward.
        if (shift < 63) n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    // A length that runs past the end is cut to the bytes left: with 5 left and a length of 9, the
    // record holds 5. Since i is never beyond the size, both substr calls stay in range.
    n = std::min(n, rest_.size() - i);
    r.bytes = rest_.substr(i, n);
    rest_ = rest_.substr(i + n);
    return true;
}

Channel::Channel() {
    putRecord(packed_, kName, {});
    putRecord(packed_, kGroup, {});
}

Channel::Channel(std::string_view name, std::string_view address) {
    // The 6 is a tag and one length byte for each of three records; a text of 128 bytes or more
    // needs a longer length, and the string then grows by itself.
    packed_.reserve(name.size() + address.size() + 6);
    putRecord(packed_, kName, name);
    putRecord(packed_, kGroup, {});
    putRecord(packed_, kAddress, address);
}

Channel Channel::withHead(std::string_view name, std::string_view group, std::size_t reserveBytes) {
    Channel c;
    // Drops the empty name and group that the default constructor wrote, which would otherwise
    // stand in front of the real ones.
    c.packed_.clear();
    c.packed_.reserve(reserveBytes + name.size() + group.size() + 6);
    putRecord(c.packed_, kName, name);
    putRecord(c.packed_, kGroup, group);
    return c;
}

// Any other buffer gives an empty channel, so name() and group() can rely on the first two
// records. Records after those two are not checked here.
Channel Channel::fromPacked(std::string packed) {
    Channel c;
    Reader reader(packed);
    Record first, second;
    // Only a buffer that begins with its name and group is taken as it is.
    if (reader.next(first) && first.tag == kName && reader.next(second) && second.tag == kGroup)
        c.packed_ = std::move(packed);
    return c;
}

std::string_view Channel::field(char tag) const {
    Reader reader(packed_);
    Record r;
    while (reader.next(r))
        if (r.tag == tag) return r.bytes;
    return {};
}

std::string_view Channel::name() const {
    Reader reader(packed_);
    Record r;
    reader.next(r);
    return r.bytes;
}

std::string_view Channel::group() const {
    Reader reader(packed_);
    Record r;
    reader.next(r);
    reader.next(r);
    return r.bytes;
}

// A duration record with an empty text reads as "-1" too, so it compares equal to a missing one.
std::string_view Channel::duration() const {
    std::string_view d = field(kDuration);
    return d.empty() ? std::string_view("-1") : d;
}

std::vector<Attribute> Channel::attributes() const {
    std::vector<Attribute> out;
    Reader reader(packed_);
    Record r;
    while (reader.next(r)) {
        if (r.tag == kAttrKey) out.push_back({std::string(r.bytes), {}});
        // A value goes to the last key read; a key with no value after it keeps an empty one.
        if (r.tag == kAttrValue && !out.empty()) out.back().value = r.bytes;
    }
    return out;
}

std::string_view Channel::attribute(std::string_view key) const {
    Reader reader(packed_);
    Record r;
    bool found = false;
    while (reader.next(r)) {
        // Set again at each key, so a value counts only for the key in front of it. An empty
        // result may also be an empty value; hasAttribute tells the two apart.
        if (r.tag == kAttrKey) found = r.bytes == key;
        if (r.tag == kAttrValue && found) return r.bytes;
    }
    return {};
}

bool Channel::hasAttribute(std::string_view key) const {
    Reader reader(packed_);
    Record r;
    while (reader.next(r))
        if (r.tag == kAttrKey && r.bytes == key) return true;
    return false;
}

std::vector<std::string> Channel::leadingLines() const {
    std::vector<std::string> out;
    Reader reader(packed_);
    Record r;
    while (reader.next(r))
        if (r.tag == kLeading) out.emplace_back(r.bytes);
    return out;
}

std::size_t Channel::sourceCount() const {
    std::size_t n = 0;
    Reader reader(packed_);
    Record r;
    while (reader.next(r))
        if (r.tag == kAddress) ++n;
    return n;
}

std::vector<Source> Channel::sources() const {
    std::vector<Source> out;
    Reader reader(packed_);
    Record r;
    while (reader.next(r)) {
        switch (r.tag) {
            case kAddress:
                // Opens a source; the label, line and header records that follow belong to it
                // until the next address. Those that come before any address are ignored.
                out.emplace_back().address = r.bytes;
                break;
            case kLabel:
                if (!out.empty()) out.back().label = r.bytes;
                break;
            case kLine:
                if (!out.empty()) out.back().lines.emplace_back(r.bytes);
                break;
            case kHeaderSuffix:
            case kHeaderLine:
            case kHeaderAttribute:
                if (!out.empty()) {
                    HeaderForm form = r.tag == kHeaderLine        ? HeaderForm::line
                                      : r.tag == kHeaderAttribute ? HeaderForm::attribute
                                                                  : HeaderForm::suffix;
                    out.back().headers.push_back({std::string(r.bytes), {}, form});
                }
                break;
            case kHeaderValue:
                if (!out.empty() && !out.back().headers.empty()) out.back().headers.back().value = r.bytes;
                break;
            default:
                break;
        }
    }
    return out;
}

std::string_view Channel::firstAddress() const {
    return field(kAddress);
}

bool Channel::operator==(const Channel& other) const {
    // Equal bytes settle it without decoding. Different bytes may still hold equal channels,
    // because an attribute added after the sources lies behind them in the buffer, so the parts
    // are then compared one by one.
    if (packed_ == other.packed_) return true;
    return name() == other.name() && group() == other.group() && duration() == other.duration() &&
           attributes() == other.attributes() && leadingLines() == other.leadingLines() &&
           sources() == other.sources();
}

void Channel::append(char tag, std::string_view bytes) {
    putRecord(packed_, tag, bytes);
}

// Writes the buffer again with a new name and group in front of the records after the first two.
void Channel::rebuild(std::string_view name, std::string_view group, const std::string& tail) {
    // The new buffer is complete before packed_ is replaced, so the name or group passed in may be
    // a view into the old one.
    std::string out;
    out.reserve(name.size() + group.size() + tail.size() + 6);
    putRecord(out, kName, name);
    putRecord(out, kGroup, group);
    out += tail;
    packed_ = std::move(out);
}

namespace {

// The records after the name and the group.
std::string tailOf(const std::string& packed) {
    Channel::Reader reader(packed);
    Channel::Record r;
    reader.next(r);
    reader.next(r);
    // The record's view points into packed itself, so the end of the group's bytes is where the
    // remaining records begin.
    return std::string(r.bytes.data() + r.bytes.size(), packed.data() + packed.size());
}

}  // namespace

void Channel::setName(std::string_view name) {
    std::string group(this->group());
    rebuild(name, group, tailOf(packed_));
}

void Channel::setGroup(std::string_view group) {
    std::string name(this->name());
    rebuild(name, group, tailOf(packed_));
}

void Channel::addAttribute(std::string_view key, std::string_view value) {
    append(kAttrKey, key);
    append(kAttrValue, value);
}

void Channel::setAttribute(std::string_view key, std::string_view value) {
    if (!hasAttribute(key)) {
        addAttribute(key, value);
        return;
    }
    std::string out;
    Reader reader(packed_);
    Record r;
    bool replacing = false, done = false;
    while (reader.next(r)) {
        // Once a value is replaced, done keeps later keys of the same text as they are: a=1, a=2
        // set to 9 becomes a=9, a=2.
        if (r.tag == kAttrKey) replacing = !done && r.bytes == key;
        if (r.tag == kAttrValue && replacing) {
            putRecord(out, kAttrValue, value);
            replacing = false;
            done = true;
            continue;
        }
        putRecord(out, r.tag, r.bytes);
    }
    packed_ = std::move(out);
}

void Channel::addSource(const Source& source) {
    appendSource(packed_, source);
}

void Channel::setSources(const std::vector<Source>& sources) {
    std::string out;
    Reader reader(packed_);
    Record r;
    // Other records keep their order, and the new sources go behind them all, including attributes
    // that had been added after the old sources.
    while (reader.next(r))
        if (!isSourcePart(r.tag)) putRecord(out, r.tag, r.bytes);
    for (const Source& s : sources) appendSource(out, s);
    packed_ = std::move(out);
}

}  // namespace mivuno::addrlist
