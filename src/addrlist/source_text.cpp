#include "addrlist/source_text.h"

#include "http/header_text.h"
#include "platform/text.h"

#include <cctype>
#include <vector>

namespace mivuno::addrlist {

namespace {

// A character of a header name as a suffix writes it: a token character (see isSendableHeader) but '&' and
// '|', which part the suffix (a name that holds them has them as %XX).
bool isHeaderNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%'*+-.^_`~").find(c) != std::string_view::npos;
}

// A header name: a token, as isSendableHeader takes it.
bool isHeaderName(std::string_view name) {
    return isSendableHeader(name, {});
}

// Whether pair (the text up to an '&' or the end) begins "Name=" with a header name (its %XX decoded).
bool isHeaderPair(std::string_view pair) {
    std::size_t i = 0;
    while (i < pair.size() && isHeaderNameChar(pair[i])) ++i;
    return i > 0 && i < pair.size() && pair[i] == '=' &&
           isHeaderName(http::percentDecoded(pair.substr(0, i)));
}

// The index of the '|' that starts the header suffix: the first '|' (a character of its own, not the trail
// byte of a Chinese character) after the address's first character after which the text holds a header
// pair; npos when there is none. Linear: the
// name of the first pair after a '|' ends at the next '|' at the latest, and whether a later pair (one after
// an '&') is a header pair is known from the end of the text.
std::size_t suffixAt(std::string_view text) {
    if (text.find('|') == std::string_view::npos) return std::string_view::npos;
    std::vector<std::size_t> amps;  // the '&' of the text
    for (std::size_t a = text.find('&'); a != std::string_view::npos; a = text.find('&', a + 1))
        amps.push_back(a);
    std::vector<bool> pairFrom(amps.size() + 1, false);  // pairFrom[k]: a header pair after the k-th '&'
    for (std::size_t k = amps.size(); k-- > 0;)
        pairFrom[k] = pairFrom[k + 1] || isHeaderPair(text.substr(amps[k] + 1));
    std::size_t nextAmp = 0;
    // A suffix follows an address: a '|' before anything else is the address's.
    const std::size_t addressAt = text.find_first_not_of(" \t\r\n");
    for (std::size_t i = 0; i < text.size(); i += platform::ansiCharLength(text, i)) {
        if (text[i] != '|' || i <= addressAt) continue;
        while (nextAmp < amps.size() && amps[nextAmp] < i) ++nextAmp;
        if (isHeaderPair(text.substr(i + 1)) || pairFrom[nextAmp]) return i;
    }
    return std::string_view::npos;
}

// Headers that tell how the request itself is framed or where it goes: a list never sets them.
bool isFramingHeader(std::string_view name) {
    for (std::string_view framing : {"Host", "Content-Length", "Transfer-Encoding", "Range", "Connection"})
        if (http::equalsIgnoringCase(name, framing)) return true;
    return false;
}

// Writes text with '%', '&', '|', '#', control characters (and '=' in a name) as %XX, so that the suffix
// reads back the same and a TXT line never splits inside it.
void appendPercentEncoded(std::string& out, std::string_view text, bool name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (c == '%' || c == '&' || c == '|' || c == '#' || (name && c == '=') || b < 0x20 || b == 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
}

std::size_t labelStart(std::string_view address) {
    // Searching by byte is enough here: '$' and the other marks lie below 0x40, where no trail
    // byte of code page 936 falls.
    std::size_t dollar = address.rfind('$');
    if (dollar == std::string_view::npos || dollar + 1 >= address.size()) return std::string_view::npos;
    std::size_t slash = address.rfind('/');
    if (slash != std::string_view::npos && slash > dollar) return std::string_view::npos;
    if (address.find_first_of("=&?/", dollar + 1) != std::string_view::npos) return std::string_view::npos;
    return dollar;
}

}  // namespace

bool startsWithScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    std::size_t i = 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    return text.substr(i, 3) == "://";
}

Source readSourceText(std::string_view text, bool label) {
    Source s;
    std::string_view address = text;
    if (const std::size_t bar = suffixAt(text); bar != std::string_view::npos) {
        address = text.substr(0, bar);
        readHeaderPairs(text.substr(bar + 1), HeaderForm::suffix, s.headers);
    }
    address = platform::trimWhiteSpace(address);
    if (std::size_t dollar = label ? labelStart(address) : std::string_view::npos;
        dollar != std::string_view::npos) {
        s.label = address.substr(dollar + 1);
        address = platform::trimWhiteSpace(address.substr(0, dollar));
    }
    s.address = address;
    return s;
}

void readHeaderPairs(std::string_view pairs, HeaderForm form, std::vector<Header>& headers) {
    while (!pairs.empty()) {
        std::size_t amp = pairs.find('&');
        std::string_view pair = pairs.substr(0, amp);
        pairs = amp == std::string_view::npos ? std::string_view() : pairs.substr(amp + 1);
        // The same pairs that make a suffix (a name with a bare '|' is none).
        if (!isHeaderPair(pair)) continue;
        std::size_t eq = pair.find('=');
        addHeader(headers, {http::percentDecoded(pair.substr(0, eq)),
                            http::percentDecoded(pair.substr(eq + 1)), form});
    }
}

bool isSendableHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (!std::isalnum(b) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) return false;
    }
    return true;
}

void addHeader(std::vector<Header>& headers, Header header) {
    if (!isSendableHeader(header.name, header.value) || isFramingHeader(header.name)) return;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!http::equalsIgnoringCase(it->name, header.name)) continue;
        if (header.form != HeaderForm::suffix) return;
        if (it->form != HeaderForm::suffix) {
            headers.erase(it);
            break;
        }
        // Two of one name in the suffix are both kept, as written.
    }
    headers.push_back(std::move(header));
}

void appendSuffixHeader(std::string& out, std::string_view name, std::string_view value, bool first) {
    out += first ? '|' : '&';
    appendPercentEncoded(out, name, true);
    out += '=';
    appendPercentEncoded(out, value, false);
}

std::string writeSourceText(const Source& source, bool allHeaders, bool label) {
    std::string out = source.address;
    if (label && !source.label.empty()) {
        out += '$';
        out += source.label;
    }
    bool first = true;
    for (const Header& h : source.headers) {
        if (!allHeaders && h.form != HeaderForm::suffix) continue;
        appendSuffixHeader(out, h.name, h.value, first);
        first = false;
    }
    return out;
}

std::vector<std::string_view> splitTxtSources(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t hash = text.find('#'); hash != std::string_view::npos; hash = text.find('#', hash + 1)) {
        if (!startsWithScheme(text.substr(hash + 1))) continue;
        out.push_back(text.substr(start, hash - start));
        start = hash + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

bool joinsWithHash(const std::vector<Source>& sources) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The first address may lack a scheme, as no '#' is written before it; a later one without
        // a scheme would be read as part of the piece in front.
        if (i > 0 && !startsWithScheme(sources[i].address)) return false;
        for (std::size_t h = sources[i].address.find('#'); h != std::string::npos;
             h = sources[i].address.find('#', h + 1))
            if (startsWithScheme(std::string_view(sources[i].address).substr(h + 1))) return false;
    }
    return true;
}

}  // namespace mivuno::addrlist
