/*
 * Turns stored artwork and received image bytes into 48x48 pictures. Artwork is found by number in
 * a resource folder, while received bytes are recognised by their content and must be of a listed
 * format before they are decoded. Both ways end in toIconSize, so the icons made here share one
 * size and one pixel format.
 */
#include "ui/icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImageReader>

#include <cstdlib>

namespace mivuno::ui {
namespace {

QString artworkFolder(int number) {
    return QStringLiteral(":/mivuno/icons/%1").arg(number);
}

// A picture that is not square is stretched to 48x48, since its proportions are not kept.
QImage toIconSize(const QImage& image) {
    if (image.isNull()) return {};
    QImage scaled = image.size() == QSize(kIconSize, kIconSize)
                        ? image
                        : image.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Of the pictures reader holds (an ICO holds several), the one nearest 48x48, preferring a larger to a
// smaller.
QImage readNearestToIconSize(QImageReader& reader) {
    QImage best;
    int bestDistance = 0;
    // imageCount() is 0 when the format cannot tell, so at least one read is tried.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) continue;
        // Doubling the difference in width leaves room for a tie-break of 1: a picture 64 wide
        // scores 32 and one 32 wide scores 33, so the larger wins.
        int distance = std::abs(image.width() - kIconSize) * 2 + (image.width() < kIconSize ? 1 : 0);
        if (best.isNull() || distance < bestDistance) {
            best = std::move(image);
            bestDistance = distance;
        }
    }
    return best;
}

bool isIconFormat(const QByteArray& format) {
    return format == "png" || format == "jpeg" || format == "jpg" || format == "bmp" || format == "ico";
}

}  // namespace

std::shared_ptr<const Icon> loadIcon(int number) {
    const QString folder = artworkFolder(number);
    QImage image(folder + QStringLiteral("/48.png"));
    if (image.isNull()) {
        // No 48x48 picture: scale the largest there is.
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        // image is still null here and its width 0, so the first readable file is taken and a
        // later one only when it is wider.
        for (const QString& name : names) {
            QImage other(folder + QLatin1Char('/') + name);
            if (!other.isNull() && other.width() > image.width()) image = std::move(other);
        }
    }
    if (image.isNull()) return nullptr;
    return std::make_shared<const Icon>(toIconSize(image));
}

std::shared_ptr<const Icon> iconFromImageBytes(std::string_view bytes) {
    if (bytes.empty()) return nullptr;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // buffer reads from data and reader from buffer, so both must outlive reader; declared in this
    // order, they are destroyed after it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // What a device sends is outside input: a picture that would need more than this to decode is refused.
    reader.setAllocationLimit(64);
    if (!reader.canRead() || !isIconFormat(reader.format())) return nullptr;
    QImage image = readNearestToIconSize(reader);
    if (image.isNull()) return nullptr;
    return std::make_shared<const Icon>(toIconSize(image));
}

QIcon windowIconFromResource(int number) {
    QIcon icon;
    const QString folder = artworkFolder(number);
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        icon.addFile(folder + QLatin1Char('/') + name);
    }
    return icon;
}

}  // namespace mivuno::ui
