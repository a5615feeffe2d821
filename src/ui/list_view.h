// The list view in report form: at most two columns with headers and widths, rows of texts kept by the view,
// several rows selectable, whole rows selected, the selection shown also without the focus. Every call, the
// bulk ones too, runs whole on the GUI thread as one step (any thread may call).
#pragma once

#include "ui/control.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::ui {

inline constexpr int kListViewColumns = 2;
// The texts of one row, ANSI, by column.
using ListViewRow = std::array<std::string, kListViewColumns>;

class ListView : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::listView;
    using Control::Control;

    // Puts a column header (left-aligned) at index, width in pixels; the index it got, or -1 when the view
    // has its two columns already or does not exist.
    int insertColumn(int index, std::string_view ansiTitle, int width);

    // Puts a row with the text of column 0 (the other empty) at index, moving the rows from there down by
    // one; an index below 0 counts as 0, one beyond the end as the end. Returns the row's index, or -1 when
    // the view does not exist.
    int insertRow(int index, std::string_view ansiText);
    // The bulk form: rows at index in their order (clamped as above); the index of the first, or -1.
    int insertRows(int index, std::vector<ListViewRow> rows);

    // Sets the text of one column of a row; false when there is no such row or column.
    bool setText(int row, int column, std::string_view ansiText);
    // The text of one column of a row cut to a buffer of capacity bytes, terminator included (see
    // cutToCapacity); empty when there is no such row or column.
    std::string text(int row, int column, std::size_t capacity) const;
    // Up to n whole rows from first on: fewer, or none, where the list ends before.
    std::vector<ListViewRow> readRows(int first, int n) const;

    int count() const;
    // The selected row of lowest index, or -1.
    int firstSelected() const;
    // Adds row to the selection or takes it out; false when there is no such row.
    bool setSelected(int row, bool selected);
    void deleteAll();
};

ListView addListView(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
