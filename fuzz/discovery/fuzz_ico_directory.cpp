// Fuzzes the ICO directory reader and the pick of the one picture to decode: every entry's data lies inside
// the file, the picked picture is at most 256 pixels a side and inside the file, and the bytes handed to the
// decoder are the picture alone (a PNG as it is, a bitmap as an ICO of exactly that one entry).
#include "../fuzz_check.h"
#include "discovery/ico_directory.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::discovery;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto directory = readIcoDirectory(bytes)) {
        require(directory->size() <= 65535);
        for (const IcoEntry& e : *directory) {
            require(e.size > 0 && e.offset <= size && e.size <= size - e.offset);
            require(e.width >= 1 && e.width <= 256 && e.height >= 1 && e.height <= 256);
        }
    }
    const auto picture = pickIcoPicture(bytes);
    if (!picture) return 0;
    require(picture->width >= 1 && picture->width <= kIcoSideLimit);
    require(picture->height >= 1 && picture->height <= kIcoSideLimit);
    require(picture->data.data() >= bytes.data() &&
            picture->data.data() + picture->data.size() <= bytes.data() + bytes.size());
    const std::string handed = decodableIcoPicture(*picture);
    if (picture->png) {
        require(handed == picture->data);
        return 0;
    }
    const auto again = pickIcoPicture(handed);
    require(again && again->width == picture->width && again->height == picture->height &&
            again->data == picture->data && !again->png);
    const auto directory = readIcoDirectory(handed);
    require(directory && directory->size() == 1);
    return 0;
}
