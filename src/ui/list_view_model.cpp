#include "ui/list_view_model.h"

#include "ui/ansi_text.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace mivuno::ui::detail {

int ListViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownCount();
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : textColumns() + (markTitle_ ? 1 : 0) + (numberTitle_ ? 1 : 0);
}

int ListViewModel::listRow(int shown) const {
    if (shown < 0 || shown >= shownCount()) return -1;
    return filter_ ? shown_[static_cast<std::size_t>(shown)] : shown;
}

int ListViewModel::shownRow(int r) const {
    if (r < 0 || r >= count()) return -1;
    if (!filter_) return r;
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), r);
    return at != shown_.end() && *at == r ? static_cast<int>(at - shown_.begin()) : -1;
}

void ListViewModel::setRowFilter(std::function<bool(const ListViewRow&)> filter) {
    beginResetModel();
    filter_ = std::move(filter);
    refilter();
    endResetModel();
}

void ListViewModel::refilter() {
    shown_.clear();
    if (!filter_) return;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (filter_(rows_[i])) shown_.push_back(static_cast<int>(i));
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const int at = listRow(index.row());
    const ListViewRow* r = row(at);
    if (!r) return {};
    if (index.column() == numberColumn()) return role == Qt::DisplayRole ? QVariant(at + 1) : QVariant();
    if (index.column() == markColumn()) {
        const ListViewMark& mark = marks_[static_cast<std::size_t>(at)];
        return shownText(role == Qt::ToolTipRole ? mark.tip : mark.text);
    }
    if (index.column() < 0 || index.column() >= kListViewColumns) return {};
    return fromAnsi(cellText(*r, index.column()));
}

// A new reader may change every text, so the whole model is reset and not just single cells.
void ListViewModel::setCellReader(ListViewCellReader reader) {
    beginResetModel();
    reader_ = reader;
    endResetModel();
}

