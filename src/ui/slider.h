// A horizontal slider over a range of whole numbers, whose value the program sets and the user chooses by
// dragging its handle (chosen when the handle is let go), by a click beside the handle or by the keys.
#pragma once

#include "ui/control.h"

#include <functional>

namespace mivuno::ui {

class Slider : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::slider;
    using Control::Control;

    // minimum <= maximum, else the range becomes [minimum, minimum]; the value is kept inside it.
    void setRange(int minimum, int maximum);
    int maximum() const;  // 0 when it does not exist
    // Moves the handle without a notice; nothing while the user drags it (the drag is not disturbed).
    void setValue(int value);
    int value() const;  // 0 when it does not exist
    // True while the user holds the handle.
    bool isDragging() const;

    // onMove runs on the GUI thread with the handle's place while the user drags it.
    void onMoved(std::function<void(int)> onMove);
    // onChoose runs on the GUI thread with the value the user chose: where the handle was let go at the end
    // of a drag, or where a click beside the handle or a key moved it. Never for setValue.
    void onChosen(std::function<void(int)> onChoose);
};

Slider addSlider(const Container& parent, int id, Rect where, int minimum, int maximum);

}  // namespace mivuno::ui
