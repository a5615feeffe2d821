// Reading an ICO file's directory (its header and one 16-byte entry per picture) and picking the one picture
// a device icon is made from, as pure functions that decode nothing. A device's ICO may list thousands of
// pictures, each claiming any size in its own header; only the picked one is ever handed to an image decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::discovery {

// The largest picture side decoded from an ICO, in pixels (what the format's directory can name): one
// decode of at most 256 x 256 = 65 536 pixels per icon, whatever the file holds.
inline constexpr int kIcoSideLimit = 256;

struct IcoEntry {
    int width = 0;   // 1..256 as the directory names it (0 there stands for 256)
    int height = 0;  // 1..256
    int bitCount = 0;
    std::uint32_t size = 0;    // bytes of the picture's data
    std::uint32_t offset = 0;  // where the data begins in the file
};

// The entries of an ICO file's directory, in file order. nullopt when the bytes do not begin with an ICO
// header (reserved 0, type 1, at least one entry) or the directory is cut short. Entries whose data is empty
// or lies outside the file are left out. Reads 6 + 16 x count bytes and nothing else.
std::optional<std::vector<IcoEntry>> readIcoDirectory(std::string_view bytes);

struct IcoPicture {
    bool png = false;       // PNG data, else a device-independent bitmap (a BMP without its file header)
    int width = 0;          // from the picture's own header
    int height = 0;         // the same; a bitmap's header counts its mask too, this does not
    int bitCount = 0;       // from the directory
    std::string_view data;  // the picture's bytes within the file
};

// The picture to make an icon from: of the entries whose own header (PNG IHDR or BITMAPINFOHEADER) is
// readable and names at most kIcoSideLimit pixels a side, the largest (width x height), then the deepest,
// then the first. nullopt when the bytes are no ICO or no entry qualifies. Reads the directory and one
// header per entry.
std::optional<IcoPicture> pickIcoPicture(std::string_view bytes);

// The bytes to hand an image decoder for picture: a PNG as it is, a bitmap wrapped into an ICO of one entry.
std::string decodableIcoPicture(const IcoPicture& picture);

}  // namespace mivuno::discovery
