// Fuzzes the recognition of media by its first bytes. A body that has ended is always decided; a verdict
// given while more bytes may come (the first input byte picks how many had come) is the verdict for the whole
// body, ended or not; and media always names one of the known kinds.
#include "../fuzz_check.h"
#include "check/media_sniff.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using mivuno::fuzz::require;
using namespace mivuno::check;

namespace {

bool knownKind(const char* kind) {
    for (const char* k : {"mpeg-ts", "mp4", "matroska", "webm", "flv", "aac", "mp3", "id3"})
        if (std::strcmp(kind, k) == 0) return true;
    return false;
}

bool same(const Sniff& a, const Sniff& b) {
    return a.status == b.status && std::strcmp(a.kind, b.kind) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view early = bytes.substr(0, bytes.size() * data[0] / 255);

    const Sniff ended = sniffMedia(bytes, true);
    const Sniff open = sniffMedia(bytes, false);
    require(ended.status != SniffStatus::needMore);
    for (const Sniff& s : {ended, open}) {
        require(s.kind != nullptr);
        if (s.status == SniffStatus::media) require(knownKind(s.kind));
    }
    if (open.status != SniffStatus::needMore) require(same(open, ended));

    // The kind may still be refined by more bytes (a first piece that holds an MP3 frame header can turn out
    // to be the start of an MP4 box, which is tried first), but media stays media and anything else stays so.
    const Sniff first = sniffMedia(early, false);
    if (first.status != SniffStatus::needMore)
        require(first.status == open.status && first.status == ended.status);
    return 0;
}
