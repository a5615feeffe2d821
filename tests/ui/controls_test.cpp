// Controls found by their identifiers, and the edit, static, tab, button and window basics; clipboard, drops
// and fonts.
#include "test_window.h"
#include "ui/clipboard.h"
#include "ui/combo_box.h"
#include "ui/fonts.h"
#include "ui/search_box.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QUrl>

namespace mivuno::ui::test {
namespace {

using UiControls = TestWindow;

TEST_F(UiControls, ControlsAreFoundByIdentifierInTheirOwnParent) {
    EXPECT_TRUE(window.find<ListBox>(105).exists());
    EXPECT_TRUE(window.find<Control>(104).exists());
    EXPECT_TRUE(tabs().find<Edit>(103).exists());
    EXPECT_TRUE(tabs().find<ListView>(107).exists());
    EXPECT_FALSE(window.find<Edit>(103).exists());  // a child of the tab control, not of the window
    EXPECT_FALSE(window.find<Control>(999).exists());

    // A handle of the wrong kind is empty and does nothing.
    ListBox wrong = window.find<ListBox>(104);
    EXPECT_FALSE(wrong.exists());
    EXPECT_EQ(wrong.add("x"), -1);
    EXPECT_EQ(wrong.count(), 0);
    EXPECT_EQ(wrong.id(), -1);
    // The id itself is good: asked for as a Button it yields a working handle, so the empty
    // ListBox above comes from the mismatched kind alone.
    EXPECT_EQ(window.find<Button>(104).id(), 104);
}

TEST_F(UiControls, EditTextWithLineBreaksCapacityAndState) {
    Edit e = edit();
    EXPECT_EQ(e.text(2548), "http://example/a.m3u8");
    EXPECT_EQ(e.text(8), "http://");
    // One break is given as CR LF and one as a bare LF. Both read back as CR LF, so the existing
    // pair must not gain a second CR.
    e.setText("a\r\nb\nc");
    EXPECT_EQ(e.text(100), "a\r\nb\r\nc");
    e.setText("");
    EXPECT_EQ(e.text(100), "");

    e.setText("ab");
    auto* widget = e.widget();
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    // Ctrl+End puts the cursor behind "ab" first, so that the Return and the typed "cd" are
    // appended wherever setText left the cursor.
    QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, "cd");
    EXPECT_EQ(e.text(100), "ab\r\ncd");

    EXPECT_TRUE(e.isEnabled());
    e.setEnabled(false);
    EXPECT_FALSE(e.isEnabled());
    e.setText("C:\\videos\\a.mp4");  // a disabled edit still takes a text
    EXPECT_EQ(e.text(512), "C:\\videos\\a.mp4");
    EXPECT_TRUE(e.isVisible());
    EXPECT_FALSE(listView().isVisible());
    e.setVisible(false);
    listView().setVisible(true);
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(listView().isVisible());
}

TEST_F(UiControls, StaticTextInAnsiOrUtf16AndAnIcon) {
    StaticText label = window.find<StaticText>(1);
    label.setText("\xCD\xB6\xC6\xC1");  // 投屏
    EXPECT_EQ(label.text(100), "\xCD\xB6\xC6\xC1");
    // The same two characters as UTF-16 units. They read back as the four bytes set above, two for
    // each character, so text() answers in the ANSI encoding whichever setter was used.
    label.setTextUtf16(u"\u6295\u5C4F TV");
    EXPECT_EQ(label.text(100), "\xCD\xB6\xC6\xC1 TV");
    label.setTextUtf16(u"<b>x</b>");  // plain text, never markup
    EXPECT_EQ(label.text(100), "<b>x</b>");

    StaticIcon picture = window.find<StaticIcon>(200);
    EXPECT_EQ(picture.icon(), nullptr);
    auto icon = loadIcon(117);
    // Stops here on a failed load, since with a null icon the comparison after setIcon would pass
    // without showing anything.
    ASSERT_NE(icon, nullptr);
    picture.setIcon(icon);
    EXPECT_EQ(picture.icon(), icon);
    // Looks past the handle at the label's own pixmap, to prove that the icon is really drawn and
    // that a null icon later clears the picture as well as the stored pointer.
    auto* drawn = dynamic_cast<QLabel*>(picture.widget());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->pixmap().size(), QSize(kIconSize, kIconSize));
    picture.setIcon(nullptr);
    EXPECT_EQ(picture.icon(), nullptr);
    EXPECT_TRUE(drawn->pixmap().isNull());
}

