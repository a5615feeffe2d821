// Inside the window layer: the rows and column headers of a list view, as a Qt table model. Texts are kept as
// ANSI bytes and turned into Qt strings only when a row is drawn, so a bulk insert of many rows stays cheap.
// Each row has an identity of its own (see ListView) and a mark shown in the optional mark column. A row
// filter shows only the rows it takes, through an index of the shown rows kept beside the list (the list
// itself stays whole); the model's rows as Qt sees them are the shown rows, while every call below counts
// rows of the whole list. The optional number column, the last, shows each row's place in the whole list
// from 1.
#pragma once

#include "ui/list_view.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mivuno::ui::detail {

class ListViewModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Returns the index of the new text column, or -1 when both exist.
    int addColumn(int index, const QString& title);
    // Returns the index of the mark column (after the text columns), or -1 when it exists.
    int addMarkColumn(const QString& title);
    // Returns the index of the number column, or -1 when it exists.
    int addNumberColumn(const QString& title);
    // Shows only the rows filter takes (null: every row); the shown rows are found again after every change
    // of the rows.
    void setRowFilter(std::function<bool(const ListViewRow&)> filter);
    int listCount() const { return count(); }
    // The row of the whole list a shown row is, and the shown row of a row of the list (-1 when hidden).
    int listRow(int shownRow) const;
    int shownRow(int listRow) const;
    // Returns the index of the first row put in (index clamped to 0..count).
    int putRows(int index, std::vector<ListViewRow> rows);
    bool setCell(int row, int column, std::string text);
    const ListViewRow* row(int index) const;
    void setCellReader(ListViewCellReader reader);
    // The text of a text column of a row, by the cell reader when there is one.
    std::string cellText(const ListViewRow& row, int column) const;
    std::vector<ListViewRow> rows(int first, int n) const;
    std::vector<IdentifiedRow> identifiedRows(int first, int n) const;
    int setMarks(const std::vector<std::pair<RowId, ListViewMark>>& marks);
    void clearMarks();
    int kindOf(int row) const;
    int removeMarked(int kind);
    void removeAll();

  private:
    int textColumns() const { return static_cast<int>(titles_.size()); }
    int markColumn() const { return markTitle_ ? textColumns() : -1; }
    int numberColumn() const { return numberTitle_ ? textColumns() + (markTitle_ ? 1 : 0) : -1; }
    int count() const { return static_cast<int>(rows_.size()); }
    int shownCount() const { return filter_ ? static_cast<int>(shown_.size()) : count(); }
    // Finds the shown rows again (inside a reset of the model).
    void refilter();
    // The row that has id now, or -1; the index is rebuilt on the first look after rows moved.
    int rowOf(RowId id) const;

    ListViewCellReader reader_ = nullptr;
    std::vector<QString> titles_;
    std::optional<QString> markTitle_;
    std::optional<QString> numberTitle_;
    std::function<bool(const ListViewRow&)> filter_;
    std::vector<int> shown_;  // while filter_ is set: the rows it takes, in list order
    std::vector<ListViewRow> rows_;
    std::vector<RowId> ids_;           // one per row
    std::vector<ListViewMark> marks_;  // one per row
    RowId nextId_ = 1;
    mutable std::unordered_map<RowId, int> where_;  // id -> row, valid while whereValid_
    mutable bool whereValid_ = false;
};

}  // namespace mivuno::ui::detail
