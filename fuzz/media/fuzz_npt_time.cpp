// Fuzzes the reading of "TimeSeekRange.dlna.org: npt=S-": a time is never negative nor past the longest one
// read, its answer is one line that reads back as the same start, and the answer header stays one header.
#include "../fuzz_check.h"
#include "server/bridge_stream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
namespace server = mivuno::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto start = server::parseNptStart(value);
    if (!start) return 0;
    require(start->count() >= 0);
    require(start->count() <= 1'000'000'000LL * 1000 + 999);
    const std::string answer = server::nptAnswer(*start, std::chrono::milliseconds(start->count() + 1000));
    require(answer.find_first_of("\r\n") == std::string::npos);
    const auto again = server::parseNptStart(answer);
    require(again && *again == *start);
    const std::string header = server::bridgeAnswerHeader(
        {.http10 = false, .transcoded = true, .seekStart = *start, .duration = std::nullopt});
    require(header.find("\r\n\r\n") == header.size() - 4);
    return 0;
}