TEST_F(UiControls, TabsInOrderAndTheUsersChangeIsReported) {
    TabControl t = tabs();
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.currentIndex(), 0);
    int notices = 0;
    t.onSelectionChange([&] { ++notices; });

    auto* bar = t.widget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->tabText(0), QStringLiteral("tab 0"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("tab 1"));
    // A click in the middle of the second tab takes the path of a user's change, which moves the
    // selection and raises the callback once.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(t.currentIndex(), 1);
    EXPECT_EQ(notices, 1);

    // A change made by code moves the selection back but raises no notice, so the count stays at
    // the 1 left by the click.
    t.setCurrentIndex(0);
    EXPECT_EQ(t.currentIndex(), 0);
    EXPECT_EQ(notices, 1);
}

TEST_F(UiControls, AButtonReportsClicksWhileEnabled) {
    Button search = window.find<Button>(104);
    int clicks = 0;
    search.onClicked([&] { ++clicks; });
    // A real mouse click and a click() from code each reach the callback once, which makes 2. Once
    // the button is disabled neither does, so the count is still 2 at the end.
    QTest::mouseClick(search.widget(), Qt::LeftButton);
    search.click();
    EXPECT_EQ(clicks, 2);
    search.setEnabled(false);
    search.click();
    QTest::mouseClick(search.widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(search.text(100), "search");
}

TEST_F(UiControls, WindowTitleSizeIconAndPlace) {
    EXPECT_EQ(window.text(100), "Mivuno test");
    QWidget* top = window.widget();
    ASSERT_NE(top, nullptr);
    // Made at its smallest size; it may grow and be maximised.
    EXPECT_EQ(top->size(), QSize(470, 360));
    EXPECT_EQ(top->minimumSize(), QSize(470, 360));
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit, so this holds only while
    // no maximum size is set.
    EXPECT_EQ(top->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMinimizeButtonHint);

    EXPECT_TRUE(window.setIconFromResource(116));
    EXPECT_FALSE(top->windowIcon().isNull());
    EXPECT_FALSE(window.setIconFromResource(999));

    window.centerOnScreen();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Half of the space left over on each axis, rounded down: a screen of 800 by 800 would give
    // (165, 220).
    EXPECT_EQ(top->pos(), QPoint((screen.width() - 470) / 2, (screen.height() - 360) / 2));
}

// The handles are taken before the window is destroyed, so each must notice by itself that its
// widget has gone and answer as an empty handle does: -1 for an add, "" for a text.
TEST_F(UiControls, ADestroyedWindowsHandlesDoNothing) {
    ListBox list = deviceList();
    Edit e = edit();
    window.destroy();
    EXPECT_FALSE(window.exists());
    EXPECT_FALSE(list.exists());
    EXPECT_EQ(list.add("x"), -1);
    EXPECT_EQ(e.text(100), "");
    e.setText("nothing");  // no crash
}

// Plays a drag and drop by sending both events straight to the target. sendEvent returns only
// after the event is handled, so the MIME data and the events can live on the stack.
void drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a target that refuses the enter event never gets the drop. A test that
    // expects no delivery may therefore end here.
    if (!enter.isAccepted()) return;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

TEST_F(UiControls, DroppedFilesArriveInDropOrder) {
    std::vector<std::vector<FilePath>> drops;
    window.acceptFiles([&](std::vector<FilePath> files) { drops.push_back(std::move(files)); });
    // A remote address sits between two local files: it must be left out without losing the files
    // around it or changing their order.
    drop(window.widget(), {QUrl::fromLocalFile("/tmp/b.txt"), QUrl("http://host/x.mp4"),
                           QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xE7\x94\xB2 a.MP4"))});  // 甲
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_EQ(drops[0].size(), 2u);
    EXPECT_EQ(drops[0][0], (FilePath{"/tmp/b.txt", "/tmp/b.txt"}));
    // Each path arrives in two encodings, UTF-8 first and ANSI second. The one Chinese character
    // takes three bytes in the first and two in the second, while a plain ASCII path is the same
    // in both.
    EXPECT_EQ(drops[0][1], (FilePath{"/tmp/\xE7\x94\xB2 a.MP4", "/tmp/\xBC\xD7 a.MP4"}));

    drop(window.widget(), {QUrl("http://host/only-remote.mp4")});
    EXPECT_EQ(drops.size(), 1u);

    // A null handler switches dropping off again, so even a local file, which was delivered
    // before, leaves the count at 1.
    window.acceptFiles(nullptr);
    drop(window.widget(), {QUrl::fromLocalFile("/tmp/c.mp4")});
    EXPECT_EQ(drops.size(), 1u);
}

TEST(UiClipboard, TextInAnsiAndNothingWhenItHoldsNone) {
    setClipboardText("http://\xBC\xD7/a");
    EXPECT_EQ(clipboardText(), std::optional<std::string>("http://\xBC\xD7/a"));
    QGuiApplication::clipboard()->clear();
    // A cleared clipboard gives no value at all, which callers can tell apart from an empty text.
    EXPECT_EQ(clipboardText(), std::nullopt);
}

TEST(UiFonts, TahomaOrASansFontThatDrawsChineseAtCellHeights13And15) {
    const WindowFonts fonts = makeWindowFonts();
    const QString family = windowFontFamily();
    EXPECT_EQ(fonts.small.family(), family);
    // Only a substitute family has to prove that it covers Simplified Chinese; Tahoma is accepted
    // by name.
    if (family != QStringLiteral("Tahoma")) {
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            << family.toStdString();
    }
    // QFontMetrics::height() is ascent plus descent without the leading between lines. The small
    // font must measure 11 to 13 and the large one more than that, up to 15: with a small font of
    // 13, only 14 or 15 will do.
    const int small = QFontMetrics(fonts.small).height();
    const int large = QFontMetrics(fonts.large).height();
    EXPECT_LE(small, 13);
    EXPECT_GE(small, 11);
    EXPECT_LE(large, 15);
    EXPECT_GT(large, small);
    EXPECT_EQ(fonts.small.weight(), QFont::Normal);
}

}  // namespace
}  // namespace mivuno::ui::test

namespace mivuno::ui::test {
namespace {

using UiSizing = TestWindow;

TEST_F(UiSizing, AWindowTellsItsNewSizesKeepsItsSmallestAndTakesAPlace) {
    std::vector<std::pair<int, int>> sizes;
    window.onResize([&](int width, int height) { sizes.emplace_back(width, height); });
    QWidget* top = window.widget();
    top->resize(800, 500);
    QCoreApplication::processEvents();
    // Guards the back() below, which is undefined on an empty vector. Only the last size is
    // compared, so extra notices on the way do no harm.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), std::make_pair(800, 500));
    EXPECT_EQ(window.clientArea().width, 800);

    // Never below the size it was made with.
    window.setPlace({30, 40, 100, 100, false});
    QCoreApplication::processEvents();
    // The requested 100 by 100 is raised on both axes to the minimum of 470 by 360, while the 640
    // by 480 asked for next is taken as it is.
    EXPECT_EQ(top->size(), QSize(470, 360));
    window.setPlace({30, 40, 640, 480, false});
    QCoreApplication::processEvents();
    const WindowPlace place = window.place();
    EXPECT_EQ(place.width, 640);
    EXPECT_EQ(place.height, 480);
    EXPECT_FALSE(place.maximized);

    // A control placed anew.
    Control button = window.find<Control>(104);
    button.setGeometry({400, 50, 70, 30});
    const Rect at = button.geometry();
    EXPECT_EQ(at.x, 400);
    EXPECT_EQ(at.width, 70);
    // A handle that was never bound to a control answers with a zero width.
    EXPECT_EQ(Control().geometry().width, 0);
}

TEST_F(UiSizing, TheSearchBoxAndTheDropDownListNotifyTheirChanges) {
    SearchBox box = addSearchBox(window, 150, "hint", {10, 10, 100, 24});
    ComboBox groups = addComboBox(window, 151, {120, 10, 80, 24});
    int typed = 0, chosen = 0;
    box.onTextChanged([&] { ++typed; });
    groups.onSelectionChange([&] { ++chosen; });
    // Unlike a refill of the drop-down list below, a text set by code in the search box does count
    // as a change and notifies once.
    box.setText("ab");
    EXPECT_EQ(typed, 1);
    EXPECT_EQ(box.text(100), "ab");
    EXPECT_EQ(qobject_cast<QLineEdit*>(box.widget())->placeholderText(), QStringLiteral("hint"));

    groups.setEntries({"all", "news", "sport"}, 1, 2);
    EXPECT_EQ(chosen, 0);  // a refill is no choice of the user's
    EXPECT_EQ(groups.currentIndex(), 2);
    EXPECT_EQ(groups.entries(), (std::vector<std::string>{"all", "news", "sport"}));
    // choose() acts as the user's choice and notifies, where setEntries did not. With three
    // entries the last valid index is 2, so choosing 3 is refused.
    EXPECT_TRUE(groups.choose(1));
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(groups.choose(3));
    // Index 5 lies beyond the single new entry, and the selection ends on row 0, the only one
    // there is.
    groups.setEntries({"all"}, 1, 5);
    EXPECT_EQ(groups.currentIndex(), 0);
}

}  // namespace
}  // namespace mivuno::ui::test
