// Fuzzes the reading of a playback time as renderers send it: a time that reads is never negative, its
// fraction is below a second, and the H:MM:SS form we send back reads again as the same time without the
// fraction (and formats to the same text).
#include "../fuzz_check.h"
#include "cast/media_time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::cast::formatMediaTime;
using mivuno::cast::parseMediaTime;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto time = parseMediaTime(text);
    if (!time) return 0;
    require(time->count() >= 0);
    // Six digits of hours at most: the largest time that reads is 999999:59:59.999.
    require(time->count() <= ((999999LL * 60 + 59) * 60 + 59) * 1000 + 999);
    const std::string formatted = formatMediaTime(*time);
    const auto again = parseMediaTime(formatted);
    require(again.has_value());
    require(again->count() == time->count() / 1000 * 1000);
    require(formatMediaTime(*again) == formatted);
    return 0;
}
