/*
 * Finds the best picture inside an ICO file and packages it for an image decoder, working from
 * headers alone. pickIcoPicture walks the entries that readIcoDirectory found to lie within the
 * file, and pngPicture or bitmapPicture reads each one's size from its own data rather than from
 * the directory. decodableIcoPicture then copies the winner out. Until that copy the picture is
 * only a view into the caller's bytes, which must outlive it.
 */
#include "discovery/ico_directory.h"

#include "discovery/byte_order.h"

namespace mivuno::discovery {
namespace {

using bytes::at;
using bytes::be32;
using bytes::le16;
using bytes::le32;

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

bool withinSide(std::int64_t side) {
    return side >= 1 && side <= kIcoSideLimit;
}

// A PNG's size from its IHDR; nullopt when the data is no PNG or names a side past the limit.
std::optional<IcoPicture> pngPicture(std::string_view data) {
    // An 8-byte signature, a 4-byte chunk length and "IHDR" at 12 put the width at 16 and the
    // height at 20, so 24 bytes are enough.
    if (data.size() < 24 || data.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
        data.substr(12, 4) != "IHDR")
        return std::nullopt;
    const std::int64_t width = be32(data, 16);
    const std::int64_t height = be32(data, 20);
    if (!withinSide(width) || !withinSide(height)) return std::nullopt;
    IcoPicture out;
    out.png = true;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return out;
}

// A bitmap's size from its BITMAPINFOHEADER (or a later, longer one): its height counts the colour picture
// and the mask below it, so it is twice the picture's. nullopt when the header is unreadable or names a side
// past the limit.
std::optional<IcoPicture> bitmapPicture(std::string_view data) {
    // The first field is the header's own length, which may exceed 40 but has to fit in the data.
    if (data.size() < 40 || le32(data, 0) < 40 || le32(data, 0) > data.size()) return std::nullopt;
    const std::int64_t width = static_cast<std::int32_t>(le32(data, 4));
    // Read as signed, so a negative height shows as one and is refused below. A stored 64 gives a
    // picture 32 high; an odd value cannot be two equal halves and is refused too.
    const std::int64_t doubled = static_cast<std::int32_t>(le32(data, 8));
    const std::uint32_t planes = le16(data, 12);
    const std::uint32_t bitCount = le16(data, 14);
    const bool knownDepth =
        bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    if (planes != 1 || !knownDepth || doubled % 2 != 0 || !withinSide(width) || !withinSide(doubled / 2))
        return std::nullopt;
    IcoPicture out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(doubled / 2);
    out.bitCount = static_cast<int>(bitCount);
    return out;
}

// Low byte first: 0x1234 is written as 34 12.
void putLe16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

void putLe32(std::string& out, std::uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

}  // namespace

std::optional<std::vector<IcoEntry>> readIcoDirectory(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || le16(bytes, 0) != 0 || le16(bytes, 2) != 1 || le16(bytes, 4) == 0)
        return std::nullopt;
    const std::size_t count = le16(bytes, 4);
    // count is at most 65535, so the sum is at most 1 048 566 and cannot overflow. This one check
    // covers the entry reads in the loop.
    if (bytes.size() < kHeaderSize + count * kEntrySize) return std::nullopt;
    std::vector<IcoEntry> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = kHeaderSize + i * kEntrySize;
        IcoEntry entry;
        entry.width = at(bytes, e) == 0 ? 256 : static_cast<int>(at(bytes, e));
        entry.height = at(bytes, e + 1) == 0 ? 256 : static_cast<int>(at(bytes, e + 1));
        entry.bitCount = static_cast<int>(le16(bytes, e + 6));
        entry.size = le32(bytes, e + 8);
        entry.offset = le32(bytes, e + 12);
        // Subtracts instead of adding, so a huge offset and size cannot wrap round. In a file of
        // 100 bytes an entry at 90 with size 20 is skipped, as only 10 bytes remain. The result
        // can therefore be empty although the directory itself is complete.
        if (entry.size == 0 || entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset)
            continue;
        out.push_back(entry);
    }
    return out;
}

std::optional<IcoPicture> pickIcoPicture(std::string_view bytes) {
    const auto directory = readIcoDirectory(bytes);
    if (!directory) return std::nullopt;
    std::optional<IcoPicture> best;
    auto better = [](const IcoPicture& a, const IcoPicture& b) {
        const long areaA = static_cast<long>(a.width) * a.height;
        const long areaB = static_cast<long>(b.width) * b.height;
        return areaA != areaB ? areaA > areaB : a.bitCount > b.bitCount;
    };
    for (const IcoEntry& entry : *directory) {
        // readIcoDirectory kept only offsets within the file, so substr cannot throw here.
        const std::string_view data = bytes.substr(entry.offset, entry.size);
        std::optional<IcoPicture> picture = pngPicture(data);
        // A PNG's own depth is not read, so the directory's is used; a bitmap brings the depth
        // from its own header.
        if (picture)
            picture->bitCount = entry.bitCount;
        else
            picture = bitmapPicture(data);
        if (!picture) continue;
        picture->data = data;
        // better is strict, so a full tie keeps the earlier entry. A 48 x 48 picture at 8 bits
        // (area 2304) beats a 32 x 32 one at 32 bits (1024), since depth counts only between equal
        // areas.
        if (!best || better(*picture, *best)) best = picture;
    }
    return best;
}

std::string decodableIcoPicture(const IcoPicture& picture) {
    if (picture.png) return std::string(picture.data);
    std::string out;
    out.reserve(kHeaderSize + kEntrySize + picture.data.size());
    putLe16(out, 0);                                         // reserved
    putLe16(out, 1);                                         // an icon
    putLe16(out, 1);                                         // one entry
    out.push_back(static_cast<char>(picture.width & 0xFF));  // 256 is written as 0
    out.push_back(static_cast<char>(picture.height & 0xFF));
    out.push_back('\0');  // colours in the palette: as the bitmap says
    out.push_back('\0');  // reserved
    putLe16(out, 1);      // planes
    putLe16(out, static_cast<std::uint32_t>(picture.bitCount));
    putLe32(out, static_cast<std::uint32_t>(picture.data.size()));
    // The data follows directly after the header and the single entry, at 6 + 16 = 22.
    putLe32(out, static_cast<std::uint32_t>(kHeaderSize + kEntrySize));
    out.append(picture.data);
    return out;
}

}  // namespace mivuno::discovery
