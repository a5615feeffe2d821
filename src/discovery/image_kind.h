// Recognising the image kinds a device icon may come in (PNG, JPEG, BMP, ICO) and their pixel size from the
// first bytes, as a pure function.
#pragma once

#include <optional>
#include <string_view>

namespace mivuno::discovery {

enum class ImageKind { png, jpeg, bmp, ico };

struct ImageInfo {
    ImageKind kind = ImageKind::png;
    int width = 0;
    int height = 0;
};

// nullopt when the bytes do not begin like an image of one of the four kinds with a readable size.
std::optional<ImageInfo> recogniseImage(std::string_view bytes);

const char* imageKindName(ImageKind kind);  // "png", "jpeg", "bmp", "ico"

}  // namespace mivuno::discovery
