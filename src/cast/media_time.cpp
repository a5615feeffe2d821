/*
 * Turns the text of a playback time into milliseconds and back. parseMediaTime splits its text at
 * the first dot: fractionMs reads what follows, and takeNumber eats the fields before it one by
 * one, shortening the view it is given. One bad part makes the whole result nullopt. The
 * formatters work from whole seconds.
 */
#include "cast/media_time.h"

#include "platform/text.h"

#include <cstdint>

namespace mivuno::cast {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1..maxDigits digits at the front of text; nullopt when there are none or more than maxDigits.
std::optional<std::int64_t> takeNumber(std::string_view& text, std::size_t maxDigits) {
    std::size_t count = 0;
    std::int64_t value = 0;
    while (count < text.size() && isDigit(text[count])) {
        // A digit beyond the limit refuses the number instead of splitting it: with a limit of 2,
        // "123" fails rather than leaving "3" in text.
        if (count == maxDigits) return std::nullopt;
        value = value * 10 + (text[count] - '0');
        ++count;
    }
    if (count == 0) return std::nullopt;
    text.remove_prefix(count);
    return value;
}

// The fraction after the dot, in milliseconds: decimal digits, or F0/F1.
std::optional<std::int64_t> fractionMs(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        std::string_view numerator = text.substr(0, slash);
        std::string_view denominator = text.substr(slash + 1);
        // Nine digits each keep the product below 2^63.
        const auto f0 = takeNumber(numerator, 9);
        const auto f1 = takeNumber(denominator, 9);
        if (!f0 || !f1 || !numerator.empty() || !denominator.empty() || *f1 == 0 || *f0 >= *f1)
            return std::nullopt;
        // Multiplying first keeps the fraction: 1/3 gives 1000 / 3 = 333. As F0 is below F1, the
        // result stays under 1000.
        return *f0 * 1000 / *f1;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t ms = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        // Digits past the third are checked but not counted: "2509" gives 250, "250x" is refused.
        // The loop below pads short ones, so "5" becomes 500.
        if (i < 3) ms = ms * 10 + (text[i] - '0');
    }
    for (std::size_t i = text.size(); i < 3; ++i) ms *= 10;
    return ms;
}

// The value must be 0 to 99; the callers' % 60 keeps it there.
void appendTwoDigits(std::string& out, std::int64_t value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<std::chrono::milliseconds> parseMediaTime(std::string_view text) {
    text = platform::trimWhiteSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);

    std::string_view clock = text.substr(0, text.find('.'));
    std::optional<std::int64_t> fraction = 0;
    // The sizes differ only when a dot was found, so a text without one keeps the fraction 0,
    // while "1:02." is refused for its empty fraction.
    if (clock.size() < text.size()) fraction = fractionMs(text.substr(clock.size() + 1));
    if (!fraction) return std::nullopt;

    std::int64_t fields[3] = {0, 0, 0};
    int count = 0;
    while (true) {
        // A third colon comes back here with count 3 and is refused before fields is overrun.
        if (count == 3) return std::nullopt;
        // The first field may be hours, hence its wider limit; "90:00" passes here but fails the
        // range check on minutes.
        const auto value = takeNumber(clock, count == 0 ? 6 : 2);
        if (!value) return std::nullopt;
        fields[count++] = *value;
        if (clock.empty()) break;
        if (clock.front() != ':') return std::nullopt;
        clock.remove_prefix(1);
    }
    if (count < 2) return std::nullopt;
    // Without an hour the fields are minutes and seconds.
    const std::int64_t hours = count == 3 ? fields[0] : 0;
    const std::int64_t minutes = fields[count - 2];
    const std::int64_t seconds = fields[count - 1];
    if (minutes >= 60 || seconds >= 60) return std::nullopt;
    return std::chrono::milliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + *fraction);
}

std::string formatMediaTime(std::chrono::milliseconds time) {
    const std::int64_t total = time.count() < 0 ? 0 : time.count() / 1000;
    std::string out = std::to_string(total / 3600);
    out += ':';
    appendTwoDigits(out, total / 60 % 60);
    out += ':';
    appendTwoDigits(out, total % 60);
    return out;
}

std::string formatProgress(std::optional<std::chrono::milliseconds> position,
                           std::optional<std::chrono::milliseconds> duration) {
    constexpr std::string_view kUnknown = "-:--:--";
    std::string out = position ? formatMediaTime(*position) : std::string(kUnknown);
    out += " / ";
    out += duration ? formatMediaTime(*duration) : std::string(kUnknown);
    return out;
}

}  // namespace mivuno::cast
