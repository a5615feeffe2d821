/*
 * The callback is stored in the widget rather than in the SearchBox handle, which reaches it
 * through changeWidget, so the notice does not depend on the handle that set it.
 */
#include "ui/search_box.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QLineEdit>

namespace mivuno::ui {
namespace {

class SearchBoxWidget : public QLineEdit {
  public:
    explicit SearchBoxWidget(QWidget* parent) : QLineEdit(parent) {
        setClearButtonEnabled(true);
        // textChanged, unlike textEdited, also fires for changes made by the program. onChange is
        // read at each change, so replacing it needs no new connection.
        connect(this, &QLineEdit::textChanged, this, [this] { detail::notify(onChange); });
    }

    std::function<void()> onChange;
};

}  // namespace

void SearchBox::onTextChanged(std::function<void()> onChange) {
    detail::changeWidget<SearchBoxWidget>(
        node_, [&onChange](SearchBoxWidget& w) { w.onChange = std::move(onChange); });
}

SearchBox addSearchBox(const Container& parent, int id, std::string_view ansiHint, Rect where) {
    return detail::makeControl<SearchBox>(parent, id, where, [ansiHint](QWidget* area) {
        auto* box = new SearchBoxWidget(area);
        box->setPlaceholderText(shownText(ansiHint));
        return box;
    });
}

}  // namespace mivuno::ui
