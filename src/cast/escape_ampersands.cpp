#include "cast/escape_ampersands.h"

#include <algorithm>

namespace mivuno::cast {

std::string escapeAmpersands(std::string_view source, char character, std::string_view replacement) {
    const auto count = static_cast<std::size_t>(std::count(source.begin(), source.end(), character));
    std::string out;
    out.reserve(source.size() + count * replacement.size());
    for (char c : source) {
        if (c == character)
            out.append(replacement);
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace mivuno::cast
