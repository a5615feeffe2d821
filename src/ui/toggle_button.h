// A push button that stays down or up (play/pause, mute): a text, a state the program sets, and a notice
// when the user flips it.
#pragma once

#include "ui/control.h"

#include <functional>
#include <string_view>

namespace mivuno::ui {

class ToggleButton : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::toggleButton;
    using Control::Control;

    // Sets the state without a notice.
    void setChecked(bool checked);
    bool isChecked() const;  // false when it does not exist
    // onToggle runs on the GUI thread with the new state each time the user flips the button.
    void onToggled(std::function<void(bool)> onToggle);
    // Flips the button as a user would (nothing while it is disabled).
    void click();
};

ToggleButton addToggleButton(const Container& parent, int id, std::string_view ansiText, Rect where);

}  // namespace mivuno::ui
