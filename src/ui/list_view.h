// The list view in report form: at most three text columns with headers and widths and an optional mark
// column after them, rows of texts kept by the view, several rows selectable, whole rows selected, the
// selection shown also without the focus, an optional number column (each row's place in the list from 1,
// drawn first) and an optional row filter. Every call, the bulk ones too, runs whole on the GUI thread as one
// step (any thread may call). A row index is always the row's place in the whole list: a filter changes only
// which rows are drawn, never the rows the calls read, write or count.
#pragma once

#include "ui/control.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::ui {

inline constexpr int kListViewColumns = 3;
// The cells of one row: the texts of the text columns (ANSI), by column, then the row's datum: bytes of the
// caller's own kept with the row and never shown (kListViewDatum).
inline constexpr int kListViewDatum = kListViewColumns;
using ListViewRow = std::array<std::string, kListViewColumns + 1>;
// The text of a text column of a row, for a view whose rows keep their texts in their datum (so that no text
// is held twice): called on the GUI thread for every text the view shows or gives (text, data of the model).
using ListViewCellReader = std::string (*)(const ListViewRow& row, int column);

// A row's identity: given when the row is put in and kept while other rows come, go or move around it, so
// that work about a row (a check of its address) finds it again by this, not by an index that may have moved.
// Changing one of the row's texts gives it a new identity (the work was about the old texts). Never 0, never
// given twice by one view.
using RowId = std::uint64_t;

struct IdentifiedRow {
    RowId id = 0;
    ListViewRow texts;
};

// What the mark column shows for a row: a text, a tool tip, and a kind of the caller's own (0: no mark).
struct ListViewMark {
    int kind = 0;
    std::string text;  // ANSI
    std::string tip;   // ANSI
};

class ListView : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::listView;
    using Control::Control;

    // Puts a column header (left-aligned) at index, width in pixels; the index it got, or -1 when the view
    // has its three columns already or does not exist.
    int insertColumn(int index, std::string_view ansiTitle, int width);
    // Adds the mark column after the text columns; its index, or -1 when it exists already.
    int addMarkColumn(std::string_view ansiTitle, int width);
    // Adds the number column, drawn before the others; false when it exists already.
    bool addNumberColumn(std::string_view ansiTitle, int width);
    // Makes a text column take the width the others leave as the view grows and shrinks, never narrower than
    // it is now.
    void setStretchColumn(int column);

    // Draws only the rows filter takes (called on the GUI thread for every row, now and after every change
    // of the rows); null draws every row. The selection is cleared.
    void setRowFilter(std::function<bool(const ListViewRow&)> filter);
    // The texts of a text column, each once, in the order of the rows that first have it; empty texts left
    // out.
    std::vector<std::string> distinctTexts(int column) const;
    // The row drawn step rows (of those drawn) below row, or above it for a negative step; -1 when there is
    // none, or row is not drawn.
    int shownRowAfter(int row, int step) const;
    // How many rows are drawn (every row without a filter).
    int shownCount() const;

    // Puts a row with the text of column 0 (the other empty) at index, moving the rows from there down by
    // one; an index below 0 counts as 0, one beyond the end as the end. Returns the row's index, or -1 when
    // the view does not exist.
    int insertRow(int index, std::string_view ansiText);
    // The bulk form: rows at index in their order (clamped as above); the index of the first, or -1.
    int insertRows(int index, std::vector<ListViewRow> rows);

    // A double click on a row calls onActivate with its index (GUI thread).
    void onActivated(std::function<void(int row)> onActivate);
    // Page Down (step 1) and Page Up (step -1) without modifiers while the view has the focus call onPage
    // (GUI thread); it takes the key when it returns true, else the view pages as usual.
    void onPageKey(std::function<bool(int step)> onPage);

    // Makes the view read the texts of its rows by reader from now on (nullptr: the cells as they are).
    void setCellReader(ListViewCellReader reader);

    // Sets the text of one column of a row; false when there is no such row or column (the datum is no
    // column).
    bool setText(int row, int column, std::string_view ansiText);
    // The text of one column of a row cut to a buffer of capacity bytes, terminator included (see
    // cutToCapacity); empty when there is no such row or column.
    std::string text(int row, int column, std::size_t capacity) const;
    // Up to n whole rows from first on: fewer, or none, where the list ends before.
    std::vector<ListViewRow> readRows(int first, int n) const;
    // The same, but nothing when the call did not run (the list is gone, or the GUI thread refuses calls
    // while a window ends), which readRows cannot tell from an empty list.
    std::optional<std::vector<ListViewRow>> tryReadRows(int first, int n) const;
    // The same with each row's identity.
    std::vector<IdentifiedRow> readIdentifiedRows(int first, int n) const;

    // Marks the rows that have these identities now (identities of rows that are gone are passed over);
    // how many rows were marked.
    int setMarks(const std::vector<std::pair<RowId, ListViewMark>>& marks);
    // Takes every row's mark away.
    void clearMarks();
    // The kind of a row's mark; 0 for none and for a missing row.
    int markKind(int row) const;
    // Removes every row whose mark is of this kind; how many were removed. The selection is cleared.
    int removeRowsMarked(int kind);

    int count() const;
    // The selected row of lowest index, or -1.
    int firstSelected() const;
    // Adds row to the selection or takes it out; false when there is no such row or the filter hides it.
    bool setSelected(int row, bool selected);
    void deleteAll();
};

ListView addListView(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
