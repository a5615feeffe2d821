/*
 * Builds push buttons whose click, by the user or through click(), ends in one stored callback,
 * which is replaced and run on the GUI thread.
 */
#include "ui/button.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QPushButton>

namespace mivuno::ui {
namespace {

class PushButton : public QPushButton {
  public:
    explicit PushButton(QWidget* parent) : QPushButton(parent) {
        connect(this, &QPushButton::clicked, this, [this] { detail::notify(onClick); });
    }
    std::function<void()> onClick;
};

}  // namespace

// Replaces the earlier callback. Capturing onClick by reference works because the caller waits
// until the GUI thread has moved it into the widget.
void Button::onClicked(std::function<void()> onClick) {
    detail::changeWidget<PushButton>(node_, [&onClick](PushButton& w) { w.onClick = std::move(onClick); });
}

void Button::click() {
    detail::changeWidget<PushButton>(node_, [](PushButton& w) { w.click(); });
}

Button addButton(const Container& parent, int id, std::string_view ansiText, Rect where) {
    return detail::makeControl<Button>(parent, id, where, [ansiText](QWidget* area) {
        auto* button = new PushButton(area);
        button->setText(shownText(ansiText));
        button->setFocusPolicy(Qt::ClickFocus);
        return button;
    });
}

}  // namespace mivuno::ui
