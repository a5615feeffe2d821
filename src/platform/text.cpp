/*
 * Converts text between GB18030, UTF-8 and UTF-16: iconv does the ANSI side, code written out here
 * the step between the two Unicode forms. UTF-16 and ANSI meet by way of UTF-8, so those
 * conversions take two steps. The iconv conversions share convertAll, which writes a replacement
 * where the input cannot be converted and goes on. Their converters are thread_local, so threads
 * share no iconv state, and pure ASCII input is copied without them.
 */
#include "platform/text.h"

#include <iconv.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mivuno::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is malformed.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, char32_t* out) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte gives the length, the first payload bits and the smallest code point that
    // needs this length: E2 means three bytes, payload 2 and a minimum of 0x800.
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the reads below
    // inside the view.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 9A BD gives 2, then 0x9A, then 0x26BD.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

// cp is not checked here: utf16ToUtf8 joins surrogate pairs and replaces lone surrogates before it
// calls this.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One converter per direction and thread, opened on first use.
class Converter {
  public:
    // iconv_open reports failure as -1, not as null, hence the comparisons with that value before
    // closing or using cd_.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // Null buffers put the descriptor back into its initial state, so nothing left from one text
    // affects the next.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t cd_;
};

// The ANSI code page's name for iconv.
constexpr const char* kAnsi = "GB18030";

Converter& ansiToUtf8Converter() {
    thread_local Converter c("UTF-8", kAnsi);
    return c;
}

Converter& utf8ToAnsiConverter() {
    thread_local Converter c(kAnsi, "UTF-8");
    return c;
}

Converter& gbkToAnsiConverter() {
    thread_local Converter c(kAnsi, "CP936");
    return c;
}

// The skip for ANSI and code page 936 input: the byte after a bad one is tried as the start of a
// character.
std::size_t skipOneByte(std::string_view, std::size_t) {
    return 1;
}

// Runs iconv over the whole input. At a spot it cannot convert, skip(input, pos) tells how many input bytes
// to pass over and the replacement is written instead.
template <typename Skip>
std::string convertAll(Converter& conv, std::string_view in, std::string_view replacement, Skip skip) {
    std::string out;
    if (!conv.ok()) {
        // Without a converter only ASCII survives.
        for (char c : in)
            out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : std::string(replacement);
        return out;
    }
    conv.reset();
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
        if (out.size() - used < 16) out.resize(out.size() * 2);
        // Taken afresh from the offset on each pass, because a resize may have moved the buffer.
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t rc = iconv(conv.get(), &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            // iconv has already moved src past what it converted, so the next pass goes on from
            // there with more room.
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: malformed or unmappable input at src.
        std::size_t pos = static_cast<std::size_t>(src - in.data());
        std::size_t n = skip(in, pos);
        // At least one byte is passed over and never more than are left, so the loop moves on and
        // srcLeft cannot wrap.
        if (n == 0 || n > srcLeft) n = srcLeft < 1 ? srcLeft : 1;
        src += n;
        srcLeft -= n;
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        conv.reset();
    }
    out.resize(used);
    return out;
}

}  // namespace

bool isAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The result points into the bytes of text and is valid only as long as they are.
std::string_view trimWhiteSpace(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (i + 8 <= bytes.size()) {  // eight ASCII bytes at a time: a list is mostly ASCII
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // The mask tests the top bit of all eight bytes, so byte order does not matter; memcpy
            // allows any alignment.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        std::size_t len = utf8SequenceLength(bytes, i, &cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::size_t ansiCharLength(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[k])); };
    auto isLead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
    auto isDigit = [](unsigned c) { return c >= 0x30 && c <= 0x39; };
    if (!isLead(b(i)) || i + 1 >= s.size()) return 1;
    unsigned second = b(i + 1);
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
    // 81 30 81 30 is one character of four bytes; if the text ends after 81 30 81, the first byte
    // counts alone.
    if (isDigit(second) && i + 3 < s.size() && isLead(b(i + 2)) && isDigit(b(i + 3))) return 4;
    return 1;
}

std::string ansiToUtf8(std::string_view ansi) {
    if (isAscii(ansi)) return std::string(ansi);
    return convertAll(ansiToUtf8Converter(), ansi, "\xEF\xBF\xBD", skipOneByte);
}

std::string codePage936ToAnsi(std::string_view gbk) {
    if (isAscii(gbk)) return std::string(gbk);
    return convertAll(gbkToAnsiConverter(), gbk, "?", skipOneByte);
}

std::string utf8ToAnsi(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    // A well-formed character the converter refuses is passed over whole; a malformed byte alone.
    return convertAll(utf8ToAnsiConverter(), utf8, "?", [](std::string_view s, std::size_t pos) {
        char32_t cp;
        std::size_t len = utf8SequenceLength(s, pos, &cp);
        return len == 0 ? std::size_t{1} : len;
    });
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t len = utf8SequenceLength(s, i, &cp);
        // Only one byte is passed over, so E2 9A followed by "A" gives two replacements and then
        // the "A".
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // Three bytes for each unit is enough: a single unit needs at most three, a surrogate pair
    // four for its two.
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // The reverse of the split in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;  // a lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string ansiToUtf16(std::string_view ansi) {
    return utf8ToUtf16(ansiToUtf8(ansi));
}

std::string utf16ToAnsi(std::u16string_view text) {
    return utf8ToAnsi(utf16ToUtf8(text));
}

}  // namespace mivuno::platform
