// The list view as the address list relies on it: rows put in at an index, texts per column cut to a
// capacity, the first selected row, delete all, and the bulk forms.
#include "test_window.h"

#include <QHeaderView>
#include <QTreeView>

#include <string>
#include <vector>

namespace mivuno::ui::test {
namespace {

using UiListView = TestWindow;

// Reads the first column of the whole list, not of the rows drawn, so a filter does not change the
// result. A row read must have at least one cell, since row[0] is unchecked.
std::vector<std::string> names(const ListView& view) {
    std::vector<std::string> out;
    for (const ListViewRow& row : view.readRows(0, view.count())) out.push_back(row[0]);
    return out;
}

// An index outside the list is brought to the nearest end, and the return value is where the row
// really went: 99 with three rows gives 3, -5 gives 0.
TEST_F(UiListView, InsertAtAnIndexMovesTheRowsFromThereDown) {
    ListView view = listView();
    EXPECT_EQ(view.insertRow(0, "c"), 0);
    EXPECT_EQ(view.insertRow(0, "a"), 0);
    EXPECT_EQ(view.insertRow(1, "b"), 1);
    EXPECT_EQ(view.insertRow(99, "z"), 3);
    EXPECT_EQ(view.insertRow(-5, "first"), 0);
    EXPECT_EQ(names(view), (std::vector<std::string>{"first", "a", "b", "c", "z"}));

    EXPECT_TRUE(view.setText(2, 1, "http://b"));
    EXPECT_EQ(view.insertRows(1, {{"x", "http://x"}, {"y", "http://y"}}), 1);
    EXPECT_EQ(names(view), (std::vector<std::string>{"first", "x", "y", "a", "b", "c", "z"}));
    EXPECT_EQ(view.text(4, 1, 100), "http://b");
    EXPECT_EQ(view.text(2, 1, 100), "http://y");
    EXPECT_EQ(view.count(), 7);
}

// setText reports a missing cell by returning false, while text gives "" both for a missing cell
// and for an empty one, so only setText tells them apart.
TEST_F(UiListView, SetTextNeedsAnExistingRowAndColumn) {
    ListView view = listView();
    view.insertRow(0, "a");
    EXPECT_TRUE(view.setText(0, 0, "renamed"));
    EXPECT_FALSE(view.setText(1, 0, "x"));
    EXPECT_FALSE(view.setText(0, 3, "x"));
    EXPECT_FALSE(view.setText(-1, 0, "x"));
    EXPECT_EQ(view.text(0, 0, 100), "renamed");
    EXPECT_EQ(view.text(0, 1, 100), "");
    EXPECT_EQ(view.text(1, 0, 100), "");
}

// capacity counts bytes and includes the terminator, which the returned string leaves out.
struct CutCase {
    std::string text;
    std::size_t capacity;
    std::string expected;
};

// Six letters need a capacity of 7; at 6 there is room for five. The cut also backs off to a whole
// character: "a甲" at 3 leaves two bytes, 'a' and half of the next character, so only "a" comes
// back.
TEST_F(UiListView, TextIsCutToTheCapacityWithItsTerminator) {
    const CutCase cases[] = {
        {"abcdef", 100, "abcdef"},
        {"abcdef", 7, "abcdef"},
        {"abcdef", 6, "abcde"},
        {"abcdef", 4, "abc"},
        {"abcdef", 1, ""},
        {"abcdef", 0, ""},
        {"\xBC\xD7\xD2\xD2", 5, "\xBC\xD7\xD2\xD2"},  // 甲乙: two double-byte characters
        {"\xBC\xD7\xD2\xD2", 4, "\xBC\xD7"},          // the second would be cut in half: left out whole
        {"a\xBC\xD7", 3, "a"},
        {"a\xBC\xD7", 4, "a\xBC\xD7"},
    };
    ListView view = listView();
    view.insertRow(0, "row");
    for (const CutCase& c : cases) {
        ASSERT_TRUE(view.setText(0, 1, c.text));
        std::string got = view.text(0, 1, c.capacity);
        EXPECT_EQ(got, c.expected) << "capacity " << c.capacity;
        // The size stays below the capacity to leave room for the terminator. No size is below a
        // capacity of 0, so max raises the bound to 1, which an empty string meets.
        EXPECT_LT(got.size(), std::max<std::size_t>(c.capacity, 1));
    }
}

TEST_F(UiListView, FirstSelectedIsTheSelectedRowOfLowestIndex) {
    ListView view = listView();
    EXPECT_EQ(view.firstSelected(), -1);
    for (int i = 0; i < 6; ++i) view.insertRow(i, "row " + std::to_string(i));
    EXPECT_EQ(view.firstSelected(), -1);

    // Row 4 is selected before row 2, so the 2 that follows comes from the index and not from the
    // order of selecting.
    EXPECT_TRUE(view.setSelected(4, true));
    EXPECT_TRUE(view.setSelected(2, true));
    EXPECT_EQ(view.firstSelected(), 2);
    EXPECT_TRUE(view.setSelected(2, false));
    EXPECT_EQ(view.firstSelected(), 4);
    EXPECT_FALSE(view.setSelected(6, true));

    view.insertRow(0, "new top");  // the selected row moves down with its text
    EXPECT_EQ(view.firstSelected(), 5);
    EXPECT_EQ(view.text(5, 0, 100), "row 4");

    view.deleteAll();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.firstSelected(), -1);
    EXPECT_TRUE(view.readRows(0, 10).empty());
}

TEST_F(UiListView, ReportViewWithThreeColumnsWholeRowsAndSeveralSelectable) {
    ListView view = listView();
    // SetUp made columns 0 and 1, so 2 is the next free index and is returned. A fourth column is
    // refused with -1.
    EXPECT_EQ(view.insertColumn(2, "third", 50), 2);
    EXPECT_EQ(view.insertColumn(3, "fourth", 50), -1);
    auto* tree = dynamic_cast<QTreeView*>(view.widget());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(tree->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("address"));
    EXPECT_EQ(tree->columnWidth(0), 80);
    EXPECT_EQ(tree->columnWidth(1), 200);
    EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(UiListView, BulkFormsCarryManyRowsInOneCall) {
    ListView view = listView();
    view.insertRow(0, "kept last");
    constexpr int kRows = 200000;
    std::vector<ListViewRow> rows(kRows);
    for (int i = 0; i < kRows; ++i)
        rows[static_cast<std::size_t>(i)] = {"ch " + std::to_string(i), "http://h/" + std::to_string(i)};
    EXPECT_EQ(view.insertRows(0, std::move(rows)), 0);
    ASSERT_EQ(view.count(), kRows + 1);
    EXPECT_EQ(view.text(kRows, 0, 100), "kept last");

    // Ten rows are asked for from 199998, but the list holds 200001, so the three at 199998,
    // 199999 and 200000 come back.
    const std::vector<ListViewRow> back = view.readRows(kRows - 2, 10);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], (ListViewRow{"ch 199998", "http://h/199998"}));
    EXPECT_EQ(back[1], (ListViewRow{"ch 199999", "http://h/199999"}));
    EXPECT_EQ(back[2][0], "kept last");
    EXPECT_TRUE(view.readRows(-1, 5).empty());
    EXPECT_TRUE(view.readRows(kRows + 1, 5).empty());
}

}  // namespace
}  // namespace mivuno::ui::test

