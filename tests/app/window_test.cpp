// The main window at start, tab switching, Paste, Clear, Clear list and the command table's default
// processing, on the real window offscreen.
#include "window_fixture.h"

#include "platform/files.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/list_view.h"
#include "ui/static_controls.h"
#include "ui/tab_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeView>

namespace mivuno::app::test {
namespace {

// Font::none stands for a control whose font the start test does not compare, such as the device
// icon 200. The other two select a member of ui::WindowFonts.
enum class Font { none, small, large };
// Tab::both marks a control that stays visible whichever tab is in front; the other two values tie
// it to tab index 0 or 1.
enum class Tab { both, first, second };

// The tables fill this type by position, so the order of the members is part of their meaning: a
// swap here would shift every row.
struct Expected {
    int id;
    // True for a child of the tab control, false for a child of the window itself. It also decides
    // what the position below is measured from.
    bool inTabs;
    const char* text;  // UTF-8; nullptr: not compared
    // Relative to the parent, as QWidget::geometry() reports it, so rectangles with different
    // parents cannot be compared until one is moved.
    QRect where;
    Font font;
    Tab tab;
};

// The window as the user sees it: identifiers, parents, texts, positions, fonts and which tab shows it.
const Expected kControls[] = {
    {1, false, "投屏设备列表", {20, 20, 180, 20}, Font::small, Tab::both},
    {2, false, "192.168.1.5", {330, 295, 100, 20}, Font::large, Tab::both},
    {200, false, nullptr, {220, 40, 48, 48}, Font::none, Tab::both},
    {104, false, "搜索", {350, 40, 60, 30}, Font::small, Tab::both},
    {109, false, "推送", {350, 90, 60, 30}, Font::small, Tab::both},
    {105, false, nullptr, {20, 40, 180, 80}, Font::small, Tab::both},
    {108, false, nullptr, {10, 140, 440, 180}, Font::small, Tab::both},
    {103,
     true,
     "http://iptv.example.net:8080/live/cctv1/index.m3u8",
     {10, 30, 280, 80},
     Font::large,
     Tab::first},
    {107, true, nullptr, {10, 30, 280, 140}, Font::large, Tab::second},
    {106, false, "粘贴", {350, 200, 60, 30}, Font::small, Tab::first},
    {114, false, "导入", {310, 200, 60, 30}, Font::small, Tab::second},
    {112, false, "除重", {380, 200, 60, 30}, Font::small, Tab::second},
    {113, false, "导出", {310, 250, 60, 30}, Font::small, Tab::second},
    {110, false, "清空", {350, 250, 60, 30}, Font::small, Tab::first},
    {111, false, "清空", {380, 250, 60, 30}, Font::small, Tab::second},
    {115, false, "本地", {130, 270, 60, 30}, Font::small, Tab::first},
};

// The channel check's controls, in the free places of tab 1's area; the progress bar shows only while a
// check runs.
const Expected kCheckControls[] = {
    {140, false, "检测", {310, 167, 60, 28}, Font::small, Tab::second},
    {141, false, "删除失效", {380, 167, 60, 28}, Font::small, Tab::second},
};
// Kept out of kCheckControls because expectVisibility would then want it visible on tab 1, whereas
// an idle progress bar is hidden on both tabs.
constexpr int kCheckProgressId = 142;
const QRect kCheckProgressWhere{310, 283, 130, 9};

// Two truth values are compared: whether the control belongs to the first tab and whether the
// first tab is in front. Tab::second with front 1 gives false == false, so shown; Tab::second with
// front 0 gives false == true, so hidden. A front other than 0 counts as the second tab.
bool shownOn(Tab tab, int front) {
    return tab == Tab::both || (tab == Tab::first) == (front == 0);
}

// The lookup comes in as a callable because this free function cannot reach the fixture's own
// control() helper; the tests pass a lambda around it.
void expectVisibility(int front, const std::function<ui::Control(int)>& control) {
    for (const Expected& e : kControls)
        EXPECT_EQ(control(e.id).isVisible(), shownOn(e.tab, front))
            << "control " << e.id << " on tab " << front;
    for (const Expected& e : kCheckControls)
        EXPECT_EQ(control(e.id).isVisible(), shownOn(e.tab, front))
            << "control " << e.id << " on tab " << front;
    EXPECT_FALSE(control(kCheckProgressId).isVisible()) << "no check runs";
}

using MainWindowStart = WindowTest;

TEST_F(MainWindowStart, HasTheSixteenControlsOnTabZero) {
    QWidget* top = main().window().widget();
    EXPECT_EQ(top->windowTitle(), QStringLiteral("Mivuno 1.3"));
    // 470 x 360 for the sixteen controls, and 60 below them for the transport strip: the smallest size and
    // the size of a first start; the user may size it larger and maximise it.
    EXPECT_EQ(top->size(), QSize(470, 420));
    EXPECT_EQ(top->minimumSize(), QSize(470, 420));
    EXPECT_EQ(top->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(top->windowIcon().isNull());

    const ui::WindowFonts fonts = ui::makeWindowFonts();
    QWidget* tabs = widget(ids::sourceTabs);
    std::vector<Expected> all(std::begin(kControls), std::end(kControls));
    all.insert(all.end(), std::begin(kCheckControls), std::end(kCheckControls));
    for (const Expected& e : all) {
        SCOPED_TRACE(e.id);
        QWidget* w = widget(e.id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->parentWidget(), e.inTabs ? tabs : top);
        EXPECT_EQ(w->geometry(), e.where);
        if (e.text) {
            EXPECT_EQ(control(e.id).text(1000), ansi(e.text));
        }
        if (e.font != Font::none) {
            EXPECT_EQ(w->font(), e.font == Font::small ? fonts.small : fonts.large);
        }
        EXPECT_TRUE(w->isEnabled());
    }
    expectVisibility(0, [&](int id) { return control(id); });
    ASSERT_TRUE(widget(kCheckProgressId));
    EXPECT_EQ(widget(kCheckProgressId)->geometry(), kCheckProgressWhere);

    // No two controls that show together overlap (the tab control is the ground the others stand on).
    all.push_back({kCheckProgressId, false, nullptr, kCheckProgressWhere, Font::none, Tab::second});
    auto onWindow = [&](const Expected& e) { return e.where.translated(e.inTabs ? tabs->pos() : QPoint()); };
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const Expected& a = all[i];
            const Expected& b = all[j];
            if (a.id == ids::sourceTabs || b.id == ids::sourceTabs) continue;
            const bool together = a.tab == Tab::both || b.tab == Tab::both || a.tab == b.tab;
            EXPECT_FALSE(together && onWindow(a).intersects(onWindow(b))) << a.id << " and " << b.id;
        }
    }

