// Fuzzes the reading of a renderer's reply: any bytes, fed whole and in pieces of a size the input picks,
// must give the same outcome and never use more than a piece holds.
#include "cast/http_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using mivuno::cast::HttpReplyReader;
using mivuno::cast::ReplyStatus;

namespace {

struct Outcome {
    ReplyStatus status;
    std::size_t used;
    bool keepAlive;
};

Outcome readInPieces(std::string_view bytes, std::size_t piece) {
    HttpReplyReader reader;
    std::size_t used = 0;
    ReplyStatus status = ReplyStatus::incomplete;
    for (std::size_t at = 0; at < bytes.size() && status == ReplyStatus::incomplete; at += piece) {
        const std::string_view part = bytes.substr(at, piece);
        const auto step = reader.feed(part);
        if (step.used > part.size()) std::abort();
        used += step.used;
        status = step.status;
    }
    if (status == ReplyStatus::incomplete) status = reader.finish();
    return {status, used, reader.keepAlive()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = readInPieces(bytes, bytes.size() + 1);
    const Outcome split = readInPieces(bytes, piece);
    if (whole.status != split.status || whole.keepAlive != split.keepAlive) std::abort();
    if (whole.status == ReplyStatus::complete && whole.used != split.used) std::abort();
    return 0;
}