namespace mivuno::ui::test {
namespace {

TEST_F(UiListView, RowsKeepTheirIdentityAndMarkWhileOthersComeAndGo) {
    ListView view = listView();
    // The mark column takes the next index after the two text columns. A view takes only one, so
    // the second call returns -1.
    ASSERT_EQ(view.addMarkColumn("state", 50), 2);
    EXPECT_EQ(view.addMarkColumn("again", 50), -1);
    view.insertRows(0, {{"a", "http://a"}, {"b", "http://b"}, {"c", "http://c"}});
    const std::vector<IdentifiedRow> before = view.readIdentifiedRows(0, 3);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_NE(before[0].id, before[1].id);

    // Rows put in above move the others; a mark still finds its row.
    view.insertRows(0, {{"new", "http://new"}});
    auto* tree = dynamic_cast<QTreeView*>(view.widget());
    ASSERT_NE(tree, nullptr);
    const QAbstractItemModel* model = tree->model();
    // A view of the model learns that the tool tips changed with the texts (a tip shown keeps up).
    QList<int> changedRoles;
    QObject::connect(
        model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { changedRoles += roles; });
    // Marks go by row identity, here not in row order, and the result counts the rows found. c has
    // moved from 2 to 3 and a from 0 to 1, which is where they are read below.
    EXPECT_EQ(view.setMarks({{before[2].id, {2, "dead", "http 404"}}, {before[0].id, {1, "ok", "hls"}}}), 2);
    EXPECT_TRUE(changedRoles.contains(Qt::DisplayRole) && changedRoles.contains(Qt::ToolTipRole));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("state"));
    EXPECT_EQ(model->index(3, 2).data().toString(), QStringLiteral("dead"));
    EXPECT_EQ(model->index(3, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("http 404"));
    EXPECT_EQ(view.markKind(1), 1);
    EXPECT_EQ(view.markKind(0), 0);

    // An edited row is another row: its mark goes, and a mark for its old identity finds nothing.
    EXPECT_TRUE(view.setText(1, 1, "http://a2"));
    EXPECT_EQ(view.markKind(1), 0);
    EXPECT_EQ(view.setMarks({{before[0].id, {1, "ok", "hls"}}}), 0);
    EXPECT_NE(view.readIdentifiedRows(1, 1).front().id, before[0].id);

    // Removing by kind takes exactly those rows.
    view.setMarks({{before[1].id, {2, "dead", "refused"}}});
    // c still carries kind 2 from the first setMarks and b has just been given it, so two rows go.
    // a stays, since its edit took its mark away.
    EXPECT_EQ(view.removeRowsMarked(2), 2);
    EXPECT_EQ(names(view), (std::vector<std::string>{"new", "a"}));
    EXPECT_EQ(view.removeRowsMarked(2), 0);
    view.deleteAll();
    // The id of c has outlived its row. A mark for it is ignored and not counted, so a caller
    // holding ids need not check first that the rows are still there.
    EXPECT_EQ(view.setMarks({{before[2].id, {1, "ok", ""}}}), 0);
}

}  // namespace
}  // namespace mivuno::ui::test

