/*
 * Tells what kind of image some bytes hold and how large it claims to be, reading only headers.
 * recogniseImage tries one reader per format, and each gives nothing unless its signature and size
 * fields fit. For an ICO it reports the first entry's size, so iconBytesToDecode and makeIcon go
 * on to pickIcoPicture for the picture that would really be used.
 */
#include "discovery/image_kind.h"
#include "discovery/byte_order.h"
#include "discovery/ico_directory.h"
#include "discovery/icon_maker.h"

#include <cstdint>
#include <cstdlib>

namespace mivuno::discovery {
namespace {

using bytes::at;
using bytes::be16;
using bytes::be32;
using bytes::le16;
using bytes::le32;

// Refuses a side outside 1..65535 before it is narrowed to int. Where long has 32 bits, a PNG side
// of 2^31 or more arrives negative and fails the first test.
std::optional<ImageInfo> sized(ImageKind kind, long width, long height) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return std::nullopt;
    return ImageInfo{kind, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<ImageInfo> png(std::string_view b) {
    if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
        b.substr(12, 4) != "IHDR")
        return std::nullopt;
    return sized(ImageKind::png, static_cast<long>(be32(b, 16)), static_cast<long>(be32(b, 20)));
}

// Walks the marker segments behind the two-byte start mark until a frame header turns up, since
// the size stands there and not at a fixed offset.
std::optional<ImageInfo> jpeg(std::string_view b) {
    if (b.size() < 4 || at(b, 0) != 0xFF || at(b, 1) != 0xD8) return std::nullopt;
    std::size_t pos = 2;
    while (pos + 4 <= b.size()) {
        if (at(b, pos) != 0xFF) return std::nullopt;
        const std::uint32_t marker = at(b, pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        const std::uint32_t length = be16(b, pos + 2);
        // C4, C8 and CC lie in the same range but are no frame headers; C4, for one, carries
        // Huffman tables.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The marker is followed by a 2-byte length and one byte of sample precision, so the
            // height is at pos + 5 and the width at pos + 7.
            if (pos + 9 > b.size()) return std::nullopt;
            return sized(ImageKind::jpeg, static_cast<long>(be16(b, pos + 7)),
                         static_cast<long>(be16(b, pos + 5)));
        }
        if (length < 2) return std::nullopt;
        // length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 2 + 2 + 16 = 20.
        pos += 2 + length;
    }
    return std::nullopt;
}

std::optional<ImageInfo> bmp(std::string_view b) {
    if (b.size() < 26 || b.substr(0, 2) != "BM") return std::nullopt;
    const std::uint32_t header = le32(b, 14);
    // The old 12-byte header holds its sides as 16-bit numbers; those of 40 bytes and more use
    // signed 32-bit ones.
    if (header == 12)
        return sized(ImageKind::bmp, static_cast<long>(le16(b, 18)), static_cast<long>(le16(b, 20)));
    if (header < 40) return std::nullopt;
    const long width = static_cast<std::int32_t>(le32(b, 18));
    const long height = static_cast<std::int32_t>(le32(b, 22));
    return sized(ImageKind::bmp, width, std::labs(height));  // a negative height is a top-down picture
}

std::optional<ImageInfo> ico(std::string_view b) {
    // 22 bytes are the 6-byte header and the first entry, which begins with its width and height.
    if (b.size() < 22 || le16(b, 0) != 0 || le16(b, 2) != 1 || le16(b, 4) == 0) return std::nullopt;
    const long width = at(b, 6) == 0 ? 256 : static_cast<long>(at(b, 6));
    const long height = at(b, 7) == 0 ? 256 : static_cast<long>(at(b, 7));
    return sized(ImageKind::ico, width, height);
}

}  // namespace

std::optional<ImageInfo> recogniseImage(std::string_view bytes) {
    if (auto i = png(bytes)) return i;
    if (auto i = jpeg(bytes)) return i;
    if (auto i = bmp(bytes)) return i;
    return ico(bytes);
}

const char* imageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::png:
            return "png";
        case ImageKind::jpeg:
            return "jpeg";
        case ImageKind::bmp:
            return "bmp";
        case ImageKind::ico:
            return "ico";
    }
    return "?";
}

std::optional<std::string> iconBytesToDecode(std::string_view bytes) {
    const auto info = recogniseImage(bytes);
    // Unrecognised bytes are passed on as well, so the decoder has to cope with data that is no
    // image.
    if (!info || info->kind != ImageKind::ico) return std::string(bytes);
    const auto picture = pickIcoPicture(bytes);
    if (!picture) return std::nullopt;
    return decodableIcoPicture(*picture);
}

std::shared_ptr<const DeviceIcon> ImageRecordIcons::makeIcon(std::string_view bytes) {
    auto info = recogniseImage(bytes);
    if (!info) return nullptr;
    if (info->kind == ImageKind::ico) {
        const auto picture = pickIcoPicture(bytes);
        if (!picture) return nullptr;
        // Replaces the first entry's size with the picked picture's; the byte count stored below
        // is still that of the whole file.
        info->width = picture->width;
        info->height = picture->height;
    }
    return std::make_shared<ImageRecordIcon>(*info, bytes.size());
}

}  // namespace mivuno::discovery
