// Fuzzes the reading of a Cast receiver's frames: a read never uses more bytes than it was given, a complete
// frame is at most the 64 KiB limit and its message framed again reads as the same message, and a bad frame
// says why.
#include "../fuzz_check.h"
#include "castv2/castv2_frame.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using mivuno::castv2::castFrame;
using mivuno::castv2::FrameStatus;
using mivuno::castv2::kCastFrameLimit;
using mivuno::castv2::readCastFrame;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Every frame of the input in turn, as the connection reads them.
    for (int frames = 0; frames < 64; ++frames) {
        const auto read = readCastFrame(bytes);
        if (read.status == FrameStatus::incomplete) {
            require(read.used == 0);
            return 0;
        }
        if (read.status == FrameStatus::bad) {
            require(!read.why.empty());
            return 0;
        }
        require(read.used >= 4 && read.used <= bytes.size() && read.used <= kCastFrameLimit + 4);
        const auto again = readCastFrame(castFrame(read.message));
        require(again.status == FrameStatus::complete);
        require(again.message.sourceId == read.message.sourceId);
        require(again.message.destinationId == read.message.destinationId);
        require(again.message.nameSpace == read.message.nameSpace);
        require(again.message.binary == read.message.binary);
        require(again.message.payload == read.message.payload);
        bytes.remove_prefix(read.used);
    }
    return 0;
}
