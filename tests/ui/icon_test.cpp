// Icons from our artwork by number and from image bytes: the accepted formats give 48x48, the rest nothing.
#include "ui/icon.h"

#include "image_bytes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace mivuno::ui {
namespace {

using test::encodedImage;

QImage sample(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

TEST(UiIcons, ArtworkByNumberIs48x48) {
    for (int number : {116, 117, 118}) {
        auto icon = loadIcon(number);
        ASSERT_NE(icon, nullptr) << number;
        EXPECT_EQ(icon->image().size(), QSize(kIconSize, kIconSize)) << number;
    }
    EXPECT_EQ(loadIcon(999), nullptr);
    EXPECT_FALSE(windowIconFromResource(116).availableSizes().isEmpty());
}

TEST(UiIcons, PngJpegBmpAndIcoBytesGiveA48x48Icon) {
    for (const char* format : {"PNG", "JPEG", "BMP", "ICO"}) {
        auto icon =
            iconFromImageBytes(encodedImage(sample(format == std::string("ICO") ? 32 : 120, 64), format));
        ASSERT_NE(icon, nullptr) << format;
        EXPECT_EQ(icon->image().size(), QSize(kIconSize, kIconSize)) << format;
        EXPECT_EQ(QColor(icon->image().pixel(24, 24)), QColor(200, 40, 40)) << format;
    }
}

TEST(UiIcons, OtherBytesGiveNone) {
    const std::string png = encodedImage(sample(60, 60), "PNG");
    const std::string cases[] = {
        "",
        "not an image at all",
        std::string(512, '\xFF'),
        png.substr(0, png.size() / 2),        // cut short
        encodedImage(sample(40, 40), "PPM"),  // an image, but not of a kind icons come in
        "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(iconFromImageBytes(bytes), nullptr) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace mivuno::ui
