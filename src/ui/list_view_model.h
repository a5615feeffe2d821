// Inside the window layer: the rows and column headers of a list view, as a Qt table model. Texts are kept as
// ANSI bytes and turned into Qt strings only when a row is drawn, so a bulk insert of many rows stays cheap.
#pragma once

#include "ui/list_view.h"

#include <QAbstractTableModel>

#include <vector>

namespace mivuno::ui::detail {

class ListViewModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Returns the index of the new column, or -1 when both columns exist.
    int addColumn(int index, const QString& title);
    // Returns the index of the first row put in (index clamped to 0..count).
    int putRows(int index, std::vector<ListViewRow> rows);
    bool setCell(int row, int column, std::string text);
    const ListViewRow* row(int index) const;
    std::vector<ListViewRow> rows(int first, int n) const;
    void removeAll();

  private:
    std::vector<QString> titles_;
    std::vector<ListViewRow> rows_;
};

}  // namespace mivuno::ui::detail
