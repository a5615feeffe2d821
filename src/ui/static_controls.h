// Static controls: a text (set as ANSI or UTF-16 through Control) and an icon picture.
#pragma once

#include "ui/control.h"
#include "ui/icon.h"

#include <memory>
#include <string_view>

namespace mivuno::ui {

class StaticText : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::staticText;
    using Control::Control;
};

class StaticIcon : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::staticIcon;
    using Control::Control;

    // Shows icon (nullptr: nothing). The control holds the icon while it shows it; the caller may keep it
    // too.
    void setIcon(std::shared_ptr<const Icon> icon);
    std::shared_ptr<const Icon> icon() const;
};

// A left-aligned, word-wrapped plain text (never read as markup).
StaticText addStaticText(const Container& parent, int id, std::string_view ansiText, Rect where);
StaticIcon addStaticIcon(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
