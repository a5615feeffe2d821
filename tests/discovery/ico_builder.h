// Building ICO files for the icon tests: a directory of entries over shared blocks of picture data (so that
// 20000 entries can point at one picture, as a hostile device's icon does), PNG heads and real bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivuno::discovery::testing {

struct IcoEntry {
    int dirWidth = 0;  // as the directory names it: 1..255, or 0 for 256
    int dirHeight = 0;
    int bitCount = 32;
    std::size_t block = 0;  // which of the blocks holds its data
};

inline void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

inline void putBe32(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

inline std::string icoFile(const std::vector<IcoEntry>& entries, const std::vector<std::string>& blocks) {
    std::string out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);
    putLe(out, static_cast<std::uint32_t>(entries.size()), 2);
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const std::string& block : blocks) {
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(block.size());
    }
    for (const IcoEntry& e : entries) {
        out.push_back(static_cast<char>(e.dirWidth));
        out.push_back(static_cast<char>(e.dirHeight));
        out.push_back('\0');
        out.push_back('\0');
        putLe(out, 1, 2);
        putLe(out, static_cast<std::uint32_t>(e.bitCount), 2);
        putLe(out, static_cast<std::uint32_t>(blocks[e.block].size()), 4);
        putLe(out, offsets[e.block], 4);
    }
    for (const std::string& block : blocks) out += block;
    return out;
}

// The first bytes of a PNG of the given size (signature and IHDR): enough for the directory reader, not for a
// decoder.
inline std::string pngHead(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    putBe32(out, 13);
    out += "IHDR";
    putBe32(out, width);
    putBe32(out, height);
    out += std::string("\x08\x06\x00\x00\x00", 5);
    putBe32(out, 0);  // CRC, not checked here
    return out;
}

// A 32-bit bitmap as an ICO holds it: BITMAPINFOHEADER with the doubled height, bottom-up BGRA rows filled
// with one colour, then the mask rows (all shown).
inline std::string bitmap(int width, int height, std::uint32_t bgra) {
    std::string out;
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(width), 4);
    putLe(out, static_cast<std::uint32_t>(height * 2), 4);
    putLe(out, 1, 2);
    putLe(out, 32, 2);
    for (int i = 0; i < 6; ++i) putLe(out, 0, 4);
    for (int i = 0; i < width * height; ++i) putLe(out, bgra, 4);
    const int maskRow = (width + 31) / 32 * 4;
    out.append(static_cast<std::size_t>(maskRow * height), '\0');
    return out;
}

}  // namespace mivuno::discovery::testing
