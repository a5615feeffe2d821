// Icons: our artwork by resource number (116 the application, 117 a renderer without an icon of its own, 118
// a Fling receiver) and icons made from image bytes (the icon a device serves). An icon is a 48x48 picture
// that any thread may make, hold and hand on; it is drawn only on the GUI thread.
#pragma once

#include <QIcon>
#include <QImage>

#include <memory>
#include <string_view>

namespace mivuno::ui {

inline constexpr int kIconSize = 48;

class Icon {
  public:
    explicit Icon(QImage image) : image_(std::move(image)) {}
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

// The 48x48 picture of artwork number; nullptr when there is no such artwork.
std::shared_ptr<const Icon> loadIcon(int number);

// An icon from the bytes of a PNG, JPEG, BMP or ICO image (of an ICO, the picture nearest 48x48), scaled to
// 48x48. nullptr for any other bytes: another format, a damaged image, or one too large to decode.
std::shared_ptr<const Icon> iconFromImageBytes(std::string_view bytes);

// Every size of artwork number, for a window's title bar and task bar; a null icon when there is none.
QIcon windowIconFromResource(int number);

}  // namespace mivuno::ui
