// Fuzzes range resolving and the answer header: the first 8 bytes give the file size, the rest is both the
// Range header text and the file's name. A resolved range lies inside the file, and no name can add a line
// to the header or end it early.
#include "../fuzz_check.h"
#include "server/http_answer.h"
#include "server/http_range.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace mivuno::server;

using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, 8);
    const auto fileSize = static_cast<std::int64_t>(raw & 0x7FFFFFFFFFFFFFFFull);
    const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    std::size_t at = text.find("Range:");
    const RangeRequest request = readRangeHeader(at == std::string_view::npos ? text : text.substr(at));
    const ResolvedRange r = resolveRange(request, fileSize);
    require(r.size == fileSize);
    if (r.answer != RangeAnswer::notSatisfiable) {
        require(r.first >= 0 && r.first <= r.last + 1 && r.last < fileSize && r.count() <= fileSize);
        require(r.answer != RangeAnswer::partial || r.count() > 0);
    }
    const std::string header = answerHeader(r, HttpVersion::http11,
                                            MediaDescription{.fileName = text,
                                                             .contentType = "video/mp4",
                                                             .transferMode = "Streaming",
                                                             .entityTag = "\"1-2-3-4\"",
                                                             .captionAddress = {}});
    require(header.find("\r\n\r\n") == header.size() - 4);
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\r') require(i + 1 < header.size() && header[i + 1] == '\n');
        if (header[i] == '\n') require(i > 0 && header[i - 1] == '\r');
    }
    if (r.answer == RangeAnswer::partial) {
        require(header.find("Content-Length: " + std::to_string(r.count()) + "\r\n") != std::string::npos);
    }
    return 0;
}
