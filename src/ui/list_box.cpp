#include "ui/list_box.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QListWidget>
#include <QMouseEvent>

#include <vector>

namespace mivuno::ui {
namespace {

class ListBoxWidget : public QListWidget {
  public:
    explicit ListBoxWidget(QWidget* parent) : QListWidget(parent) {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSortingEnabled(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setUniformItemSizes(true);
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            if (quiet == 0) detail::notify(onChange);
        });
    }

    // An entry's text is kept in its KeyRole; what it shows may be another text (setItemLabel).
    static constexpr int KeyRole = Qt::UserRole;
    static QString key(const QListWidgetItem* entry) { return entry->data(KeyRole).toString(); }

    int append(const QString& text, std::shared_ptr<void> datum) {
        ++quiet;
        auto* entry = new QListWidgetItem(text);
        entry->setData(KeyRole, text);
        addItem(entry);
        data.push_back(std::move(datum));
        --quiet;
        return count() - 1;
    }

    int findPrefix(const QString& prefix) const {
        for (int i = 0; i < count(); ++i) {
            if (key(item(i)).startsWith(prefix, Qt::CaseInsensitive)) return i;
        }
        return -1;
    }

    int findExact(const QString& text) const {
        for (int i = 0; i < count(); ++i) {
            if (key(item(i)) == text) return i;
        }
        return -1;
    }

    bool has(int index) const { return index >= 0 && index < count(); }

  protected:
    // A press on the empty area below the entries keeps the selection (the item view would clear it, while
    // the window still shows the device chosen before). A press on the selected entry keeps it selected
    // (Ctrl would take it out) and counts as choosing it again, so its name and icon are shown as they are
    // now.
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex at = indexAt(event->position().toPoint());
        // Other buttons go straight to the item view. The empty area is tested first, because only
        // a valid index can be looked up in the selection.
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
            if (!at.isValid()) return event->accept();
            if (selectionModel()->isSelected(at)) {
                event->accept();
                // The item view is not called for this press and the selection does not change, so
                // itemSelectionChanged will not come; the notice is given by hand.
                if (event->button() == Qt::LeftButton && quiet == 0) detail::notify(onChange);
                return;
            }
        }
        QListWidget::mousePressEvent(event);
    }

  public:
    // A counter and not a flag, so that nested changes stay quiet until the outermost one ends.
    int quiet = 0;                            // > 0 while the layer itself changes the list
    std::vector<std::shared_ptr<void>> data;  // one per entry, in entry order
    std::function<void()> onChange;
};

}  // namespace

int ListBox::add(std::string_view ansiText) {
    return detail::askWidget<ListBoxWidget>(
        node_, -1, [ansiText](ListBoxWidget& w) { return w.append(fromAnsi(ansiText), nullptr); });
}

std::optional<int> ListBox::addUnlessListed(std::string_view ansiText, std::shared_ptr<void> data) {
    return detail::askWidget<ListBoxWidget>(node_, std::optional<int>(),
                                            [&](ListBoxWidget& w) -> std::optional<int> {
                                                const QString text = fromAnsi(ansiText);
                                                // data is moved only after this test: for a text
                                                // already listed the datum stays with the caller's
                                                // argument and is released with it.
                                                if (w.findExact(text) >= 0) return std::nullopt;
                                                return w.append(text, std::move(data));
                                            });
}

int ListBox::findPrefix(std::string_view ansiText) const {
    return detail::askWidget<ListBoxWidget>(
        node_, -1, [ansiText](ListBoxWidget& w) { return w.findPrefix(fromAnsi(ansiText)); });
}

int ListBox::findExact(std::string_view ansiText) const {
    return detail::askWidget<ListBoxWidget>(
        node_, -1, [ansiText](ListBoxWidget& w) { return w.findExact(fromAnsi(ansiText)); });
}

bool ListBox::setItemData(int index, std::shared_ptr<void> data) {
    return detail::askWidget<ListBoxWidget>(node_, false, [&](ListBoxWidget& w) {
        if (!w.has(index)) return false;
        // The datum held before is let go here, so if the list was its last holder its destructor
        // runs on the GUI thread.
        w.data[static_cast<std::size_t>(index)] = std::move(data);
        return true;
    });
}

// The caller gets a share of its own, so the datum lives on even if another thread resets the list
// right afterwards.
std::shared_ptr<void> ListBox::itemData(int index) const {
    return detail::askWidget<ListBoxWidget>(node_, std::shared_ptr<void>(), [index](ListBoxWidget& w) {
        return w.has(index) ? w.data[static_cast<std::size_t>(index)] : nullptr;
    });
}

std::string ListBox::itemText(int index) const {
    return detail::askWidget<ListBoxWidget>(node_, std::string(), [index](ListBoxWidget& w) {
        return w.has(index) ? toAnsi(ListBoxWidget::key(w.item(index))) : std::string();
    });
}

bool ListBox::setItemLabel(int index, std::u16string_view label) {
    return detail::askWidget<ListBoxWidget>(node_, false, [&](ListBoxWidget& w) {
        if (!w.has(index)) return false;
        QListWidgetItem* entry = w.item(index);
        const QString shown = label.empty() ? ListBoxWidget::key(entry) : fromUtf16(label);
        if (entry->text() != shown) entry->setText(shown);
        return true;
    });
}

std::u16string ListBox::itemLabel(int index) const {
    return detail::askWidget<ListBoxWidget>(node_, std::u16string(), [index](ListBoxWidget& w) {
        if (!w.has(index)) return std::u16string();
        const QString shown = w.item(index)->text();
        return std::u16string(reinterpret_cast<const char16_t*>(shown.utf16()),
                              static_cast<std::size_t>(shown.size()));
    });
}

int ListBox::count() const {
    return detail::askWidget<ListBoxWidget>(node_, 0, [](ListBoxWidget& w) { return w.count(); });
}

int ListBox::currentSelection() const {
    return detail::askWidget<ListBoxWidget>(node_, -1, [](ListBoxWidget& w) {
        // The selection is asked, not the current row: clearSelection() leaves the current row
        // where it was, so currentRow() could still name an entry after setCurrentSelection(-1).
        const QList<QListWidgetItem*> selected = w.selectedItems();
        return selected.isEmpty() ? -1 : w.row(selected.front());
    });
}

// quiet covers both branches, since clearing a selection also emits itemSelectionChanged.
void ListBox::setCurrentSelection(int index) {
    detail::changeWidget<ListBoxWidget>(node_, [index](ListBoxWidget& w) {
        ++w.quiet;
        if (w.has(index)) {
            w.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        } else {
            w.clearSelection();
        }
        --w.quiet;
    });
}

void ListBox::reset() {
    detail::changeWidget<ListBoxWidget>(node_, [](ListBoxWidget& w) {
        ++w.quiet;
        // clear() drops the selection as well, which would count as a user's change if quiet were
        // 0.
        w.clear();
        w.data.clear();
        --w.quiet;
    });
}

void ListBox::onSelectionChange(std::function<void()> onChange) {
    // The handler can be captured by reference and moved from, because the caller waits until the
    // lambda has run. It replaces the handler set before.
    detail::changeWidget<ListBoxWidget>(node_,
                                        [&onChange](ListBoxWidget& w) { w.onChange = std::move(onChange); });
}

ListBox addListBox(const Container& parent, int id, Rect where) {
    // The widget gets area as its Qt parent, which owns and deletes it.
    return detail::makeControl<ListBox>(parent, id, where,
                                        [](QWidget* area) { return new ListBoxWidget(area); });
}

}  // namespace mivuno::ui
