#include "addrlist/ascii_runs.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace mivuno::addrlist {

namespace {

// Joins the runs for the converter. No converted character holds this byte (UTF-8 and GB18030 both keep
// bytes below 0x30 for ASCII alone), so the converted runs split at it again.
constexpr char kJoint = '\x01';

std::size_t utf8Unit(std::string_view, std::size_t) {
    return 1;
}

// An ANSI character: its later bytes may be ASCII letters or digits, so they go with their lead. Any other
// byte from 80 up stands alone (and converts to a replacement).
std::size_t ansiUnit(std::string_view s, std::size_t i) {
    return platform::ansiCharLength(s, i);
}

// A byte that may follow a byte from 81 up inside one ANSI character: a digit (the second or fourth byte of
// a four-byte character) or 40-7E (the trail of a two-byte one).
bool mayTrail(unsigned char b) {
    return (b >= 0x30 && b <= 0x39) || (b >= 0x40 && b <= 0x7E);
}

// The first byte from i on that is 80 or above, or the text's size; eight bytes at a time.
std::size_t nextNonAscii(std::string_view text, std::size_t i) {
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

// Splits text into ASCII and the runs of other bytes, converts all runs in one call and puts the text
// together again. With trailMayFollow, an ASCII byte that may trail (see mayTrail) right after a byte from
// 81 up joins the run: the converter may read the two as part of one character after it has passed over a
// byte it cannot read, and must see them together.
template <typename Unit, typename Convert>
std::string convertRuns(std::string_view text, Unit unit, bool trailMayFollow, Convert convert) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // start and length of each run
    std::string runs;
    for (std::size_t i = nextNonAscii(text, 0); i < text.size(); i = nextNonAscii(text, i)) {
        std::size_t start = i;
        while (i < text.size()) {
            auto b = static_cast<unsigned char>(text[i]);
            if (b >= 0x80) {
                i = std::min(text.size(), i + unit(text, i));
            } else if (trailMayFollow && static_cast<unsigned char>(text[i - 1]) >= 0x81 && mayTrail(b)) {
                ++i;
            } else {
                break;
            }
        }
        spans.emplace_back(start, i - start);
        runs.append(text.substr(start, i - start));
        runs += kJoint;
    }
    if (spans.empty()) return std::string(text);
    std::string converted = convert(runs);
    std::string out;
    out.reserve(text.size() + converted.size());
    std::size_t pos = 0, at = 0;
    for (const auto& [start, length] : spans) {
        out.append(text.substr(pos, start - pos));
        std::size_t joint = converted.find(kJoint, at);
        if (joint == std::string::npos) joint = converted.size();
        out.append(converted, at, joint - at);
        at = joint < converted.size() ? joint + 1 : joint;
        pos = start + length;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string listUtf8ToAnsi(std::string_view utf8) {
    return convertRuns(utf8, utf8Unit, false,
                       [](std::string_view runs) { return platform::utf8ToAnsi(runs); });
}

std::string listAnsiToUtf8(std::string_view ansi) {
    return convertRuns(ansi, ansiUnit, true,
                       [](std::string_view runs) { return platform::ansiToUtf8(runs); });
}

}  // namespace mivuno::addrlist
