// The search box: one line of text the user types a query into, with a grey hint while it is empty and a
// button that clears it; a notice at every change of its text.
#pragma once

#include "ui/control.h"

#include <functional>
#include <string_view>

namespace mivuno::ui {

class SearchBox : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::searchBox;
    using Control::Control;

    // onChange runs on the GUI thread after each change of the text, the user's and setText's alike.
    void onTextChanged(std::function<void()> onChange);
};

// A search box showing the hint (ANSI, translated as the program's texts are) while it is empty.
SearchBox addSearchBox(const Container& parent, int id, std::string_view ansiHint, Rect where);

}  // namespace mivuno::ui
