// The checks every fuzz target shares: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>
#include <string_view>

#include "addrlist/source_text.h"

namespace mivuno::fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// A text read from a line-based format holds no line end and no NUL.
inline bool holdsNoLineEnd(std::string_view text) {
    return text.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

// Every text of the channels read from a list holds no LF and no NUL (a CR only where a text of LF line
// ends has one inside a line); every header is one that can be sent as it is.
template <typename Channels>
void requireChannelsOnOneLine(const Channels& channels) {
    auto oneLine = [](std::string_view t) { return holdsNoLineEnd(t); };
    for (const auto& c : channels) {
        require(oneLine(c.name()) && oneLine(c.group()));
        for (const auto& a : c.attributes()) require(oneLine(a.key) && oneLine(a.value));
        for (const auto& s : c.sources()) {
            require(oneLine(s.address) && oneLine(s.label));
            for (const auto& l : s.lines) require(oneLine(l));
            for (const auto& h : s.headers) require(mivuno::addrlist::isSendableHeader(h.name, h.value));
        }
    }
}

}  // namespace mivuno::fuzz
