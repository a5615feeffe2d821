#include "ui/list_view_model.h"

#include "ui/ansi_text.h"

#include <algorithm>
#include <iterator>

namespace mivuno::ui::detail {

int ListViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const ListViewRow* r = row(index.row());
    if (!r || index.column() < 0 || index.column() >= kListViewColumns) return {};
    return fromAnsi((*r)[static_cast<std::size_t>(index.column())]);
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(titles_.size()))
        return {};
    if (role == Qt::DisplayRole) return titles_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

int ListViewModel::addColumn(int index, const QString& title) {
    if (static_cast<int>(titles_.size()) >= kListViewColumns) return -1;
    index = std::clamp(index, 0, static_cast<int>(titles_.size()));
    beginInsertColumns(QModelIndex(), index, index);
    titles_.insert(titles_.begin() + index, title);
    endInsertColumns();
    return index;
}

int ListViewModel::putRows(int index, std::vector<ListViewRow> rows) {
    index = std::clamp(index, 0, static_cast<int>(rows_.size()));
    if (rows.empty()) return index;
    beginInsertRows(QModelIndex(), index, index + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + index, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
    return index;
}

bool ListViewModel::setCell(int r, int column, std::string text) {
    if (!row(r) || column < 0 || column >= kListViewColumns) return false;
    rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(column)] = std::move(text);
    const QModelIndex changed = this->index(r, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
    return true;
}

const ListViewRow* ListViewModel::row(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

std::vector<ListViewRow> ListViewModel::rows(int first, int n) const {
    std::vector<ListViewRow> out;
    if (first < 0 || n <= 0 || first >= static_cast<int>(rows_.size())) return out;
    const auto begin = rows_.begin() + first;
    const auto end = begin + std::min<std::ptrdiff_t>(n, rows_.end() - begin);
    out.assign(begin, end);
    return out;
}

void ListViewModel::removeAll() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace mivuno::ui::detail
