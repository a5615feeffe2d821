#include "ui/fonts.h"

#include "ui/gui_thread.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace mivuno::ui {
namespace {

// The largest pixel size whose cell is at most cellHeight high (fonts differ in how much of the cell is
// leading, so the size is measured rather than assumed).
QFont fontWithCell(const QString& family, int cellHeight) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    return font;
}

}  // namespace

QString windowFontFamily() {
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Tahoma"))) return QStringLiteral("Tahoma");
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& preferred :
         {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}) {
        if (chinese.contains(preferred)) return preferred;
    }
    for (const QString& family : chinese) {
        if (!QFontDatabase::isFixedPitch(family)) return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

WindowFonts makeWindowFonts() {
    auto made = runOnGuiThread([] {
        const QString family = windowFontFamily();
        return WindowFonts{fontWithCell(family, 13), fontWithCell(family, 15)};
    });
    return made ? std::move(*made) : WindowFonts{};
}

}  // namespace mivuno::ui