// Does not check column, which must be 0 to 2; data() and ListView::text check it first.
std::string ListViewModel::cellText(const ListViewRow& row, int column) const {
    return reader_ ? reader_(row, column) : row[static_cast<std::size_t>(column)];
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) {
        if (section == numberColumn()) return *numberTitle_;
        return section == markColumn() ? *markTitle_ : titles_[static_cast<std::size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

int ListViewModel::addColumn(int index, const QString& title) {
    if (textColumns() >= kListViewColumns) return -1;
    // The highest place is right after the last text column, so the mark column stays behind them
    // all. Only titles move: cell 0 of a row is shown under whichever title comes first.
    index = std::clamp(index, 0, textColumns());
    beginInsertColumns(QModelIndex(), index, index);
    titles_.insert(titles_.begin() + index, title);
    endInsertColumns();
    return index;
}

int ListViewModel::addMarkColumn(const QString& title) {
    if (markTitle_) return -1;
    // Qt must be told before markTitle_ is set, because setting it changes columnCount().
    beginInsertColumns(QModelIndex(), textColumns(), textColumns());
    markTitle_ = title;
    endInsertColumns();
    return markColumn();
}

int ListViewModel::addNumberColumn(const QString& title) {
    if (numberTitle_) return -1;
    const int at = columnCount();
    beginInsertColumns(QModelIndex(), at, at);
    numberTitle_ = title;
    endInsertColumns();
    return at;
}

int ListViewModel::putRows(int index, std::vector<ListViewRow> rows) {
    index = std::clamp(index, 0, static_cast<int>(rows_.size()));
    if (rows.empty()) return index;
    const auto n = static_cast<std::ptrdiff_t>(rows.size());
    // Filtered, the new rows are found among the others again; the numbers below them change either way.
    if (filter_)
        beginResetModel();
    else
        beginInsertRows(QModelIndex(), index, index + static_cast<int>(n) - 1);
    rows_.insert(rows_.begin() + index, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    std::vector<RowId> fresh(rows.size());
    for (RowId& id : fresh) id = nextId_++;
    ids_.insert(ids_.begin() + index, fresh.begin(), fresh.end());
    marks_.insert(marks_.begin() + index, rows.size(), ListViewMark{});
    whereValid_ = false;
    if (filter_) {
        refilter();
        endResetModel();
    } else {
        endInsertRows();
        if (numberTitle_ && index + n < count())
            emit dataChanged(this->index(index, numberColumn()), this->index(count() - 1, numberColumn()),
                             {Qt::DisplayRole});
    }
    return index;
}

bool ListViewModel::setCell(int r, int column, std::string text) {
    if (!row(r) || column < 0 || column >= kListViewColumns) return false;
    const auto at = static_cast<std::size_t>(r);
    rows_[at][static_cast<std::size_t>(column)] = std::move(text);
    // The row as it is now is another row: a mark, or a result still on its way, was about the old texts.
    ids_[at] = nextId_++;
    marks_[at] = ListViewMark{};
    whereValid_ = false;
    // The row stays shown or hidden as it was until the filter is set again.
    const int shown = shownRow(r);
    if (shown >= 0)
        emit dataChanged(index(shown, 0), index(shown, columnCount() - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

// The pointer is good only until rows_ changes next.
const ListViewRow* ListViewModel::row(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

std::vector<ListViewRow> ListViewModel::rows(int first, int n) const {
    std::vector<ListViewRow> out;
    if (first < 0 || n <= 0 || first >= static_cast<int>(rows_.size())) return out;
    const auto begin = rows_.begin() + first;
    // n is cut to what is left, so no sum of first and n can overflow: from row 8 of 10, asking
    // for 5 gives 2.
    const auto end = begin + std::min<std::ptrdiff_t>(n, rows_.end() - begin);
    out.assign(begin, end);
    return out;
}

std::vector<IdentifiedRow> ListViewModel::identifiedRows(int first, int n) const {
    std::vector<IdentifiedRow> out;
    if (first < 0 || n <= 0 || first >= static_cast<int>(rows_.size())) return out;
    const std::size_t end = static_cast<std::size_t>(first) +
                            std::min<std::size_t>(static_cast<std::size_t>(n), rows_.size() - first);
    out.reserve(end - static_cast<std::size_t>(first));
    for (std::size_t i = static_cast<std::size_t>(first); i < end; ++i) out.push_back({ids_[i], rows_[i]});
    return out;
}

// The map is rebuilt at most once between changes, so a long batch of marks costs one pass over
// the rows plus a lookup per mark.
int ListViewModel::rowOf(RowId id) const {
    if (!whereValid_) {
        where_.clear();
        where_.reserve(ids_.size());
        for (std::size_t i = 0; i < ids_.size(); ++i) where_.emplace(ids_[i], static_cast<int>(i));
        whereValid_ = true;
    }
    auto found = where_.find(id);
    return found == where_.end() ? -1 : found->second;
}

int ListViewModel::setMarks(const std::vector<std::pair<RowId, ListViewMark>>& marks) {
    int found = 0;
    int low = INT_MAX, high = -1;
    for (const auto& [id, mark] : marks) {
        const int r = rowOf(id);
        if (r < 0) continue;
        marks_[static_cast<std::size_t>(r)] = mark;
        low = std::min(low, r);
        high = std::max(high, r);
        ++found;
    }
    if (found > 0 && markColumn() >= 0) {
        // Filtered, the marked rows lie somewhere among the shown ones.
        const int first = filter_ ? 0 : low;
        const int last = filter_ ? shownCount() - 1 : high;
        if (first <= last)
            emit dataChanged(index(first, markColumn()), index(last, markColumn()),
                             {Qt::DisplayRole, Qt::ToolTipRole});
    }
    return found;
}

void ListViewModel::clearMarks() {
    std::fill(marks_.begin(), marks_.end(), ListViewMark{});
    if (shownCount() > 0 && markColumn() >= 0)
        emit dataChanged(index(0, markColumn()), index(shownCount() - 1, markColumn()),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

int ListViewModel::kindOf(int r) const {
    return row(r) ? marks_[static_cast<std::size_t>(r)].kind : 0;
}

int ListViewModel::removeMarked(int kind) {
    const auto doomed = [&](std::size_t i) { return marks_[i].kind == kind; };
    std::size_t count = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) count += doomed(i) ? 1 : 0;
    if (count == 0) return 0;
    // One reset for any number of scattered rows: removing them range by range would move the rows below
    // once per range.
    beginResetModel();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (doomed(i)) continue;
        if (kept != i) {
            rows_[kept] = std::move(rows_[i]);
            ids_[kept] = ids_[i];
            marks_[kept] = std::move(marks_[i]);
        }
        ++kept;
    }
    rows_.resize(kept);
    ids_.resize(kept);
    marks_.resize(kept);
    whereValid_ = false;
    refilter();
    endResetModel();
    return static_cast<int>(count);
}

void ListViewModel::removeAll() {
    beginResetModel();
    rows_.clear();
    ids_.clear();
    marks_.clear();
    shown_.clear();
    where_.clear();
    whereValid_ = false;
    endResetModel();
}

}  // namespace mivuno::ui::detail
