// Playback times as AVTransport carries them: the parse of what renderers send for a position or a duration,
// and the H:MM:SS form we send as a Seek target and show beside the seek slider.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::cast {

// H+:MM:SS with an optional fraction, either decimal (".5", ".250", more digits are cut to milliseconds) or
// the F0/F1 form (".5/10", F0 < F1), as renderers send them; surrounding blanks, a leading "+" and a missing
// hour ("MM:SS") are accepted, minutes and seconds take one or two digits below 60. Anything else ("",
// "NOT_IMPLEMENTED", a negative or garbled time) is unknown: nullopt, never zero. Hours are limited to six
// digits, so the value always fits.
std::optional<std::chrono::milliseconds> parseMediaTime(std::string_view text);

// H:MM:SS, the fraction dropped ("0:01:23", "12:00:05"); a negative time gives "0:00:00".
std::string formatMediaTime(std::chrono::milliseconds time);

// "0:01:23 / 0:45:00"; an unknown side is "-:--:--".
std::string formatProgress(std::optional<std::chrono::milliseconds> position,
                           std::optional<std::chrono::milliseconds> duration);

}  // namespace mivuno::cast
