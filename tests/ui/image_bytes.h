// Image files as bytes, as a device serves its icon: an image encoded in a format Qt writes, or a PNG of one
// colour.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace mivuno::ui::test {

inline std::string encodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

inline std::string pngBytes(QColor colour, int width = 16, int height = 16) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return encodedImage(image, "PNG");
}

}  // namespace mivuno::ui::test
