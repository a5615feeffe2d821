#include "ui/list_view.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/list_view_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QTreeView>

#include <climits>
#include <unordered_set>

namespace mivuno::ui {
namespace {

class ListViewWidget : public QTreeView {
  public:
    explicit ListViewWidget(QWidget* parent) : QTreeView(parent), model(*new detail::ListViewModel(this)) {
        setModel(&model);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideRight);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The selection looks the same when the view does not have the focus.
        QPalette colours = palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
            colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
        }
        setPalette(colours);
        connect(this, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { detail::notify(onActivate, model.listRow(index.row())); });
    }

    // The column that takes the width the others leave, never narrower than it was made (-1: none).
    void fitStretchColumn() {
        if (stretchColumn < 0 || stretchColumn >= model.columnCount()) return;
        int others = 0;
        for (int c = 0; c < model.columnCount(); ++c)
            if (c != stretchColumn) others += columnWidth(c);
        setColumnWidth(stretchColumn, std::max(stretchLeast, viewport()->width() - others));
    }

    detail::ListViewModel& model;  // a child of the view, destroyed after it
    int stretchColumn = -1;
    int stretchLeast = 0;
    std::function<void(int)> onActivate;
    std::function<bool(int)> onPage;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        fitStretchColumn();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->key() == Qt::Key_PageDown ? 1 : event->key() == Qt::Key_PageUp ? -1 : 0;
        if (step != 0 && event->modifiers() == Qt::NoModifier && onPage) {
            // A copy: the handler may replace itself while it runs.
            auto handler = onPage;
            if (handler(step)) {
                event->accept();
                return;
            }
        }
        QTreeView::keyPressEvent(event);
    }
};

}  // namespace

int ListView::insertColumn(int index, std::string_view ansiTitle, int width) {
    return detail::askWidget<ListViewWidget>(node_, -1, [&](ListViewWidget& w) {
        const int at = w.model.addColumn(index, shownText(ansiTitle));
        if (at >= 0) w.setColumnWidth(at, width);
        return at;
    });
}

int ListView::addMarkColumn(std::string_view ansiTitle, int width) {
    return detail::askWidget<ListViewWidget>(node_, -1, [&](ListViewWidget& w) {
        const int at = w.model.addMarkColumn(shownText(ansiTitle));
        if (at >= 0) w.setColumnWidth(at, width);
        return at;
    });
}

bool ListView::addNumberColumn(std::string_view ansiTitle, int width) {
    return detail::askWidget<ListViewWidget>(node_, false, [&](ListViewWidget& w) {
        const int at = w.model.addNumberColumn(shownText(ansiTitle));
        if (at < 0) return false;
        w.setColumnWidth(at, width);
        w.header()->moveSection(w.header()->visualIndex(at), 0);
        return true;
    });
}

void ListView::setStretchColumn(int column) {
    detail::changeWidget<ListViewWidget>(node_, [column](ListViewWidget& w) {
        if (column < 0 || column >= w.model.columnCount()) return;
        w.stretchColumn = column;
        w.stretchLeast = w.columnWidth(column);
        w.fitStretchColumn();
    });
}

void ListView::setRowFilter(std::function<bool(const ListViewRow&)> filter) {
    detail::changeWidget<ListViewWidget>(
        node_, [&filter](ListViewWidget& w) { w.model.setRowFilter(std::move(filter)); });
}

std::vector<std::string> ListView::distinctTexts(int column) const {
    return detail::askWidget<ListViewWidget>(node_, std::vector<std::string>(), [column](ListViewWidget& w) {
        std::vector<std::string> out;
        if (column < 0 || column >= kListViewColumns) return out;
        std::unordered_set<std::string> seen;
        for (int r = 0; r < w.model.listCount(); ++r) {
            std::string text = w.model.cellText(*w.model.row(r), column);
            if (!text.empty() && seen.insert(text).second) out.push_back(std::move(text));
        }
        return out;
    });
}

int ListView::shownRowAfter(int row, int step) const {
    return detail::askWidget<ListViewWidget>(node_, -1, [&](ListViewWidget& w) {
        const int shown = w.model.shownRow(row);
        return shown < 0 ? -1 : w.model.listRow(shown + step);
    });
}

int ListView::shownCount() const {
    return detail::askWidget<ListViewWidget>(node_, 0, [](ListViewWidget& w) { return w.model.rowCount(); });
}

int ListView::insertRow(int index, std::string_view ansiText) {
    // The row starts with all its cells empty, the datum included; only cell 0 is filled.
    std::vector<ListViewRow> one(1);
    one.front()[0] = std::string(ansiText);
    return insertRows(index, std::move(one));
}

// No rows at all is not a failure: the model then returns the clamped index and changes nothing,
// so -1 still means that the call did not run.
int ListView::insertRows(int index, std::vector<ListViewRow> rows) {
    return detail::askWidget<ListViewWidget>(
        node_, -1, [&](ListViewWidget& w) { return w.model.putRows(index, std::move(rows)); });
}

