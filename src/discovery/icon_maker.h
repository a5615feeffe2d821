// The icon port: turns the image bytes a device offers as its icon into the record's icon. The window makes a
// 48x48 picture (PNG, JPEG, BMP and ICO data; anything else gives none); mivuno-cli and the tests keep a
// record of the image's kind and size (ImageRecordIcons). Called on description threads, several at once.
// Of an ICO only one picture is ever decoded (iconBytesToDecode).
#pragma once

#include "discovery/cast_device.h"
#include "discovery/image_kind.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::discovery {

class IconMaker {
  public:
    virtual ~IconMaker() = default;
    // Null when the bytes are not an image of an accepted kind.
    virtual std::shared_ptr<const DeviceIcon> makeIcon(std::string_view bytes) = 0;
};

// The bytes an image decoder is handed for a device's icon bytes: of an ICO, only its picked picture (see
// ico_directory.h: a PNG, or a bitmap as an ICO of one entry); any other bytes as they are. nullopt for an
// ICO without a picture of at most 256 pixels a side.
std::optional<std::string> iconBytesToDecode(std::string_view bytes);

// What mivuno-cli and the tests keep of an icon: of an ICO, the kind and the size of the picture the window
// would show.
class ImageRecordIcon : public DeviceIcon {
  public:
    ImageRecordIcon(ImageInfo info, std::size_t bytes) : info_(info), bytes_(bytes) {}
    const ImageInfo& info() const { return info_; }
    std::size_t bytes() const { return bytes_; }

  private:
    ImageInfo info_;
    std::size_t bytes_;
};

class ImageRecordIcons : public IconMaker {
  public:
    std::shared_ptr<const DeviceIcon> makeIcon(std::string_view bytes) override;
};

}  // namespace mivuno::discovery
