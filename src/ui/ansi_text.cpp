#include "ui/ansi_text.h"

#include "platform/text.h"

#include <QCoreApplication>

namespace mivuno::ui {

QString fromAnsi(std::string_view ansi) {
    if (platform::isAscii(ansi)) return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    return fromUtf16(platform::ansiToUtf16(ansi));
}

QString fromUtf16(std::u16string_view text) {
    // The length is passed explicitly, so the view need not end in a null; QString copies the
    // units.
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::string toAnsi(const QString& text) {
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<std::size_t>(text.size()));
    bool ascii = true;
    for (char16_t u : units) ascii = ascii && u < 0x80;
    if (ascii) return std::string(units.begin(), units.end());
    return platform::utf16ToAnsi(units);
}

QString shownText(std::string_view ansi) {
    const QString text = fromAnsi(ansi);
    if (text.isEmpty()) return text;
    // One context for every text of the program: its source texts are the Chinese ones, each said once.
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate("mivuno", source.constData());
}

std::string cutToCapacity(std::string text, std::size_t capacity) {
    if (capacity == 0) return {};
    // One byte is kept back for the terminator. Capacity 5 leaves 4: one ASCII byte and two
    // double-byte characters are cut to 3 bytes, never mid-character.
    const std::size_t limit = capacity - 1;
    if (text.size() <= limit) return text;
    // Walk whole characters: in code page 936 a byte from 0x81 to 0xFE leads a two-byte character.
    std::size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    text.resize(end);
    return text;
}

}  // namespace mivuno::ui
