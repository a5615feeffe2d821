// The window larger than its smallest size, the address list's search and group filter, the device list's
// names and the device and place remembered between runs, on the real window offscreen.
#include "window_fixture.h"

#include "addrlist/address_list_load.h"
#include "addrlist/vector_row_list.h"
#include "app/commands.h"
#include "app/window_memory.h"
#include "platform/files.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/search_box.h"
#include "ui/translation.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

namespace mivuno::app::test {
namespace {

// Every control of the layout table, with where it stands at the smallest size in window coordinates.
struct Placed {
    int id;
    bool inTabs;
    QRect base;
};

std::vector<Placed> everyControl() {
    std::vector<Placed> out;
    const ui::Rect tabs = kControlTable[6].where;  // sourceTabs
    auto add = [&](const ControlRow& row) {
        QRect r(row.where.x, row.where.y, row.where.width, row.where.height);
        out.push_back({row.id, row.inTabs, row.inTabs ? r.translated(tabs.x, tabs.y) : r});
    };
    for (const ControlRow& row : kControlTable) add(row);
    for (const ControlRow& row : kCheckControlTable) add(row);
    for (const ControlRow& row : kDeviceControlTable) add(row);
    for (const ControlRow& row : kSearchControlTable) add(row);
    for (const StripControlRow& row : kStripTable)
        out.push_back({row.id, false, QRect(row.where.x, row.where.y, row.where.width, row.where.height)});
    return out;
}

class WindowViews : public WindowTest {
  protected:
    QRect onWindow(int id) {
        QWidget* w = widget(id);
        return w ? QRect(w->mapTo(main().window().widget(), QPoint(0, 0)), w->size()) : QRect();
    }
    void resizeTo(int width, int height) {
        main().window().widget()->resize(width, height);
        QCoreApplication::processEvents();
    }
    QTreeView* view() const { return qobject_cast<QTreeView*>(widget(ids::addressList)); }
    ui::ListView list() {
        return main().window().find<ui::TabControl>(ids::sourceTabs).find<ui::ListView>(ids::addressList);
    }
    void search(const char* utf8) {
        auto* box = qobject_cast<QLineEdit*>(widget(ids::channelSearch));
        ASSERT_TRUE(box);
        box->setText(QString::fromUtf8(utf8));
    }
    // The names of the rows drawn, top to bottom.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            names.push_back(view()->model()->index(r, kNameColumn).data().toString().toStdString());
        return names;
    }
    // The window made again as the next start makes it, over the list file list and the test's own
    // configuration folder.
    void startAgain(const std::filesystem::path& list) {
        window_.reset();
        MainWindowOptions options;
        options.devicePorts = cast_->maker();
        options.listFilePath = list.string();
        options.configFolder = (dir_ / "config").string();
        window_ = MainWindow::create(options);
        ASSERT_TRUE(window_);
        window_->show();
    }
    void loadGrouped() {
        startAgain(writeFile("grouped.txt",
                             "央视,#genre#\r\nCCTV1,http://a.example/1.m3u8\r\n"
                             "卫视,#genre#\r\n湖南卫视,http://c.example/hn.m3u8\r\n"
                             "湖北卫视,http://c.example/hb.m3u8\r\n"
                             "地方,#genre#\r\n北京新闻,http://d.example/bj.m3u8\r\n"));
        selectTab(1);
    }
};

TEST_F(WindowViews, ALargerWindowGrowsTheListsAndKeepsEveryControlsSizeAndOrder) {
    const std::vector<Placed> all = everyControl();
    selectTab(1);
    for (const QSize size : {QSize(471, 421), QSize(900, 700), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        resizeTo(size.width(), size.height());
        ASSERT_EQ(main().window().widget()->size(), size);
        for (const Placed& p : all) {
            SCOPED_TRACE(p.id);
            const QRect now = onWindow(p.id);
            EXPECT_GE(now.width(), p.base.width());
            EXPECT_GE(now.height(), p.base.height());
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(now));
        }
        // Whatever lay left of another control on its row, or above it in its column, still does.
        for (const Placed& a : all) {
            for (const Placed& b : all) {
                const bool row = a.base.top() <= b.base.bottom() && b.base.top() <= a.base.bottom();
                const bool column = a.base.left() <= b.base.right() && b.base.left() <= a.base.right();
                if (row && a.base.right() < b.base.left()) {
                    EXPECT_LT(onWindow(a.id).right(), onWindow(b.id).left()) << a.id << " left of " << b.id;
                }
                if (column && a.base.bottom() < b.base.top()) {
                    EXPECT_LT(onWindow(a.id).bottom(), onWindow(b.id).top()) << a.id << " above " << b.id;
                }
            }
        }
    }
    // The lists take what the window grew by.
    EXPECT_EQ(onWindow(ids::addressList).width(), 280 + 1600 - 470);
    EXPECT_GT(onWindow(ids::addressList).height(), 140 + (1000 - 420) / 2);
    EXPECT_EQ(onWindow(ids::deviceList).width(), 180 + 1600 - 470);
    // The address column takes the width the list grew by, less what it lacked at the smallest size.
    EXPECT_GT(view()->header()->sectionSize(kAddressColumn), 1600 - 470);
    EXPECT_GT(onWindow(ids::deviceList).height(), 80);
    // Back at the smallest size every control is where the table puts it.
    resizeTo(kWindowWidth, kWindowHeight);
    for (const Placed& p : all) EXPECT_EQ(onWindow(p.id), p.base) << p.id;
}

TEST_F(WindowViews, ItsPlaceAndSizeAreKeptForTheNextStartAndABadFileGivesTheDefault) {
    resizeTo(800, 600);
    const ui::WindowPlace left = main().window().place();
    window_.reset();
    ASSERT_EQ(readWindowPlace((dir_ / "config").string()), left);

    startAgain(listFile_);
    EXPECT_EQ(main().window().widget()->size(), QSize(800, 600));

    for (const char* bad : {"", "800 600\n", "a b c d e\n", "10 10 800 600 2\n", "10 10 -5 600 0\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseWindowPlace(bad));
    }
    EXPECT_EQ(parseWindowPlace("10 -20 800 600 1\n"), (ui::WindowPlace{10, -20, 800, 600, true}));
    // The window's end writes its place: the bad file is written after it.
    window_.reset();
    ASSERT_TRUE(platform::writeWholeFile((dir_ / "config" / "window-place").string(), "nonsense"));
    startAgain(listFile_);
    EXPECT_EQ(main().window().widget()->size(), QSize(kWindowWidth, kWindowHeight));
}

struct SearchCase {
    const char* query;  // UTF-8
    int group;          // the group filter's entry
    std::vector<std::string> shown;
};

TEST_F(WindowViews, TheSearchFiltersByNameGroupAndInitialsAndClearingItShowsAll) {
    ASSERT_NO_FATAL_FAILURE(loadGrouped());
    auto groups = main().window().find<ui::ComboBox>(ids::groupFilter);
    ASSERT_EQ(groups.entries(),
              (std::vector<std::string>{ansi("全部"), ansi("央视"), ansi("卫视"), ansi("地方")}));
    const std::vector<std::string> all{"CCTV1", "湖南卫视", "湖北卫视", "北京新闻"};
    const SearchCase cases[] = {
        {"", 0, all},
        {"hnws", 0, {"湖南卫视"}},
        {"HNWS", 0, {"湖南卫视"}},
        {"卫视", 0, {"湖南卫视", "湖北卫视"}},
        {"cctv", 0, {"CCTV1"}},
        {"央视", 0, {"CCTV1"}},
        {"df", 0, {"北京新闻"}},  // the initials of the group 地方
        {"北", 0, {"湖北卫视", "北京新闻"}},
        {"北", 2, {"湖北卫视"}},
        {"", 3, {"北京新闻"}},
        {"nothing", 0, {}},
        {"", 0, all},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.query);
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(groups.choose(c.group));
        search(c.query);
        EXPECT_EQ(shownNames(), c.shown);
    }
    // The numbers are the places in the whole list.
    search("hb");
    ASSERT_EQ(view()->model()->rowCount(), 1);
    EXPECT_EQ(view()->model()->index(0, 4).data().toInt(), 3);
}

TEST_F(WindowViews, TheFilterLeavesTheRowsTheListSaverWritesWhole) {
    ASSERT_NO_FATAL_FAILURE(loadGrouped());
    search("hnws");
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"湖南卫视"}));
    // The row port, which the saver, the de-duplication and the check read, sees every row.
    ASSERT_EQ(main().rows()->count(), 4);
    EXPECT_EQ(list().text(3, kNameColumn, 100), ansi("北京新闻"));
    // An import while the filter stands: its row is filtered as the others, and the list saved is every row,
    // the hidden ones too.
    answerOpenDialogs(
        std::vector<std::string>{writeFile("more.txt", "湖南经视,http://e.example/1.m3u8\r\n").string()});
    click(ids::importButton);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    EXPECT_EQ(main().rows()->count(), 5);
    // A list with groups is kept as M3U8.
    const std::filesystem::path savedFile = dir_ / "data" / "mivuno" / "tevaro.m3u8";
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !main().savingList(); }, 10000));
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !main().savingList(); }, 10000));
    struct Quiet : platform::MessageSink {
        void showMessage(const std::string&, const std::optional<std::string>&) override {}
    } quiet;
    addrlist::VectorRowList saved;
    ASSERT_EQ(addrlist::loadAddressList(saved, quiet, savedFile.string()), 0);
    std::vector<std::string> names;
    for (const addrlist::Channel& r : saved.rows()) names.emplace_back(r.name());
    EXPECT_EQ(names, (std::vector<std::string>{ansi("湖南经视"), ansi("CCTV1"), ansi("湖南卫视"),
                                               ansi("湖北卫视"), ansi("北京新闻")}));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"湖南卫视"}));
    // The rows below the new one are numbered again.
    EXPECT_EQ(view()->model()->index(0, 4).data().toInt(), 3);
    search("");
    EXPECT_EQ(view()->model()->rowCount(), 5);
    EXPECT_EQ(view()->model()->index(4, 4).data().toInt(), 5);
}

