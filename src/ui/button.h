// Push buttons: a text and a click notice.
#pragma once

#include "ui/control.h"

#include <functional>
#include <string_view>

namespace mivuno::ui {

class Button : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::button;
    using Control::Control;

    // onClick runs on the GUI thread each time the button is pressed (an empty function: nothing).
    void onClicked(std::function<void()> onClick);
    // Presses the button as a user would (nothing while it is disabled).
    void click();
};

Button addButton(const Container& parent, int id, std::string_view ansiText, Rect where);

}  // namespace mivuno::ui
