// The checks every fuzz target shares: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>
#include <string_view>

namespace mivuno::fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// A text read from a line-based format holds no line end and no NUL.
inline bool holdsNoLineEnd(std::string_view text) {
    return text.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

// Every row read from a list: its name and address hold no line end (LF, or a CR, which ends a list line too)
// and no NUL.
template <typename Rows>
void requireRowsOnOneLine(const Rows& rows) {
    for (const auto& r : rows) {
        require(holdsNoLineEnd(r.name) && holdsNoLineEnd(r.address));
        require(r.name.find('\r') == std::string_view::npos && r.address.find('\r') == std::string_view::npos);
    }
}

}  // namespace mivuno::fuzz
