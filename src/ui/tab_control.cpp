/*
 * The control is a TabArea: a plain widget with a QTabBar laid along its top edge and a page frame
 * painted below it. The handle's methods reach the bar through askWidget and changeWidget. The
 * bar's currentChanged signal leads to the stored onChange, except while the quiet counter is
 * raised, which is how the program's own changes stay unannounced.
 */
#include "ui/tab_control.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QPaintEvent>
#include <QResizeEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

namespace mivuno::ui {
namespace {

class TabArea : public QWidget {
  public:
    explicit TabArea(QWidget* parent) : QWidget(parent), tabs(new QTabBar(this)) {
        // paintEvent draws the page frame, so the bar must not add a base line of its own.
        tabs->setDrawBase(false);
        tabs->setExpanding(false);
        tabs->setFocusPolicy(Qt::ClickFocus);
        connect(tabs, &QTabBar::currentChanged, this, [this] {
            if (quiet == 0) detail::notify(onChange);
        });
    }

    QTabBar* const tabs;
    int quiet = 0;  // > 0 while the layer itself changes the tabs
    std::function<void()> onChange;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        // No layout manages the bar, so its width has to follow the area's here.
        tabs->setGeometry(0, 0, event->size().width(), tabs->sizeHint().height());
        QWidget::resizeEvent(event);
    }
    // The page frame below the tabs, drawn by the style as a tab widget's.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        const int top = tabs->sizeHint().height();
        // The frame starts one pixel above the bar's lower edge so that the two join. With a bar
        // 30 high in an area 200 high, it starts at y = 29 and is 171 high, ending at the area's
        // bottom.
        frame.rect = QRect(0, top - 1, width(), height() - top + 1);
        frame.tabBarSize = tabs->sizeHint();
        frame.shape = QTabBar::RoundedNorth;
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    }
};

}  // namespace

int TabControl::insertTab(int index, std::string_view ansiText) {
    return detail::askWidget<TabArea>(node_, -1, [&](TabArea& w) {
        // The first tab put into an empty bar becomes current and emits currentChanged, which must
        // not reach onChange.
        ++w.quiet;
        // With three tabs, index 9 becomes 3 (appended) and -5 becomes 0.
        const int at = w.tabs->insertTab(std::clamp(index, 0, w.tabs->count()), shownText(ansiText));
        // A new tab can change the bar's height hint without any resize of the area, so the bar is
        // laid out again.
        w.tabs->setGeometry(0, 0, w.width(), w.tabs->sizeHint().height());
        --w.quiet;
        return at;
    });
}

int TabControl::count() const {
    return detail::askWidget<TabArea>(node_, 0, [](TabArea& w) { return w.tabs->count(); });
}

int TabControl::currentIndex() const {
    return detail::askWidget<TabArea>(node_, -1, [](TabArea& w) { return w.tabs->currentIndex(); });
}

void TabControl::setCurrentIndex(int index) {
    detail::changeWidget<TabArea>(node_, [index](TabArea& w) {
        ++w.quiet;
        w.tabs->setCurrentIndex(index);
        --w.quiet;
    });
}

void TabControl::onSelectionChange(std::function<void()> onChange) {
    detail::changeWidget<TabArea>(node_, [&onChange](TabArea& w) { w.onChange = std::move(onChange); });
}

TabControl addTabControl(const Container& parent, int id, Rect where) {
    return detail::makeControl<TabControl>(parent, id, where,
                                           [](QWidget* area) { return new TabArea(area); });
}

}  // namespace mivuno::ui
