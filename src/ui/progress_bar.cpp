/*
 * Drives a QProgressBar through its node, with -1 as the answer of a read that finds no bar. Set
 * the maximum first: it puts the value back to 0 and bounds later values.
 */
#include "ui/progress_bar.h"

#include "ui/control_node.h"

#include <QProgressBar>

#include <algorithm>

namespace mivuno::ui {

void ProgressBar::setMaximum(int maximum) {
    detail::changeWidget<QProgressBar>(node_, [maximum](QProgressBar& w) {
        // At least 1, because Qt draws the range 0..0 as a busy animation.
        w.setRange(0, std::max(maximum, 1));
        w.setValue(0);
    });
}

void ProgressBar::setValue(int value) {
    // QProgressBar ignores values outside its range: unclamped, 120 of 100 would not fill the bar.
    detail::changeWidget<QProgressBar>(
        node_, [value](QProgressBar& w) { w.setValue(std::clamp(value, 0, w.maximum())); });
}

int ProgressBar::value() const {
    return detail::askWidget<QProgressBar>(node_, -1, [](QProgressBar& w) { return w.value(); });
}

int ProgressBar::maximum() const {
    return detail::askWidget<QProgressBar>(node_, -1, [](QProgressBar& w) { return w.maximum(); });
}

ProgressBar addProgressBar(const Container& parent, int id, Rect where) {
    return detail::makeControl<ProgressBar>(parent, id, where, [](QWidget* area) {
        auto* bar = new QProgressBar(area);
        bar->setTextVisible(false);
        bar->setRange(0, 1);
        bar->setValue(0);
        return bar;
    });
}

}  // namespace mivuno::ui
