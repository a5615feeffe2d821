// The channel as a list keeps it: a name, a group, one or more sources (an address with its own request
// headers and an optional label) and the attributes and lines it came with, nothing dropped. Texts are ANSI
// (code page 936). A channel is one heap block: every text sits in one packed buffer, so that a list of
// 200,000 channels takes about the size of its file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// Where a source's header was written in the list, so that an export writes it back in the same form.
enum class HeaderForm : std::uint8_t {
    suffix,     // after the address: "URL|User-Agent=...&Referer=..." (also the form of headers set in code)
    line,       // carried by one of the source's lines (#EXTVLCOPT, #EXTHTTP): the line is written, not it
    attribute,  // carried by an attribute of the channel (user-agent, http-user-agent): likewise
};

// One request header a player sends for the source, in the order given.
struct Header {
    std::string name;  // "User-Agent", "Referer", or any other
    std::string value;
    HeaderForm form = HeaderForm::suffix;

    bool operator==(const Header&) const = default;
};

// One key/value pair as the list gave it (an #EXTINF or #EXTM3U attribute), unknown keys too.
struct Attribute {
    std::string key;
    std::string value;

    bool operator==(const Attribute&) const = default;
};

struct Source {
    std::string address;             // what is requested: never a label or a header suffix
    std::vector<Header> headers;     // sent with every request of this source
    std::string label;               // "源1" of "URL$源1"; empty when none
    std::vector<std::string> lines;  // the entry's lines before its address (#EXTVLCOPT, #EXTHTTP,
                                     // #KODIPROP, #EXTGRP, unknown ones), verbatim and in order

    bool operator==(const Source&) const = default;
};

// The header value of the first header of this name (case-insensitive), or empty.
std::string_view headerValue(const std::vector<Header>& headers, std::string_view name);

class Channel {
  public:
    // Tags of the packed records (internal: each record is a tag byte, a length and the bytes).
    enum Tag : char {
        kName = 'n',
        kGroup = 'g',
        kDuration = 'd',
        kAttrKey = 'k',
        kAttrValue = 'v',
        kLeading = 'p',
        kAddress = 's',
        kLabel = 'b',
        kLine = 'l',
        kHeaderSuffix = 'u',
        kHeaderLine = 'h',
        kHeaderAttribute = 'a',
        kHeaderValue = 'x',
    };
    struct Record {
        char tag;
        std::string_view bytes;
    };
    // The records in order; false at the end.
    class Reader {
      public:
        explicit Reader(std::string_view packed) : rest_(packed) {}
        bool next(Record& r);

      private:
        std::string_view rest_;
    };

    Channel();
    // A channel of one source without headers or label.
    Channel(std::string_view name, std::string_view address);

    std::string_view name() const;
    std::string_view group() const;
    // The #EXTINF duration text ("-1" when the list gave none).
    std::string_view duration() const;

    // The channel's attributes in their order.
    std::vector<Attribute> attributes() const;
    // The value of the first attribute of this key (exact), or empty.
    std::string_view attribute(std::string_view key) const;
    bool hasAttribute(std::string_view key) const;
    // Lines that stood before the entry's #EXTINF (comments of the list), written back before it.
    std::vector<std::string> leadingLines() const;

    std::size_t sourceCount() const;
    std::vector<Source> sources() const;
    // The address of the first source without reading the rest; empty when there is none.
    std::string_view firstAddress() const;
    // Calls f(address, label) for each source in order, without copying.
    template <typename F>
    void forEachAddress(F&& f) const;

    void setName(std::string_view name);
    void setGroup(std::string_view group);
    void addAttribute(std::string_view key, std::string_view value);
    // Replaces the value of the first attribute of this key, or adds it.
    void setAttribute(std::string_view key, std::string_view value);
    void addSource(const Source& source);
    // Keeps only these sources (the other parts stay).
    void setSources(const std::vector<Source>& sources);

    // For the list readers, which write a channel's records straight into its buffer: a channel of this name
    // and group and room for about reserveBytes, then its other records in the order duration, attributes,
    // leading lines, sources (each source: address, label, lines, headers as name then value).
    static Channel withHead(std::string_view name, std::string_view group, std::size_t reserveBytes);
    void appendRecord(Tag tag, std::string_view bytes) { append(tag, bytes); }

    // The bytes the channel holds on the heap (its packed buffer).
    std::size_t heapBytes() const { return packed_.capacity(); }
    // Gives back spare room of the packed buffer (after it was built).
    void shrink() { packed_.shrink_to_fit(); }

    // The packed buffer as it is (a cell the window keeps), and back.
    const std::string& packed() const { return packed_; }
    std::string takePacked() && { return std::move(packed_); }
    static Channel fromPacked(std::string packed);

    // Equal when every part is: the same name, group, duration, attributes, leading lines and sources,
    // whatever order the parts were added in.
    bool operator==(const Channel& other) const;

  private:
    void append(char tag, std::string_view bytes);
    void rebuild(std::string_view name, std::string_view group, const std::string& tail);
    std::string_view field(char tag) const;

    std::string packed_;
};

template <typename F>
void Channel::forEachAddress(F&& f) const {
    Reader reader(packed_);
    Record r;
    bool open = false;
    std::string_view address, label;
    while (reader.next(r)) {
        if (r.tag == kAddress) {
            if (open) f(address, label);
            open = true;
            address = r.bytes;
            label = {};
        } else if (r.tag == kLabel) {
            label = r.bytes;
        }
    }
    if (open) f(address, label);
}

// What an M3U list holds of its own: the attributes of its "#EXTM3U" line, in order, and the lines after its
// last entry (comments, unknown lines), written back at its end.
struct ListHead {
    std::vector<Attribute> attributes;
    std::vector<std::string> closingLines;

    bool operator==(const ListHead&) const = default;
};

// A whole list as a file gives it.
struct ChannelList {
    ListHead head;
    std::vector<Channel> channels;

    bool operator==(const ChannelList&) const = default;
};

}  // namespace mivuno::addrlist
