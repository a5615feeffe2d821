// The multi-line edit: text get (with a capacity) and set through Control; Enter inserts a line break, lines
// wrap at the edge, a vertical scroll bar comes when needed. Its text holds line breaks as CR LF.
#pragma once

#include "ui/control.h"

#include <string_view>

namespace mivuno::ui {

class Edit : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::edit;
    using Control::Control;
};

Edit addEdit(const Container& parent, int id, std::string_view ansiText, Rect where);

}  // namespace mivuno::ui
