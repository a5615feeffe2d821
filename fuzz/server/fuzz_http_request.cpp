// Fuzzes the reading of a request head as it arrives in pieces: every piece-wise reading must agree with the
// reading of the whole, stay inside what it was given, and a Range it finds must resolve and answer soundly.
#include "../fuzz_check.h"
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace mivuno::server;

using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The last byte chooses how the rest is cut into pieces.
    const std::size_t step = data[size - 1] % 97 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);
    const RequestHead whole = readRequestHead(bytes);
    require(whole.used <= bytes.size() && whole.used <= kRequestCapacity);

    for (std::size_t end = 0;; end = end + step < bytes.size() ? end + step : bytes.size()) {
        RequestHead part = readRequestHead(bytes.substr(0, end));
        require(part.used <= end);
        if (part.rangeAt) require(*part.rangeAt + 6 <= part.used);
        if (part.status == ParseStatus::bad) require(whole.status == ParseStatus::bad);
        if (part.status == ParseStatus::complete) {
            require(whole.status == ParseStatus::complete && whole.used == part.used &&
                    whole.head == part.head && whole.rangeAt == part.rangeAt && whole.ended == part.ended);
        }
        if (part.status != ParseStatus::incomplete || end == bytes.size()) break;
    }

    if (whole.status == ParseStatus::complete && whole.rangeAt) {
        const RangeRequest range = readRangeHeader(bytes.substr(*whole.rangeAt, whole.used - *whole.rangeAt));
        for (std::int64_t fileSize : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, INT64_MAX}) {
            const ResolvedRange r = resolveRange(range, fileSize);
            if (r.answer != RangeAnswer::notSatisfiable) {
                require(r.first >= 0 && r.last < fileSize && r.count() >= 0 && r.count() <= fileSize);
            }
            const std::string header = answerHeader(r, whole.version,
                                                    MediaDescription{.fileName = "clip.mp4",
                                                                     .contentType = "video/mp4",
                                                                     .transferMode = "Streaming",
                                                                     .entityTag = "\"1-2-3-4\"",
                                                                     .captionAddress = {}});
            require(header.find("\r\n\r\n") == header.size() - 4);
        }
    }
    return 0;
}
