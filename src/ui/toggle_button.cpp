/*
 * The button's state lives in the checkable QPushButton, and the handle's methods read or change
 * it there through askWidget and changeWidget. The user's flips and click() go through Qt's
 * clicked signal to the stored onToggle, while setChecked bypasses that signal.
 */
#include "ui/toggle_button.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QPushButton>

namespace mivuno::ui {
namespace {

class CheckButton : public QPushButton {
  public:
    explicit CheckButton(QWidget* parent) : QPushButton(parent) {
        setCheckable(true);
        // clicked, not toggled: only the user's flips are noticed, never setChecked's.
        connect(this, &QPushButton::clicked, this,
                [this](bool checked) { detail::notify(onToggle, checked); });
    }
    std::function<void(bool)> onToggle;
};

}  // namespace

void ToggleButton::setChecked(bool checked) {
    detail::changeWidget<CheckButton>(node_, [checked](CheckButton& w) { w.setChecked(checked); });
}

bool ToggleButton::isChecked() const {
    return detail::askWidget<CheckButton>(node_, false, [](CheckButton& w) { return w.isChecked(); });
}

void ToggleButton::onToggled(std::function<void(bool)> onToggle) {
    detail::changeWidget<CheckButton>(node_,
                                      [&onToggle](CheckButton& w) { w.onToggle = std::move(onToggle); });
}

void ToggleButton::click() {
    // Qt's click() flips the state and emits clicked, so unlike setChecked it does reach onToggle.
    detail::changeWidget<CheckButton>(node_, [](CheckButton& w) { w.click(); });
}

ToggleButton addToggleButton(const Container& parent, int id, std::string_view ansiText, Rect where) {
    return detail::makeControl<ToggleButton>(parent, id, where, [ansiText](QWidget* area) {
        auto* button = new CheckButton(area);
        button->setText(shownText(ansiText));
        // The button takes focus by a click but is skipped by the Tab key.
        button->setFocusPolicy(Qt::ClickFocus);
        return button;
    });
}

}  // namespace mivuno::ui
