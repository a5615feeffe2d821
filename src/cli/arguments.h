// Reading the numbers a verb takes as an option's value or an argument.
#pragma once

#include <cstdlib>
#include <optional>

namespace mivuno::cli {

// text as a whole decimal number from min to max; nullopt for anything else (no digits, anything after them,
// a number out of range).
inline std::optional<long> wholeNumberIn(const char* text, long min, long max) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace mivuno::cli
