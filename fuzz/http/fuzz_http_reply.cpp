// Fuzzes the reading of an HTTP reply: any bytes, fed whole and in pieces of a size the first byte picks,
// give the same outcome (status, end, keep-alive verdict, status code, kept body); no step uses more than
// its piece holds, and the kept body stays within its limit. The limits are small so that inputs reach them.
#include "../fuzz_check.h"
#include "http/reply_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
using mivuno::http::ReplyLimits;
using mivuno::http::ReplyReader;
using mivuno::http::ReplyStatus;

namespace {

constexpr ReplyLimits kLimits{1024, 512, 3000};

struct Outcome {
    ReplyStatus status;
    std::size_t used;
    bool keepAlive;
    int statusCode;
    std::string body;
    bool bodyCut;
    bool tooLarge;
};

Outcome readInPieces(std::string_view bytes, std::size_t piece) {
    ReplyReader reader(kLimits);
    std::size_t used = 0;
    ReplyStatus status = ReplyStatus::incomplete;
    for (std::size_t at = 0; at < bytes.size() && status == ReplyStatus::incomplete; at += piece) {
        const std::string_view part = bytes.substr(at, piece);
        const auto step = reader.feed(part);
        require(step.used <= part.size());
        used += step.used;
        status = step.status;
    }
    if (status == ReplyStatus::incomplete) status = reader.finish();
    require(reader.body().size() <= kLimits.body && reader.body().size() <= used);
    require(!reader.keepAlive() || status == ReplyStatus::complete);
    return {status,           used, reader.keepAlive(), reader.statusCode(), reader.body(), reader.bodyCut(),
            reader.tooLarge()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = readInPieces(bytes, bytes.size() + 1);
    const Outcome split = readInPieces(bytes, piece);
    require(whole.status == split.status && whole.keepAlive == split.keepAlive);
    require(whole.statusCode == split.statusCode && whole.body == split.body);
    require(whole.bodyCut == split.bodyCut && whole.tooLarge == split.tooLarge);
    if (whole.status == ReplyStatus::complete) require(whole.used == split.used);
    return 0;
}
