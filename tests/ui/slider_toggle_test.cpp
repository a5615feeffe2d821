// The slider and the toggle button: what the program sets never makes a notice, what the user does does, and
// a slider's choice comes when its handle is let go (with the mouse as a user drags it), not while it moves.
#include "test_window.h"
#include "ui/slider.h"
#include "ui/toggle_button.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <vector>

namespace mivuno::ui::test {
namespace {

using UiSliderToggle = TestWindow;

// The centre of the slider's handle, as its style draws it.
QPoint handleCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

TEST_F(UiSliderToggle, SliderChoosesWhenTheDragEnds) {
    Slider s = addSlider(window, 122, {20, 330, 200, 20}, 0, 100);
    ASSERT_TRUE(window.find<Slider>(122).exists());
    std::vector<int> moved;
    std::vector<int> chosen;
    s.onMoved([&](int v) { moved.push_back(v); });
    s.onChosen([&](int v) { chosen.push_back(v); });

    s.setValue(10);
    EXPECT_EQ(s.value(), 10);
    s.setRange(0, 5);  // the value is kept inside the range
    EXPECT_EQ(s.value(), 5);
    EXPECT_EQ(s.maximum(), 5);
    s.setRange(0, 100);
    s.setRange(7, 3);  // a maximum below the minimum: the range is the minimum alone
    EXPECT_EQ(s.maximum(), 7);
    s.setRange(0, 100);
    s.setValue(0);
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(chosen.empty());

    auto* w = qobject_cast<QSlider*>(s.widget());
    ASSERT_TRUE(w);
    const QPoint start = handleCentre(w);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(s.isDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(100, 0)),
                     w->mapToGlobal(start + QPoint(100, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    const int held = w->sliderPosition();
    EXPECT_GT(held, 30);
    EXPECT_EQ(moved.back(), held);
    EXPECT_TRUE(chosen.empty());
    // The program's value during the drag does not move the held handle.
    s.setValue(3);
    EXPECT_EQ(w->sliderPosition(), held);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(chosen, std::vector<int>{held});
    EXPECT_EQ(s.value(), held);

    // A key moves it by a step and chooses at once.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(chosen, (std::vector<int>{held, held + 1}));
    EXPECT_EQ(s.value(), held + 1);
}

TEST_F(UiSliderToggle, ToggleNoticesOnlyTheUsersFlips) {
    ToggleButton t = addToggleButton(window, 125, "mute", {20, 366, 60, 26});
    std::vector<bool> flips;
    t.onToggled([&](bool on) { flips.push_back(on); });
    EXPECT_EQ(t.text(100), "mute");
    t.setChecked(true);
    EXPECT_TRUE(t.isChecked());
    EXPECT_TRUE(flips.empty());
    t.click();
    EXPECT_FALSE(t.isChecked());
    QTest::mouseClick(t.widget(), Qt::LeftButton);
    EXPECT_TRUE(t.isChecked());
    EXPECT_EQ(flips, (std::vector<bool>{false, true}));
    t.setEnabled(false);
    t.click();
    EXPECT_TRUE(t.isChecked());
    EXPECT_EQ(flips.size(), 2u);
    // A handle of another kind finds nothing.
    EXPECT_FALSE(window.find<ToggleButton>(104).exists());
    EXPECT_FALSE(window.find<Slider>(125).exists());
}

}  // namespace
}  // namespace mivuno::ui::test
