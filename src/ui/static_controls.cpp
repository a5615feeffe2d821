/*
 * Each add function gives makeControl a lambda that builds and sets up the Qt label for the
 * control. A text is a bare QLabel, while an icon is an IconLabel that remembers the Icon it
 * shows. That lets icon() hand back the object given to setIcon.
 */
#include "ui/static_controls.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QLabel>
#include <QPixmap>

namespace mivuno::ui {
namespace {

class IconLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Shared ownership; the label paints its own pixmap, so this is kept for icon() to return.
    std::shared_ptr<const Icon> shown;
};

}  // namespace

void StaticIcon::setIcon(std::shared_ptr<const Icon> icon) {
    detail::changeWidget<IconLabel>(node_, [&icon](IconLabel& w) {
        w.shown = std::move(icon);
        if (w.shown) {
            w.setPixmap(QPixmap::fromImage(w.shown->image()));
        } else {
            // Takes the old picture away; otherwise it would stay visible while icon() already
            // returned nullptr.
            w.clear();
        }
    });
}

std::shared_ptr<const Icon> StaticIcon::icon() const {
    return detail::askWidget<IconLabel>(node_, std::shared_ptr<const Icon>(),
                                        [](IconLabel& w) { return w.shown; });
}

StaticText addStaticText(const Container& parent, int id, std::string_view ansiText, Rect where) {
    return detail::makeControl<StaticText>(parent, id, where, [ansiText](QWidget* area) {
        auto* label = new QLabel(area);
        // Set before the text, so that the label never interprets it as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(shownText(ansiText));
        return label;
    });
}

StaticIcon addStaticIcon(const Container& parent, int id, Rect where) {
    return detail::makeControl<StaticIcon>(parent, id, where, [](QWidget* area) {
        auto* label = new IconLabel(area);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    });
}

}  // namespace mivuno::ui