TEST_F(WindowViews, ZappingWhileTheListIsSearchedGoesFromShownRowToShownRow) {
    ASSERT_NO_FATAL_FAILURE(loadGrouped());
    addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"TV", nullptr});
    selectEntry(0);
    selectTab(1);
    search("h");  // the initials of 湖南卫视 and 湖北卫视: rows 1 and 2
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"湖南卫视", "湖北卫视"}));
    auto pushed = [&](std::size_t calls) {
        return ui::test::turnEventsUntil(
            [&] { return cast_->calls.size() == calls && !window_->pushRunning(); }, 15000);
    };
    const QPoint first = view()->visualRect(view()->model()->index(0, 0)).center();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    ASSERT_TRUE(pushed(1));
    EXPECT_EQ(cast_->calls.back().address, "http://c.example/hn.m3u8");
    QTest::keyClick(view(), Qt::Key_PageDown);
    ASSERT_TRUE(pushed(2));
    EXPECT_EQ(cast_->calls.back().address, "http://c.example/hb.m3u8");
    // Past the last row shown: nothing, though the list goes on.
    QTest::keyClick(view(), Qt::Key_PageDown);
    EXPECT_FALSE(window_->pushRunning());
    EXPECT_EQ(cast_->calls.size(), 2u);
    EXPECT_EQ(list().firstSelected(), 2);
    QTest::keyClick(view(), Qt::Key_PageUp);
    ASSERT_TRUE(pushed(3));
    EXPECT_EQ(cast_->calls.back().address, "http://c.example/hn.m3u8");
}

