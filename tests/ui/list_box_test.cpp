// The list box as the device list relies on it: entries in the order added, data per entry, the prefix find,
// the selection and its notice.
#include "test_window.h"

#include "platform/text.h"

#include <QListWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace mivuno::ui::test {
namespace {

using UiListBox = TestWindow;

// Sorting, with or without regard to case, would give these names another order, so the matching
// indexes show that the box appends. add returns the new entry's index.
TEST_F(UiListBox, EntriesStayInTheOrderAdded) {
    ListBox list = deviceList();
    EXPECT_EQ(list.add("zeta"), 0);
    EXPECT_EQ(list.add("Alpha"), 1);
    EXPECT_EQ(list.add("\xBC\xD7"), 2);  // 甲
    EXPECT_EQ(list.add("beta"), 3);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.itemText(0), "zeta");
    EXPECT_EQ(list.itemText(1), "Alpha");
    EXPECT_EQ(list.itemText(2), "\xBC\xD7");
    EXPECT_EQ(list.itemText(3), "beta");
    // Index 4 is one past the last of four entries. It reads as empty text, so an empty result
    // alone does not prove that the entry exists.
    EXPECT_EQ(list.itemText(4), "");
}

TEST_F(UiListBox, ItemDataIsNoneUntilSetAndStaysWithItsEntry) {
    ListBox list = deviceList();
    list.add("a");
    list.add("b");
    EXPECT_EQ(list.itemData(0), nullptr);
    EXPECT_EQ(list.itemData(1), nullptr);

    auto record = std::make_shared<std::string>("record of b");
    EXPECT_TRUE(list.setItemData(1, record));
    EXPECT_EQ(list.itemData(0), nullptr);
    EXPECT_EQ(list.itemDataAs<std::string>(1), record);
    // With two entries the valid indexes are 0 and 1. A refused call must not keep the pointer
    // either, or use_count below could stay above 1 after the reset.
    EXPECT_FALSE(list.setItemData(2, record));
    EXPECT_FALSE(list.setItemData(-1, record));
    EXPECT_EQ(list.itemData(-1), nullptr);
    EXPECT_EQ(list.itemData(5), nullptr);

    list.reset();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.itemData(1), nullptr);
    EXPECT_EQ(record.use_count(), 1);  // the list let go of it; its other holders keep it
}

struct PrefixCase {
    std::vector<std::string> entries;
    std::string prefix;
    int found;
};

TEST_F(UiListBox, FindsTheFirstEntryBeginningWithTheTextLetterCaseIgnored) {
    const PrefixCase cases[] = {
        {{"192.168.1.10:8080"}, "192.168.1.10:80", 0},
        {{"192.168.1.10:80"}, "192.168.1.10:8080", -1},
        {{"192.168.1.2:80", "192.168.1.20:80", "192.168.1.2:8080"}, "192.168.1.2:80", 0},
        {{"other", "192.168.1.20:80", "192.168.1.2:80"}, "192.168.1.2", 1},
        {{"Living Room TV"}, "living ROOM", 0},
        {{"abc"}, "abcd", -1},
        {{"x", "\xBC\xD7\xD2\xD2 tv"}, "\xBC\xD7\xD2\xD2", 1},  // 甲乙 tv
        {{"x", "y"}, "", 0},
        {{}, "a", -1},
    };
    ListBox list = deviceList();
    for (const PrefixCase& c : cases) {
        // The cases share one box, so without this the entries of the case before would shift the
        // indexes and could match first.
        list.reset();
        for (const std::string& e : c.entries) list.add(e);
        EXPECT_EQ(list.findPrefix(c.prefix), c.found) << "prefix \"" << c.prefix << "\"";
    }
}

TEST_F(UiListBox, FindExactTakesOnlyTheWholeText) {
    ListBox list = deviceList();
    for (const char* e : {"10.0.0.1:40000", "10.0.0.1:4000", "Living Room TV", "\xBC\xD7\xD2\xD2 tv"})
        list.add(e);
    EXPECT_EQ(list.findExact("10.0.0.1:4000"), 1);
    EXPECT_EQ(list.findExact("10.0.0.1:40000"), 0);
    EXPECT_EQ(list.findExact("10.0.0.1:400"), -1);
    EXPECT_EQ(list.findExact("10.0.0.1:400000"), -1);
    EXPECT_EQ(list.findExact("living room tv"), -1);
    EXPECT_EQ(list.findExact("\xBC\xD7\xD2\xD2 tv"), 3);  // 甲乙 tv
    EXPECT_EQ(list.findExact(""), -1);
}

