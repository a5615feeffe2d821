/*
 * Takes one source's text apart into address, label and headers, and puts it together again.
 * readSourceText cuts the header suffix off before it looks for a label, so a '$' inside a header
 * value is not taken for a label's start. Pairs are split first and decoded second, then pass
 * through addHeader, which settles what happens when a name comes twice. splitTxtSources and
 * joinsWithHash both rely on startsWithScheme, so the writer's test for joining follows the
 * reader's rule for splitting.
 */
#include "addrlist/source_text.h"

#include "http/header_text.h"
#include "platform/text.h"

#include <cctype>

namespace mivuno::addrlist {

namespace {

bool isTokenChar(char c) {
    auto b = static_cast<unsigned char>(c);
    return std::isalnum(b) || c == '-' || c == '_' || c == '.';
}

// The index of the first '|' that is a character of its own, or npos.
std::size_t barAt(std::string_view text) {
    if (text.find('|') == std::string_view::npos) return std::string_view::npos;
    // A trail byte in code page 936 can be 0x7C, the same value as '|', so the walk goes by whole
    // characters; a plain find could cut a character in half.
    for (std::size_t i = 0; i < text.size(); i += platform::ansiCharLength(text, i))
        if (text[i] == '|') return i;
    return std::string_view::npos;
}

// "Name=..." after the bar: a token and '='.
bool startsHeaders(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && isTokenChar(rest[i])) ++i;
    return i > 0 && i < rest.size() && rest[i] == '=';
}

void appendPercentEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // The test is per byte, so a trail byte 0x7C is written as "%7C" too and decoding restores
        // the character. '%' itself is encoded so that a literal "%41" does not come back as "A".
        if (c == '%' || c == '&' || c == '|' || b < 0x20 || b == 0x7F) {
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

// "letters://" at the start of text: a scheme of a letter, then letters, digits, '+', '-' or '.'.
bool startsWithScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    std::size_t i = 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    return text.substr(i, 3) == "://";
}

}  // namespace

Source readSourceText(std::string_view text) {
    Source s;
    std::string_view address = text;
    std::size_t bar = barAt(text);
    if (bar != std::string_view::npos && startsHeaders(text.substr(bar + 1))) {
        address = text.substr(0, bar);
        readHeaderPairs(text.substr(bar + 1), HeaderForm::suffix, s.headers);
    }
    address = platform::trimWhiteSpace(address);
    if (std::size_t dollar = labelStart(address); dollar != std::string_view::npos) {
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
        // The first '=' splits, so "Cookie=a=b" has the value "a=b". A pair without '=' or without
        // a name is skipped, and the rest are still read.
        std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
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
    if (!isSendableHeader(header.name, header.value)) return;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!http::equalsIgnoringCase(it->name, header.name)) continue;
        if (header.form != HeaderForm::suffix) return;
        // Line and attribute headers are added only when their name is absent, so at most one can
        // be here and the search may stop. The break is also required, since erase invalidates the
        // iterator.
        if (it->form != HeaderForm::suffix) {
            headers.erase(it);
            break;
        }
        // Two of one name in the suffix are both kept, as written.
    }
    headers.push_back(std::move(header));
}

std::string writeSourceText(const Source& source, bool allHeaders) {
    std::string out = source.address;
    if (!source.label.empty()) {
        out += '$';
        out += source.label;
    }
    char joint = '|';
    for (const Header& h : source.headers) {
        if (!allHeaders && h.form != HeaderForm::suffix) continue;
        out += joint;
        // Changes only once a header is written, so headers skipped in front do not make the
        // suffix start with '&'.
        joint = '&';
        appendPercentEncoded(out, h.name);
        out += '=';
        appendPercentEncoded(out, h.value);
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
