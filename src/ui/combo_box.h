// The drop-down list: fixed entries, one chosen, a notice when the user chooses another. Every call runs
// whole on the GUI thread (any thread may call).
#pragma once

#include "ui/control.h"

#include <functional>
#include <string>
#include <vector>

namespace mivuno::ui {

class ComboBox : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::comboBox;
    using Control::Control;

    // Replaces the entries (ANSI texts; an entry listed in translateFirst entries from the top is a text of
    // the program, shown translated, the rest are shown as they are) and chooses entry chosen (0 when there
    // is no such entry), without a notice.
    void setEntries(const std::vector<std::string>& ansiTexts, int translateFirst, int chosen);
    std::vector<std::string> entries() const;
    // The chosen entry, or -1 when there is none.
    int currentIndex() const;
    // Chooses entry index and notifies as the user's choice does; false when there is no such entry.
    bool choose(int index);
    // onChange runs on the GUI thread when the user chooses another entry (or choose() does).
    void onSelectionChange(std::function<void()> onChange);
};

ComboBox addComboBox(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
