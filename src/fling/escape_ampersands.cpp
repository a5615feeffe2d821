/*
 * Counts the matches first to size the result, then builds it in one forward pass.
 */
#include "fling/escape_ampersands.h"

#include <algorithm>

namespace mivuno::fling {

std::string escapeAmpersands(std::string_view source, char character, std::string_view replacement) {
    const auto count = static_cast<std::size_t>(std::count(source.begin(), source.end(), character));
    std::string out;
    // An upper bound, since the replaced characters stay counted: "a&b" reserves 8 for a result of
    // 7.
    out.reserve(source.size() + count * replacement.size());
    // Whole runs between the characters are copied at once.
    for (std::size_t at = 0; at <= source.size();) {
        const std::size_t hit = source.find(character, at);
        out.append(source.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
        if (hit == std::string_view::npos) break;
        out.append(replacement);
        // Continues in source, so the inserted text is never searched.
        at = hit + 1;
    }
    return out;
}

}  // namespace mivuno::fling