void ListView::onActivated(std::function<void(int row)> onActivate) {
    detail::changeWidget<ListViewWidget>(
        node_, [&onActivate](ListViewWidget& w) { w.onActivate = std::move(onActivate); });
}

void ListView::onPageKey(std::function<bool(int step)> onPage) {
    detail::changeWidget<ListViewWidget>(node_,
                                         [&onPage](ListViewWidget& w) { w.onPage = std::move(onPage); });
}

// The model resets itself for this, so the view also loses its selection.
void ListView::setCellReader(ListViewCellReader reader) {
    detail::askWidget<ListViewWidget>(node_, false, [&](ListViewWidget& w) {
        w.model.setCellReader(reader);
        return true;
    });
}

// A successful change also gives the row a new identity and takes its mark away, even when the new
// text equals the old one.
bool ListView::setText(int row, int column, std::string_view ansiText) {
    return detail::askWidget<ListViewWidget>(
        node_, false, [&](ListViewWidget& w) { return w.model.setCell(row, column, std::string(ansiText)); });
}

std::string ListView::text(int row, int column, std::size_t capacity) const {
    return detail::askWidget<ListViewWidget>(node_, std::string(), [&](ListViewWidget& w) {
        const ListViewRow* r = w.model.row(row);
        // cellText does not check the column, so it is checked here; the limit also keeps the
        // datum, cell 3, from being read as a text.
        if (!r || column < 0 || column >= kListViewColumns) return std::string();
        return cutToCapacity(w.model.cellText(*r, column), capacity);
    });
}

// Turns "did not run" into an empty list; use tryReadRows where the difference matters.
std::vector<ListViewRow> ListView::readRows(int first, int n) const {
    return tryReadRows(first, n).value_or(std::vector<ListViewRow>());
}

std::optional<std::vector<ListViewRow>> ListView::tryReadRows(int first, int n) const {
    using Answer = std::optional<std::vector<ListViewRow>>;
    return detail::askWidget<ListViewWidget>(
        node_, Answer(), [&](ListViewWidget& w) { return Answer(w.model.rows(first, n)); });
}

// Identities and texts are copied in the same step, so they belong together. A caller can work on
// them at leisure and hand the identities to setMarks; rows changed or removed meanwhile no longer
// match.
std::vector<IdentifiedRow> ListView::readIdentifiedRows(int first, int n) const {
    return detail::askWidget<ListViewWidget>(node_, std::vector<IdentifiedRow>(), [&](ListViewWidget& w) {
        return w.model.identifiedRows(first, n);
    });
}

int ListView::setMarks(const std::vector<std::pair<RowId, ListViewMark>>& marks) {
    return detail::askWidget<ListViewWidget>(node_, 0,
                                             [&](ListViewWidget& w) { return w.model.setMarks(marks); });
}

void ListView::clearMarks() {
    detail::changeWidget<ListViewWidget>(node_, [](ListViewWidget& w) { w.model.clearMarks(); });
}

int ListView::markKind(int row) const {
    return detail::askWidget<ListViewWidget>(node_, 0,
                                             [row](ListViewWidget& w) { return w.model.kindOf(row); });
}

// The rows are chosen by the marks they have when the call runs, not by what the caller read
// earlier.
int ListView::removeRowsMarked(int kind) {
    return detail::askWidget<ListViewWidget>(
        node_, 0, [kind](ListViewWidget& w) { return w.model.removeMarked(kind); });
}

int ListView::count() const {
    return detail::askWidget<ListViewWidget>(node_, 0, [](ListViewWidget& w) { return w.model.listCount(); });
}

int ListView::firstSelected() const {
    return detail::askWidget<ListViewWidget>(node_, -1, [](ListViewWidget& w) {
        // The selection is held as ranges, so this costs one step per range, not per row.
        int lowest = INT_MAX;
        for (const QItemSelectionRange& range : w.selectionModel()->selection()) {
            lowest = std::min(lowest, range.top());
        }
        // Shown rows keep the list's order, so the lowest shown row is the lowest row of the list.
        return lowest == INT_MAX ? -1 : w.model.listRow(lowest);
    });
}

bool ListView::setSelected(int row, bool selected) {
    return detail::askWidget<ListViewWidget>(node_, false, [&](ListViewWidget& w) {
        const int shown = w.model.shownRow(row);
        if (shown < 0) return false;
        const auto how = (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                         QItemSelectionModel::Rows;
        w.selectionModel()->select(w.model.index(shown, 0), how);
        return true;
    });
}

// The model is reset, which drops the selection too; columns, widths and handlers stay.
void ListView::deleteAll() {
    detail::changeWidget<ListViewWidget>(node_, [](ListViewWidget& w) { w.model.removeAll(); });
}

ListView addListView(const Container& parent, int id, Rect where) {
    // area becomes the Qt parent of the view and so owns it.
    return detail::makeControl<ListView>(parent, id, where,
                                         [](QWidget* area) { return new ListViewWidget(area); });
}

}  // namespace mivuno::ui
