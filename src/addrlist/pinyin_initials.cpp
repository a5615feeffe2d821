#include "addrlist/pinyin_initials.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mivuno::addrlist {
namespace {

constexpr std::uint16_t code(unsigned char lead, unsigned char trail) {
    return static_cast<std::uint16_t>(lead << 8 | trail);
}

// GB2312 level 1 runs from B0A1 (啊) to D7F9 (座) in pinyin order. Each entry is the code of the first
// hanzi whose pinyin starts with the letter; no reading starts with i, u or v.
struct Boundary {
    std::uint16_t first;
    char initial;
};
constexpr std::array<Boundary, 23> kLevelOne{{
    {0xB0A1, 'a'},  // 啊
    {0xB0C5, 'b'},  // 芭
    {0xB2C1, 'c'},  // 擦
    {0xB4EE, 'd'},  // 搭
    {0xB6EA, 'e'},  // 蛾
    {0xB7A2, 'f'},  // 发
    {0xB8C1, 'g'},  // 噶
    {0xB9FE, 'h'},  // 哈
    {0xBBF7, 'j'},  // 击
    {0xBFA6, 'k'},  // 喀
    {0xC0AC, 'l'},  // 垃
    {0xC2E8, 'm'},  // 妈
    {0xC4C3, 'n'},  // 拿
    {0xC5B6, 'o'},  // 哦
    {0xC5BE, 'p'},  // 啪
    {0xC6DA, 'q'},  // 期
    {0xC8BB, 'r'},  // 然
    {0xC8F6, 's'},  // 撒
    {0xCBFA, 't'},  // 塌
    {0xCDDA, 'w'},  // 挖
    {0xCEF4, 'x'},  // 昔
    {0xD1B9, 'y'},  // 压
    {0xD4D1, 'z'},  // 匝
}};
constexpr std::uint16_t kLevelOneLast = 0xD7F9;  // 座

// Hanzi the boundaries cannot give: level-2 ones (ordered by radical, not by sound) that channel and place
// names use, and 重, which level 1 files under zhong but 重庆 reads chong. Sorted by code.
struct Exception {
    std::uint16_t code;
    char initial;
};
constexpr std::array<Exception, 26> kExceptions{{
    {0xD6D8, 'c'},  // 重 (重庆)
    {0xD9F1, 'b'},  // 亳
    {0xDBDA, 'z'},  // 圳
    {0xDCB0, 'x'},  // 馨
    {0xDDB8, 'g'},  // 莞
    {0xDFD9, 'b'},  // 哔
    {0xDFE4, 'm'},  // 咪
    {0xE0CB, 'h'},  // 嗨
    {0xE1B0, 'l'},  // 岚
    {0xE1B7, 'd'},  // 岱
    {0xE1C0, 'l'},  // 崂
    {0xE1E9, 'q'},  // 衢
    {0xE3F2, 'l'},  // 泸
    {0xE4AF, 'l'},  // 浏
    {0xE4F0, 'l'},  // 漯
    {0xE5A7, 'p'},  // 濮
    {0xE6C4, 'w'},  // 婺
    {0xE7E7, 'l'},  // 珑
    {0xE7F7, 'q'},  // 琪
    {0xE8B4, 'l'},  // 璐
    {0xE9C5, 'r'},  // 榕
    {0xECC5, 'x'},  // 炫
    {0xECDA, 'y'},  // 熠
    {0xF0AE, 'y'},  // 甬
    {0xF7E8, 'q'},  // 麒
    {0xF7EB, 'l'},  // 麟
}};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the ANSI query (ASCII lowercased) stands in name from its character boundary at on, character for
// character: a byte of a two- or four-byte character is never taken for an ASCII letter.
bool matchesAt(std::string_view name, std::size_t at, std::string_view query) {
    std::size_t q = 0;
    while (q < query.size()) {
        if (at >= name.size()) return false;
        const std::size_t length = platform::ansiCharLength(name, at);
        if (length != platform::ansiCharLength(query, q)) return false;
        if (length == 1) {
            if (asciiLower(name[at]) != query[q]) return false;
        } else if (name.substr(at, length) != query.substr(q, length)) {
            return false;
        }
        at += length;
        q += length;
    }
    return true;
}

}  // namespace

char hanziInitial(unsigned char lead, unsigned char trail) {
    const std::uint16_t c = code(lead, trail);
    const auto exception = std::lower_bound(kExceptions.begin(), kExceptions.end(), c,
                                            [](const Exception& e, std::uint16_t v) { return e.code < v; });
    if (exception != kExceptions.end() && exception->code == c) return exception->initial;
    // Level 1 has 94 hanzi a row (trail A1..FE); other trail bytes of its rows are no hanzi.
    if (c < kLevelOne.front().first || c > kLevelOneLast || trail < 0xA1 || trail > 0xFE) return 0;
    const auto after = std::upper_bound(kLevelOne.begin(), kLevelOne.end(), c,
                                        [](std::uint16_t v, const Boundary& b) { return v < b.first; });
    return std::prev(after)->initial;
}

std::string pinyinInitials(std::string_view ansiName) {
    std::string out;
    for (std::size_t i = 0; i < ansiName.size();) {
        const std::size_t length = platform::ansiCharLength(ansiName, i);
        const auto c = static_cast<unsigned char>(ansiName[i]);
        if (length == 1) {
            if (isAsciiLetterOrDigit(static_cast<char>(c))) out += asciiLower(static_cast<char>(c));
        } else if (length == 2) {
            if (char initial = hanziInitial(c, static_cast<unsigned char>(ansiName[i + 1]))) out += initial;
        }
        i += length;
    }
    return out;
}

NameQuery::NameQuery(std::string_view queryUtf8) : ansi_(platform::utf8ToAnsi(queryUtf8)) {
    for (std::size_t i = 0; i < ansi_.size(); i += platform::ansiCharLength(ansi_, i)) {
        if (platform::ansiCharLength(ansi_, i) == 1) ansi_[i] = asciiLower(ansi_[i]);
        if (!isAsciiLetterOrDigit(ansi_[i])) initials_ = false;
    }
}

bool NameQuery::matches(std::string_view ansiName) const {
    if (ansi_.empty()) return true;
    for (std::size_t i = 0; i < ansiName.size(); i += platform::ansiCharLength(ansiName, i))
        if (matchesAt(ansiName, i, ansi_)) return true;
    return initials_ && pinyinInitials(ansiName).find(ansi_) != std::string::npos;
}

bool nameMatchesQuery(std::string_view queryUtf8, std::string_view ansiName) {
    return NameQuery(queryUtf8).matches(ansiName);
}

}  // namespace mivuno::addrlist