namespace mivuno::ui::test {
namespace {

// The first letter of column 0 decides.
std::function<bool(const ListViewRow&)> startsWith(char c) {
    return [c](const ListViewRow& row) { return !row[0].empty() && row[0][0] == c; };
}

// Two row numberings are in play: the view's methods count rows of the whole list, the Qt model
// counts the rows drawn. With the filter on 'a', apricot is list row 4, model row 2, and shows the
// number 5.
TEST_F(UiListView, AFilterChangesOnlyTheRowsDrawnAndEveryIndexStaysTheListsOwn) {
    ListView view = listView();  // two text columns
    view.addMarkColumn("state", 50);
    ASSERT_TRUE(view.addNumberColumn("no", 40));
    EXPECT_FALSE(view.addNumberColumn("again", 40));
    view.insertRows(0, {{"apple"}, {"banana"}, {"avocado"}, {"cherry"}, {"apricot"}});
    auto* tree = qobject_cast<QTreeView*>(view.widget());
    ASSERT_TRUE(tree);
    QAbstractItemModel* model = tree->model();
    // The number column is the model's last, drawn first.
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(tree->header()->visualIndex(3), 0);
    int activated = -1;
    view.onActivated([&](int row) { activated = row; });

    view.setRowFilter(startsWith('a'));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(view.shownCount(), 3);
    EXPECT_EQ(view.count(), 5);
    const std::pair<int, std::pair<const char*, int>> shown[] = {
        {0, {"apple", 1}}, {1, {"avocado", 3}}, {2, {"apricot", 5}}};
    for (const auto& [at, expected] : shown) {
        EXPECT_EQ(model->index(at, 0).data().toString().toStdString(), expected.first);
        EXPECT_EQ(model->index(at, 3).data().toInt(), expected.second);
    }
    // Reads, marks and selections count rows of the whole list.
    EXPECT_EQ(names(view), (std::vector<std::string>{"apple", "banana", "avocado", "cherry", "apricot"}));
    EXPECT_FALSE(view.setSelected(1, true));  // hidden
    EXPECT_TRUE(view.setSelected(4, true));
    EXPECT_EQ(view.firstSelected(), 4);
    EXPECT_TRUE(view.setSelected(2, true));
    EXPECT_EQ(view.firstSelected(), 2);
    const std::vector<IdentifiedRow> rows = view.readIdentifiedRows(0, 5);
    // rows[1] is the hidden banana. It takes a mark too, so the count is 2, though only apricot's
    // mark shows in the model.
    EXPECT_EQ(view.setMarks({{rows[4].id, {7, "dead", ""}}, {rows[1].id, {7, "dead", ""}}}), 2);
    EXPECT_EQ(model->index(2, 2).data().toString(), QStringLiteral("dead"));
    EXPECT_EQ(view.markKind(1), 7);
    // Drawn row 1 is avocado, which the notice reports by its list index, 2. The signal is emitted
    // directly, so no mouse position is needed.
    emit tree->doubleClicked(model->index(1, 0));
    EXPECT_EQ(activated, 2);

    // Rows put in and taken out are filtered as they come and go.
    view.insertRow(0, "almond");
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(1, 3).data().toInt(), 2);  // apple, now the list's second
    // Removal reaches the hidden banana along with apricot, so two rows leave the list but only
    // one leaves the drawing, from 4 to 3.
    EXPECT_EQ(view.removeRowsMarked(7), 2);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(names(view), (std::vector<std::string>{"almond", "apple", "avocado", "cherry"}));

    // No filter: every row again.
    view.setRowFilter(nullptr);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(3, 0).data().toString(), QStringLiteral("cherry"));
    EXPECT_EQ(model->index(3, 3).data().toInt(), 4);
    view.setRowFilter(startsWith('z'));
    EXPECT_EQ(model->rowCount(), 0);
    // avocado was selected earlier, but nothing is drawn now, so no selection is reported; the
    // list itself keeps its four rows.
    EXPECT_EQ(view.firstSelected(), -1);
    EXPECT_EQ(view.count(), 4);
}

TEST_F(UiListView, TheDistinctTextsOfAColumnInTheOrderTheyFirstCome) {
    ListView view = listView();
    view.insertRows(0, {{"a", "", "news"}, {"b", "", ""}, {"c", "", "sport"}, {"d", "", "news"}});
    // The second "news" is dropped, and so is b's empty text: an empty cell does not count as a
    // value, so column 1 gives nothing. A column that does not exist gives an empty result too.
    EXPECT_EQ(view.distinctTexts(2), (std::vector<std::string>{"news", "sport"}));
    EXPECT_EQ(view.distinctTexts(1), std::vector<std::string>{});
    EXPECT_EQ(view.distinctTexts(5), std::vector<std::string>{});
}

}  // namespace
}  // namespace mivuno::ui::test