TEST_F(UiListBox, AddUnlessListedFindsAndAddsInOneStep) {
    ListBox list = deviceList();
    auto record = std::make_shared<int>(1);
    EXPECT_EQ(list.addUnlessListed("192.168.1.10:8080", record), std::optional<int>(0));
    // nullopt means that the text was already listed and nothing was added. Otherwise the optional
    // holds the new index, so a result of 0 is still a success.
    EXPECT_EQ(list.addUnlessListed("192.168.1.10:8080"), std::nullopt);
    // Only the whole text counts: a prefix of a listed entry is another device.
    EXPECT_EQ(list.addUnlessListed("192.168.1.10:80"), std::optional<int>(1));
    EXPECT_EQ(list.addUnlessListed("192.168.1.10:8081"), std::optional<int>(2));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemData(0), record);
    EXPECT_EQ(list.itemData(1), nullptr);
}

TEST_F(UiListBox, TheUsersSelectionIsReportedTheLayersIsNot) {
    ListBox list = deviceList();
    int notices = 0;
    list.onSelectionChange([&] { ++notices; });
    list.add("first");
    list.add("second");
    EXPECT_EQ(list.currentSelection(), -1);

    list.setCurrentSelection(1);
    EXPECT_EQ(list.currentSelection(), 1);
    EXPECT_EQ(notices, 0);

    auto* widget = dynamic_cast<QListWidget*>(list.widget());
    ASSERT_NE(widget, nullptr);
    // visualItemRect gives viewport coordinates, and the view takes mouse input on its viewport,
    // so the click goes there and not to the list widget itself.
    const QRect first = widget->visualItemRect(widget->item(0));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(list.currentSelection(), 0);
    EXPECT_EQ(notices, 1);

    list.setCurrentSelection(-1);
    EXPECT_EQ(list.currentSelection(), -1);
    // Selects again so that the reset has a selection to drop.
    list.setCurrentSelection(0);
    list.reset();
    EXPECT_EQ(list.currentSelection(), -1);
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace mivuno::ui::test

namespace mivuno::ui::test {
namespace {

TEST_F(UiListBox, AnEntryShowsItsLabelWhileTheFindsAndItsTextStayItsOwn) {
    ListBox list = deviceList();
    list.add("192.168.1.20:49152");
    list.add("192.168.1.21:1400");
    EXPECT_TRUE(list.setItemLabel(0, u"客厅电视 · 192.168.1.20"));
    EXPECT_FALSE(list.setItemLabel(2, u"none"));
    auto* widget = qobject_cast<QListWidget*>(list.widget());
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->item(0)->text(), QStringLiteral("客厅电视 · 192.168.1.20"));
    EXPECT_EQ(list.itemLabel(0), u"客厅电视 · 192.168.1.20");
    EXPECT_EQ(list.itemText(0), "192.168.1.20:49152");
    EXPECT_EQ(list.findExact("192.168.1.20:49152"), 0);
    EXPECT_EQ(list.findPrefix("192.168.1.2"), 0);
    // The label is turned into the byte encoding that entry texts use, so the miss shows that
    // labels are not searched, not merely that the encodings differ.
    EXPECT_EQ(list.findExact(platform::utf8ToAnsi("客厅电视 · 192.168.1.20")), -1);
    // Still refused: the duplicate check compares the entry's own text, so relabelling a device
    // does not let it be listed twice.
    EXPECT_FALSE(list.addUnlessListed("192.168.1.20:49152"));
    // An empty label shows the text again.
    EXPECT_TRUE(list.setItemLabel(0, u""));
    EXPECT_EQ(widget->item(0)->text(), QStringLiteral("192.168.1.20:49152"));
    EXPECT_EQ(list.itemLabel(1), u"192.168.1.21:1400");
}

}  // namespace
}  // namespace mivuno::ui::test
