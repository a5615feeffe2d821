// The window's two fonts: Tahoma where the machine has it, else a sans-serif font that draws Chinese, at cell
// heights (ascent plus descent) of 13 and 15 pixels, normal weight.
#pragma once

#include <QFont>

namespace mivuno::ui {

struct WindowFonts {
    QFont small;  // cell height 13
    QFont large;  // cell height 15
};

// Any thread; the fonts are measured on the GUI thread. Default fonts when there is no GUI thread.
WindowFonts makeWindowFonts();

// The family makeWindowFonts uses.
QString windowFontFamily();

}  // namespace mivuno::ui