    auto tabControl = main().window().find<ui::TabControl>(ids::sourceTabs);
    EXPECT_EQ(tabControl.count(), 2);
    EXPECT_EQ(tabControl.currentIndex(), 0);
    auto* bar = tabs->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tabText(0), QStringLiteral("输入地址"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("地址列表"));

    auto* view = qobject_cast<QTreeView*>(widget(ids::addressList));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->model()->columnCount(), 5);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("频道"));
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("地址"));
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("分组"));
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("状态"));
    // The channel numbers: the model's last column, drawn first.
    EXPECT_EQ(view->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("序号"));
    EXPECT_EQ(view->header()->visualIndex(4), 0);
    EXPECT_EQ(view->model()->index(0, 4).data().toInt(), 1);
    EXPECT_EQ(view->model()->index(3, 4).data().toInt(), 4);
    EXPECT_EQ(view->header()->sectionSize(4), 40);
    EXPECT_EQ(view->header()->sectionSize(0), 80);
    // The address takes what the others leave of the view's width, at least its own.
    EXPECT_EQ(view->header()->sectionSize(1), 100);
    EXPECT_EQ(view->header()->sectionSize(2), 50);
    EXPECT_EQ(view->header()->sectionSize(3), 50);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);

    // The list file's rows, in its order.
    auto list = tabControl.find<ui::ListView>(ids::addressList);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.text(0, 0, 100), "One");
    EXPECT_EQ(list.text(3, 1, 100), "http://d.example/4.m3u8");

    EXPECT_EQ(main().currentServerAddress(), "192.168.1.5");
    EXPECT_FALSE(server::mediaServerStarted(main().mediaServer()));
    auto shown = main().window().find<ui::StaticIcon>(ids::deviceIcon).icon();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image(), ui::loadIcon(kAppIcon)->image());
}

