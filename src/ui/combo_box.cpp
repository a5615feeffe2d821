/*
 * Keeps the ANSI entries beside the Qt items made from them, so that entries() gives back the
 * bytes it was given and not the translated texts on screen. Index changes reach the stored
 * callback through one signal, which a counter silences during a refill. Both live in the widget
 * and are touched on the GUI thread, so they need no lock.
 */
#include "ui/combo_box.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QComboBox>

namespace mivuno::ui {
namespace {

class ComboBoxWidget : public QComboBox {
  public:
    explicit ComboBoxWidget(QWidget* parent) : QComboBox(parent) {
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        connect(this, &QComboBox::currentIndexChanged, this, [this] {
            if (quiet == 0) detail::notify(onChange);
        });
    }

    int quiet = 0;                   // > 0 while the layer itself refills the entries
    std::vector<std::string> texts;  // the entries as given, in order
    std::function<void()> onChange;
};

}  // namespace

void ComboBox::setEntries(const std::vector<std::string>& ansiTexts, int translateFirst, int chosen) {
    detail::changeWidget<ComboBoxWidget>(node_, [&](ComboBoxWidget& w) {
        // Clearing, adding the first item and setting the index can each change the current index;
        // uncounted, they would call onChange in the middle of the refill.
        ++w.quiet;
        w.clear();
        w.texts = ansiTexts;
        for (std::size_t i = 0; i < ansiTexts.size(); ++i)
            w.addItem(static_cast<int>(i) < translateFirst ? shownText(ansiTexts[i])
                                                           : fromAnsi(ansiTexts[i]));
        // With 3 entries, chosen 2 stays 2, while 3 or -1 becomes 0; with no entries the index is
        // -1.
        w.setCurrentIndex(chosen >= 0 && chosen < w.count() ? chosen : (w.count() > 0 ? 0 : -1));
        --w.quiet;
    });
}

std::vector<std::string> ComboBox::entries() const {
    return detail::askWidget<ComboBoxWidget>(node_, std::vector<std::string>(),
                                             [](ComboBoxWidget& w) { return w.texts; });
}

int ComboBox::currentIndex() const {
    return detail::askWidget<ComboBoxWidget>(node_, -1, [](ComboBoxWidget& w) { return w.currentIndex(); });
}

bool ComboBox::choose(int index) {
    return detail::askWidget<ComboBoxWidget>(node_, false, [index](ComboBoxWidget& w) {
        if (index < 0 || index >= w.count()) return false;
        // Choosing the entry that is already current returns true without a notice, since Qt
        // signals only a change.
        w.setCurrentIndex(index);
        return true;
    });
}

void ComboBox::onSelectionChange(std::function<void()> onChange) {
    detail::changeWidget<ComboBoxWidget>(
        node_, [&onChange](ComboBoxWidget& w) { w.onChange = std::move(onChange); });
}

ComboBox addComboBox(const Container& parent, int id, Rect where) {
    return detail::makeControl<ComboBox>(parent, id, where,
                                         [](QWidget* area) { return new ComboBoxWidget(area); });
}

}  // namespace mivuno::ui