TEST_F(WindowViews, TheDeviceListShowsEachDevicesNameBesideItsAddress) {
    auto named =
        addDevice({discovery::kUpnpRenderer, "192.168.1.20", "192.168.1.20:49152", u"客厅电视", nullptr});
    auto later = addDevice({discovery::kUpnpRenderer, "", "192.168.1.21:1400", u"", nullptr});
    auto* entries = qobject_cast<QListWidget*>(widget(ids::deviceList));
    ASSERT_TRUE(entries);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return entries->item(0)->text() != "192.168.1.20:49152"; }));
    EXPECT_EQ(entries->item(0)->text(), QStringLiteral("客厅电视 · 192.168.1.20"));
    EXPECT_EQ(entries->item(1)->text(), QStringLiteral("192.168.1.21:1400"));
    // The description names the second one later.
    later->update([](discovery::CastDeviceFields& f) {
        discovery::copyField(f.friendlyName, std::u16string(u"Bedroom"));
        discovery::copyField(f.ip, std::string("192.168.1.21"));
    });
    EXPECT_TRUE(ui::test::turnEventsUntil(
        [&] { return entries->item(1)->text() == QStringLiteral("Bedroom · 192.168.1.21"); }));
    // The port's finds still see the addresses.
    EXPECT_EQ(main().devices()->findExact("192.168.1.21:1400"), 1);
    EXPECT_EQ(main().devices()->findPrefix("192.168.1.20"), 0);
    (void)named;
}

