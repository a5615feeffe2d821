// Fuzzes the reading of a Cast receiver's JSON answers: any text reads without a crash, an answer that does
// not read says why, and one that reads has its type; applications and a media status come only with their
// types.
#include "../fuzz_check.h"
#include "castv2/castv2_json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using mivuno::castv2::readCastReply;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto reply = readCastReply(payload);
    if (!reply.ok) {
        require(!reply.why.empty());
        require(reply.type.empty() && !reply.requestId && !reply.media && reply.applications.empty());
        return 0;
    }
    require(reply.why.empty());
    if (!reply.applications.empty()) require(reply.type == "RECEIVER_STATUS");
    if (reply.media) require(reply.type == "MEDIA_STATUS");
    return 0;
}
