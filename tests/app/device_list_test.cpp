// The device list under the mouse: a click on its empty area keeps the chosen device (so Push still has
// one), and a click on the chosen entry again shows its name and icon as they are now.
#include "window_fixture.h"

#include "ui/icon.h"
#include "ui/list_box.h"
#include "ui/static_controls.h"

#include <QListWidget>
#include <QTest>

namespace mivuno::app::test {
namespace {

class DeviceListClicks : public WindowTest {
  protected:
    QListWidget* list() { return qobject_cast<QListWidget*>(widget(ids::deviceList)); }
    // A left click at a point of the list's viewport, as the window system delivers it.
    void clickAt(QPoint at) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, at); }
    void clickEntry(int index) { clickAt(list()->visualItemRect(list()->item(index)).center()); }
    // Below the last entry: the list is 80 pixels high and holds two entries.
    QPoint emptyArea() {
        const QRect last = list()->visualItemRect(list()->item(list()->count() - 1));
        return QPoint(last.center().x(), last.bottom() + 10);
    }
    int selected() { return main().devices()->selection(); }
    std::string label(int id) { return control(id).text(1000); }
    std::shared_ptr<const ui::Icon> shownIcon() {
        return main().window().find<ui::StaticIcon>(ids::deviceIcon).icon();
    }
};

TEST_F(DeviceListClicks, AnEmptyAreaKeepsTheSelectionAndPushStillGoesToTheShownDevice) {
    addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"TV", nullptr});
    addDevice({discovery::kUpnpRenderer, "10.0.0.21", "10.0.0.21:49152", u"Radio", nullptr});
    ASSERT_NO_FATAL_FAILURE(clickEntry(1));
    ASSERT_EQ(selected(), 1);
    ASSERT_EQ(label(ids::deviceNameLabel), "Radio");
    ASSERT_LT(emptyArea().y(), list()->viewport()->height());
    ASSERT_FALSE(list()->indexAt(emptyArea()).isValid());

    clickAt(emptyArea());
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(label(ids::deviceNameLabel), "Radio");
    // The same with Ctrl held, which would otherwise take the entry out of the selection.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list()->visualItemRect(list()->item(1)).center());
    EXPECT_EQ(selected(), 1);

    ASSERT_TRUE(push());
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    ASSERT_EQ(cast_->calls.size(), 1u);
    EXPECT_EQ(cast_->calls[0].hostPort, "10.0.0.21:49152");
}

TEST_F(DeviceListClicks, TheChosenEntryClickedAgainShowsItsNameAndIconAsTheyAreNow) {
    // Chosen before its description arrived: no name, the fallback artwork.
    auto record = addDevice({discovery::kUpnpRenderer, "", "10.0.0.22:1400", u"", nullptr});
    ASSERT_NO_FATAL_FAILURE(clickEntry(0));
    ASSERT_EQ(label(ids::deviceNameLabel), "");
    ASSERT_EQ(shownIcon()->image(), ui::loadIcon(kFallbackIcon)->image());

    auto own = ui::iconFromImageBytes(pngBytes(Qt::red));
    ASSERT_TRUE(own);
    record->update([&](discovery::CastDeviceFields& f) {
        discovery::copyField(f.friendlyName, std::u16string(u"Kitchen"));
        f.icon = std::make_shared<WindowIcon>(own);
    });
    clickEntry(0);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(label(ids::deviceNameLabel), "Kitchen");
    EXPECT_EQ(shownIcon(), own);
}

}  // namespace
}  // namespace mivuno::app::test