TEST_F(MainWindowStart, WithoutListFileShowsTheBuiltInChannels) {
    // The fixture's window goes before its successor is created. Once window_ is set again, main()
    // and control() work on the new window, which these options describe in full.
    window_.reset();
    MainWindowOptions options;
    options.devicePorts = cast_->maker();
    // This test writes no file of that name, so the window has no list to read and falls back to
    // its built-in rows.
    options.listFilePath = (dir_ / "none.txt").string();
    // A source of addresses that yields none; the label and currentServerAddress() must both cope
    // with the empty list.
    options.localAddresses = [] { return server::LocalAddressList{}; };
    window_ = MainWindow::create(options);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->rows()->count(), 8);
    // No local address: the label stays empty.
    EXPECT_EQ(main().currentServerAddress(), "");
    EXPECT_EQ(control(ids::addressLabel).text(100), "");
}

// A list of groups, labels and headers: the view shows each channel's name, first address and group, and the
// row list gives the channel back whole.
TEST_F(MainWindowStart, TheAddressListShowsTheGroupOfEachChannel) {
    window_.reset();
    MainWindowOptions options;
    options.devicePorts = cast_->maker();
    // Each #genre# line names the group of the channels after it. CCTV1 has two addresses parted
    // by "#", the first with a label after "$"; the second channel has one address with a request
    // header after "|".
    options.listFilePath =
        writeFile("grouped.txt",
                  "央视,#genre#\r\nCCTV1,http://a.example/1.m3u8$高清#http://b.example/1.m3u8\r\n"
                  "卫视,#genre#\r\n湖南,http://c.example/hn.m3u8|Referer=http://r.example/\r\n")
            .string();
    window_ = MainWindow::create(options);
    ASSERT_TRUE(window_);
    auto* view = qobject_cast<QTreeView*>(widget(ids::addressList));
    ASSERT_TRUE(view);
    // Four lines make two rows, since the group lines become a column value and not rows of their
    // own.
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("CCTV1"));
    // Only the first address appears, without its "$" label; the second source and the label are
    // reached through readRow() below.
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("http://a.example/1.m3u8"));
    EXPECT_EQ(view->model()->index(0, 2).data().toString(), QStringLiteral("央视"));
    // The header after "|" is cut from the shown address in the same way.
    EXPECT_EQ(view->model()->index(1, 1).data().toString(), QStringLiteral("http://c.example/hn.m3u8"));
    EXPECT_EQ(view->model()->index(1, 2).data().toString(), QStringLiteral("卫视"));
    std::optional<addrlist::Channel> first = main().rows()->readRow(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->sourceCount(), 2u);
    EXPECT_EQ(first->sources()[0].label, ansi("高清"));
    EXPECT_EQ(headerValue(main().rows()->readRow(1)->sources()[0].headers, "Referer"), "http://r.example/");
}

using TabSwitching = WindowTest;

TEST_F(TabSwitching, SwapsExactlyTheTwoSets) {
    auto look = [&](int id) { return control(id); };
    // The window starts on tab 0, so going to 1 first makes both selections real changes.
    selectTab(1);
    expectVisibility(1, look);
    selectTab(0);
    expectVisibility(0, look);
    // Another notice of the tab control changes nothing.
    selectTab(1);
    // Sent while tab 1 is in front, so a handler that took it for a tab change and fell back to
    // the start layout would be noticed.
    main().notice(-552);
    expectVisibility(1, look);
}

using SmallCommands = WindowTest;

TEST_F(SmallCommands, PasteTakesClipboardTextOnly) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("http://pasted.example/长城.m3u8"));
    click(ids::pasteButton);
    // The non-ASCII name shows that the clipboard's Unicode text is converted to the edit's narrow
    // encoding and not cut or replaced.
    EXPECT_EQ(editText(), ansi("http://pasted.example/长城.m3u8"));

    // With no text on the clipboard, Paste must leave the edit alone; pasting an empty string
    // would wipe the address from the step before.
    clipboard->clear();
    click(ids::pasteButton);
    EXPECT_EQ(editText(), ansi("http://pasted.example/长城.m3u8"));
    EXPECT_TRUE(control(ids::addressEdit).isEnabled());
}

TEST_F(SmallCommands, PasteIntoLocalFileModeKeepsTheEditDisabledAndClearEndsIt) {
    const std::string clip = writeFile("clip.mp4", "x").string();
    // The answer is set before the click, because the click itself opens the dialog that consumes
    // it.
    answerOpenDialogs(std::vector<std::string>{clip});
    click(ids::localButton);
    // Local file mode shows itself as a disabled edit holding the chosen path. Without it the
    // checks after Paste would prove nothing, hence fatal.
    ASSERT_FALSE(control(ids::addressEdit).isEnabled());
    EXPECT_EQ(editText(), clip);

    QGuiApplication::clipboard()->setText(QStringLiteral("other.mkv"));
    click(ids::pasteButton);
    EXPECT_EQ(editText(), "other.mkv");
    // Paste replaces the text but does not leave the mode; only the Clear below enables the edit
    // again.
    EXPECT_FALSE(control(ids::addressEdit).isEnabled());

    click(ids::clearButton);
    EXPECT_EQ(editText(), "");
    EXPECT_TRUE(control(ids::addressEdit).isEnabled());
}

