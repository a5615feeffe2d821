// Fuzzes the SubRip to WebVTT conversion of a user's subtitle file: the text always begins with the WEBVTT
// head, holds no CR and no run of blank lines, and every line with "-->" in it is a whole, well-formed timing
// line right after a blank line (so no cue text can read as timing).
#include "../fuzz_check.h"
#include "server/subtitle_webvtt.h"

#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "HH:MM:SS.mmm" (two or more hour digits) from at; at moved past it.
bool timeAt(std::string_view line, std::size_t& at) {
    std::size_t hours = 0;
    while (digits(line, at + hours, 1)) ++hours;
    if (hours < 2) return false;
    at += hours;
    const bool ok = line.substr(at, 1) == ":" && digits(line, at + 1, 2) && line.substr(at + 3, 1) == ":" &&
                    digits(line, at + 4, 2) && line.substr(at + 6, 1) == "." && digits(line, at + 7, 3);
    at += 10;
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string vtt =
        mivuno::server::webVttOfSubRip(std::string_view(reinterpret_cast<const char*>(data), size));
    require(vtt.rfind("WEBVTT\n", 0) == 0);
    require(vtt.find('\r') == std::string::npos);
    require(vtt.find("\n\n\n") == std::string::npos);
    std::size_t start = 0;
    std::string_view previous;
    while (start < vtt.size()) {
        const std::size_t end = vtt.find('\n', start);
        require(end != std::string::npos);  // every line ends
        const std::string_view line = std::string_view(vtt).substr(start, end - start);
        if (line.find("-->") != std::string_view::npos) {
            std::size_t at = 0;
            require(previous.empty() && start > 0);
            require(timeAt(line, at) && line.substr(at, 5) == " --> ");
            at += 5;
            require(timeAt(line, at) && at == line.size());
        }
        previous = line;
        start = end + 1;
    }
    return 0;
}
