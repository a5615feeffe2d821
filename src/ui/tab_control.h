// The tab control: a row of tabs over an area that holds child controls of its own (found by identifier like
// a window's). Showing a tab's controls is the caller's work, done when the selection changes.
#pragma once

#include "ui/control.h"

#include <functional>
#include <string_view>

namespace mivuno::ui {

class TabControl : public Container {
  public:
    static constexpr ControlKind kKind = ControlKind::tabControl;
    using Container::Container;

    // Puts a tab with text at index (clamped to the tabs there are); the index it got, or -1.
    int insertTab(int index, std::string_view ansiText);
    int count() const;
    // The selected tab, or -1 when there is none.
    int currentIndex() const;
    // Selects a tab without a notice.
    void setCurrentIndex(int index);
    // onChange runs on the GUI thread when the user selects another tab (not for the calls above).
    void onSelectionChange(std::function<void()> onChange);
};

TabControl addTabControl(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