TEST_F(WindowViews, TheLastDeviceChosenIsChosenAgainWhenItIsFound) {
    addDevice({discovery::kUpnpRenderer, "192.168.1.20", "192.168.1.20:49152", u"客厅电视", nullptr});
    addDevice({discovery::kUpnpRenderer, "192.168.1.21", "192.168.1.21:1400", u"Bedroom", nullptr});
    selectEntry(1);
    ASSERT_EQ(readRememberedDevice((dir_ / "config").string()), (RememberedDevice{"192.168.1.21:1400", ""}));

    // The next start: a search lists it again, after another device.
    startAgain(listFile_);
    addDevice({discovery::kUpnpRenderer, "192.168.1.22", "192.168.1.22:1400", u"Other", nullptr});
    addDevice({discovery::kUpnpRenderer, "192.168.1.21", "192.168.1.21:1400", u"Bedroom", nullptr});
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return main().devices()->selection() == 1; }));
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "Bedroom");

    // A Cast receiver is known by its id when its address changed.
    RememberedDevice receiver{"10.0.0.9:8009", "abc123"};
    discovery::CastDeviceFields moved;
    discovery::copyField(moved.hostPort, std::string("10.0.0.44:8009"));
    discovery::copyField(moved.receiverId, std::string("abc123"));
    EXPECT_TRUE(isRememberedDevice(receiver, moved));
    discovery::copyField(moved.receiverId, std::string("other"));
    EXPECT_FALSE(isRememberedDevice(receiver, moved));
}

TEST(WindowLanguage, ChineseForAChineseLocaleAndEnglishForEveryOther) {
    const std::pair<const char*, ui::Language> cases[] = {
        {"zh_CN", ui::Language::chinese}, {"zh_TW", ui::Language::chinese}, {"zh", ui::Language::chinese},
        {"en_US", ui::Language::english}, {"de_DE", ui::Language::english}, {"C", ui::Language::english},
        {"", ui::Language::english},
    };
    for (const auto& [name, language] : cases) EXPECT_EQ(ui::languageOf(name), language) << name;
    // The tests' and the user's choice stands before the system's.
    setenv("MIVUNO_LANGUAGE", "en_GB", 1);
    EXPECT_EQ(ui::windowLocaleName(), "en_GB");
    unsetenv("MIVUNO_LANGUAGE");
}

TEST_F(WindowViews, AnEnglishWindowShowsItsTextsInEnglish) {
    ASSERT_TRUE(ui::useLanguage(ui::Language::english));
    startAgain(listFile_);
    const bool english = control(ids::searchButton).text(100) == "Search";
    const QString tab = widget(ids::sourceTabs)->findChild<QTabBar*>()->tabText(1);
    const QString column = view()->model()->headerData(kNameColumn, Qt::Horizontal).toString();
    const QString hint = qobject_cast<QLineEdit*>(widget(ids::channelSearch))->placeholderText();
    const std::string label = control(ids::deviceNameLabel).text(100);
    // Back to the texts as written before any expectation can end the test.
    ASSERT_TRUE(ui::useLanguage(ui::Language::chinese));
    EXPECT_TRUE(english);
    EXPECT_EQ(tab, QStringLiteral("List"));
    EXPECT_EQ(column, QStringLiteral("Channel"));
    EXPECT_EQ(hint, QStringLiteral("Search channel, group or initials"));
    EXPECT_EQ(label, "Cast devices");
    // A window made afterwards is Chinese again.
    startAgain(listFile_);
    EXPECT_EQ(control(ids::searchButton).text(100), ansi("搜索"));
}

}  // namespace
}  // namespace mivuno::app::test
