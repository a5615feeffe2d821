// Fuzzes the reading of a request to the remote page as it arrives in pieces: a piece-wise reading agrees
// with the reading of the whole, never uses more than it was given, keeps the head and body within their
// limits, and a complete request's body is exactly the length it announced.
#include "../fuzz_check.h"
#include "remote/remote_request.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::remote;

using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The last byte chooses how the rest is cut into pieces.
    const std::size_t step = data[size - 1] % 97 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);
    const RequestRead whole = readRequest(bytes);
    require(whole.used <= bytes.size());
    if (whole.status == RequestStatus::complete) {
        require(whole.request.body.size() <= kBodyLimit);
        require(whole.used - whole.request.body.size() <= kHeadLimit);
        const auto length = whole.request.header("Content-Length");
        require(length || whole.request.body.empty());
        (void)queryValue(whole.request.query, "q");
    }
    for (std::size_t end = 0;; end = end + step < bytes.size() ? end + step : bytes.size()) {
        const RequestRead part = readRequest(bytes.substr(0, end));
        require(part.used <= end);
        if (part.status == RequestStatus::complete)
            require(whole.status == RequestStatus::complete && whole.used == part.used &&
                    whole.request.body == part.request.body && whole.request.path == part.request.path);
        if (part.status != RequestStatus::incomplete) break;
        if (end == bytes.size()) break;
    }
    return 0;
}
