// SubRip (.srt) subtitles as WebVTT, the one text track format a Cast receiver's web player reads.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::server {

// The WebVTT text of a SubRip file: the "WEBVTT" head, then each cue as its timing line (hours, minutes and
// seconds of two digits, milliseconds of three after a '.', whatever widths and the ',' or '.' the SubRip
// wrote; position settings after the end time left out) and its text lines. A leading UTF-8 byte order mark
// is dropped, CRLF and lone CR end lines as LF does, the cue numbers are dropped, a block without a readable
// timing line is left out, and "-->" within a cue's text is written "--&gt;" so it cannot read as timing.
std::string webVttOfSubRip(std::string_view subRip);

}  // namespace mivuno::server
