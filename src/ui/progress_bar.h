// A progress bar: how far a piece of work has come, from 0 to a maximum, drawn without a text.
#pragma once

#include "ui/control.h"

namespace mivuno::ui {

class ProgressBar : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::progressBar;
    using Control::Control;

    // Values from 0 to maximum (at least 1); the value is set back to 0.
    void setMaximum(int maximum);
    // Clamped to 0..maximum.
    void setValue(int value);
    int value() const;    // -1 when the bar does not exist
    int maximum() const;  // -1 when the bar does not exist
};

ProgressBar addProgressBar(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
