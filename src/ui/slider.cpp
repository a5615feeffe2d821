#include "ui/slider.h"

#include "ui/control_node.h"

#include <QSlider>

#include <algorithm>

namespace mivuno::ui {
namespace {

class ValueSlider : public QSlider {
  public:
    explicit ValueSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
        // The value follows the handle only when it is let go: the program's own setValue during a drag
        // then moves neither the handle nor the value the user is choosing.
        setTracking(false);
        connect(this, &QSlider::sliderMoved, this, [this](int place) { detail::notify(onMove, place); });
        connect(this, &QSlider::sliderReleased, this,
                [this] { detail::notify(onChoose, static_cast<int>(sliderPosition())); });
        // A click beside the handle, or a key: the slider's position has moved by the action already.
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action == QAbstractSlider::SliderNoAction || action == QAbstractSlider::SliderMove) return;
            if (isSliderDown()) return;
            detail::notify(onChoose, static_cast<int>(sliderPosition()));
        });
    }
    std::function<void(int)> onMove;
    std::function<void(int)> onChoose;
};

}  // namespace

void Slider::setRange(int minimum, int maximum) {
    detail::changeWidget<ValueSlider>(
        node_, [minimum, maximum](ValueSlider& w) { w.setRange(minimum, std::max(minimum, maximum)); });
}

int Slider::maximum() const {
    return detail::askWidget<ValueSlider>(node_, 0, [](ValueSlider& w) { return w.maximum(); });
}

void Slider::setValue(int value) {
    detail::changeWidget<ValueSlider>(node_, [value](ValueSlider& w) {
        if (!w.isSliderDown()) w.setValue(value);
    });
}

int Slider::value() const {
    return detail::askWidget<ValueSlider>(node_, 0, [](ValueSlider& w) { return w.value(); });
}

bool Slider::isDragging() const {
    return detail::askWidget<ValueSlider>(node_, false, [](ValueSlider& w) { return w.isSliderDown(); });
}

void Slider::onMoved(std::function<void(int)> onMove) {
    detail::changeWidget<ValueSlider>(node_, [&onMove](ValueSlider& w) { w.onMove = std::move(onMove); });
}

void Slider::onChosen(std::function<void(int)> onChoose) {
    detail::changeWidget<ValueSlider>(node_,
                                      [&onChoose](ValueSlider& w) { w.onChoose = std::move(onChoose); });
}

Slider addSlider(const Container& parent, int id, Rect where, int minimum, int maximum) {
    return detail::makeControl<Slider>(parent, id, where, [minimum, maximum](QWidget* area) {
        auto* slider = new ValueSlider(area);
        slider->setRange(minimum, std::max(minimum, maximum));
        slider->setFocusPolicy(Qt::ClickFocus);
        return slider;
    });
}

}  // namespace mivuno::ui