TEST_F(SmallCommands, ClearListEmptiesTheViewAndLeavesTheFile) {
    // File content and revision are both taken before the click, to tell a change of the rows in
    // memory from a change on disk.
    const auto before = platform::readWholeFile(listFile_.string());
    const std::uint64_t revision = main().rows()->revision();
    selectTab(1);
    click(ids::clearListButton);
    EXPECT_EQ(main().rows()->count(), 0);
    // A de-duplication that read the list before must see the change.
    EXPECT_NE(main().rows()->revision(), revision);
    EXPECT_EQ(platform::readWholeFile(listFile_.string()), before);
}

using CommandTable = WindowTest;

// The table acts on its own identifiers and leaves every other one to default processing. The commands tried
// here are those whose effect shows at once without the network (Search would send multicast) or a dialog.
TEST_F(CommandTable, ActsOnItsOwnIdentifiersAndPassesOnTheRest) {
    // Text is put in first so that the effect of Clear can be seen.
    control(ids::addressEdit).setText("http://typed.example/a.m3u8");
    EXPECT_EQ(main().command(110), MainWindow::CommandResult::handled);  // Clear
    EXPECT_EQ(editText(), "");
    QGuiApplication::clipboard()->setText(QStringLiteral("http://pasted.example/b.m3u8"));
    EXPECT_EQ(main().command(106), MainWindow::CommandResult::handled);  // Paste
    EXPECT_EQ(editText(), "http://pasted.example/b.m3u8");
    // Confirms there are rows to remove, so that the zero after Clear list is the command's doing.
    ASSERT_EQ(main().rows()->count(), 4);
    EXPECT_EQ(main().command(111), MainWindow::CommandResult::handled);  // Clear list
    EXPECT_EQ(main().rows()->count(), 0);
    // Push with no device: the table's handler names the empty list.
    EXPECT_EQ(main().command(109), MainWindow::CommandResult::handled);
    // The edit still holds the pasted address here, so the device is what Push lacks. Fatal
    // because the first box is read next.
    ASSERT_EQ(boxes_.size(), 1u);
    // "投屏设备列表为空" in code page 936.
    EXPECT_EQ(boxes_[0].text, "\xCD\xB6\xC6\xC1\xC9\xE8\xB1\xB8\xC1\xD0\xB1\xED\xCE\xAA\xBF\xD5");

    // Forgets the box from Push, so that the final check sees only what the passed-on identifiers
    // cause.
    boxes_.clear();
    // A mix of controls that exist but have no command, such as the address edit 103, and numbers
    // that no row of the tables uses, with zero and a negative among them.
    for (int id : {107, 108, 103, 1, 2, 200, 100, 116, 0, -1})
        EXPECT_EQ(main().command(id), MainWindow::CommandResult::passedOn) << id;
    EXPECT_TRUE(cast_->calls.empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(CommandTable, DeviceListActsOnlyOnASelectionChange) {
    addDevice({discovery::kFlingReceiver, "10.0.0.40", "10.0.0.40:8009", u"Den", nullptr});
    // Selecting from code does not update the name label by itself; the checks below still find
    // the text from the start.
    main().window().find<ui::ListBox>(ids::deviceList).setCurrentSelection(0);
    // A double click or a focus change of the list: taken, and nothing happens. The label keeps its text at
    // start, "投屏设备列表" in code page 936.
    for (int notification : {2, 4, 5, 0})
        EXPECT_EQ(main().command(ids::deviceList, notification), MainWindow::CommandResult::handled);
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "\xCD\xB6\xC6\xC1\xC9\xE8\xB1\xB8\xC1\xD0\xB1\xED");

    // The selection is the same as in the loop above, so the notification code alone makes the
    // difference and brings the device's name into the label.
    EXPECT_EQ(main().command(ids::deviceList, MainWindow::kSelectionChanged),
              MainWindow::CommandResult::handled);
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "Den");
}

}  // namespace
}  // namespace mivuno::app::test
