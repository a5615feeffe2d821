/*
 * A Window handle works on a TopWindow, the Qt widget that holds the window's callbacks and its
 * timer. The handle's methods go through changeWidget or askWidget, the latter with a fallback
 * value to return. In the other direction, Qt's resize, drop and timer events arrive at the
 * TopWindow, which passes them to the stored callbacks through detail::notify.
 */
#include "ui/window.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/icon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace mivuno::ui {
namespace {

// Keeps the order of the URLs and leaves out those that are not local: two files and a web link
// give two paths. Null data gives an empty list.
std::vector<FilePath> localFiles(const QMimeData* mime) {
    std::vector<FilePath> files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        files.push_back(filePathFromQt(url.toLocalFile()));
    }
    return files;
}

class TopWindow : public QWidget {
  public:
    TopWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {}

    std::function<void(std::vector<FilePath>)> onDrop;
    std::function<void(int, int)> onResize;
    std::function<void()> onTick;
    // A member, so it stops when the window is deleted and no tick can outlive the window.
    QTimer ticks;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        detail::notify(onResize, event->size().width(), event->size().height());
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        // Unless the drag is accepted here, Qt sends no drop event for it, so a drag without local
        // files is refused at the window's edge.
        if (onDrop && !localFiles(event->mimeData()).empty()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        // The paths are read again because nothing is kept from the drag's entry.
        std::vector<FilePath> files = localFiles(event->mimeData());
        if (!onDrop || files.empty()) return;
        event->acceptProposedAction();
        detail::notify(onDrop, std::move(files));
    }
};

}  // namespace

Window Window::create(std::string_view ansiTitle, int width, int height) {
    auto made = runOnGuiThread([&]() -> detail::NodePtr {
        auto* w = new TopWindow;
        w->setWindowTitle(fromAnsi(ansiTitle));
        w->setMinimumSize(width, height);
        w->resize(width, height);
        // A top-level window has no parent to be registered under, hence the nullptr.
        return detail::registerControl(nullptr, 0, kKind, w);
    });
    return Window(made ? std::move(*made) : nullptr);
}

void Window::show() {
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) { w.show(); });
}

void Window::centerOnScreen() {
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QSize size = screen->geometry().size();
        // On a 1920 x 1080 screen, a window of 800 x 600 goes to (560, 240).
        w.move((size.width() - w.width()) / 2, (size.height() - w.height()) / 2);
    });
}

WindowPlace Window::place() const {
    return detail::askWidget<TopWindow>(node_, WindowPlace{}, [](TopWindow& w) {
        // normalGeometry is the frame-less place the window takes again when it is no longer maximised.
        const QRect g = w.isMaximized() ? w.normalGeometry() : w.geometry();
        return WindowPlace{g.x(), g.y(), g.width(), g.height(), w.isMaximized()};
    });
}

void Window::setPlace(const WindowPlace& place) {
    detail::changeWidget<TopWindow>(node_, [&place](TopWindow& w) {
        const QSize least = w.minimumSize();
        // Each dimension is raised on its own: with a minimum of 800 x 600, a place of 500 x 700
        // becomes 800 x 700.
        w.setGeometry(place.x, place.y, std::max(place.width, least.width()),
                      std::max(place.height, least.height()));
        // Done after setGeometry, so that the place just set is the one the window returns to when
        // it is no longer maximised. The flag is added to the state, leaving its other flags
        // alone.
        if (place.maximized) w.setWindowState(w.windowState() | Qt::WindowMaximized);
    });
}

Rect Window::clientArea() const {
    return detail::askWidget<TopWindow>(node_, Rect{}, [](TopWindow& w) {
        return Rect{0, 0, w.width(), w.height()};
    });
}

void Window::onResize(std::function<void(int width, int height)> onResize) {
    detail::changeWidget<TopWindow>(node_, [&onResize](TopWindow& w) { w.onResize = std::move(onResize); });
}

void Window::onTick(int everyMs, std::function<void()> onTick) {
    detail::changeWidget<TopWindow>(node_, [&](TopWindow& w) {
        w.ticks.stop();
        // Without this a second call would leave the earlier connection in place, and each timeout
        // would notify twice.
        QObject::disconnect(&w.ticks, nullptr, nullptr, nullptr);
        w.onTick = std::move(onTick);
        // The timer is already stopped at this point, so an empty function simply leaves it so.
        if (!w.onTick) return;
        QObject::connect(&w.ticks, &QTimer::timeout, &w, [&w] { detail::notify(w.onTick); });
        w.ticks.start(everyMs);
    });
}

void Window::close() {
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) { w.close(); });
}

void Window::destroy() {
    // Deleting the widget also deletes its Qt children and the timer it holds.
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) { delete &w; });
}

bool Window::setIconFromResource(int number) {
    return detail::askWidget<TopWindow>(node_, false, [number](TopWindow& w) {
        QIcon icon = windowIconFromResource(number);
        // Returns before setWindowIcon, so a number without artwork leaves the present icon in
        // place.
        if (icon.isNull()) return false;
        w.setWindowIcon(icon);
        return true;
    });
}

void Window::acceptFiles(std::function<void(std::vector<FilePath>)> onDrop) {
    detail::changeWidget<TopWindow>(node_, [&onDrop](TopWindow& w) {
        // onDrop must be tested before the next line moves it away; afterwards its content is
        // unspecified.
        w.setAcceptDrops(static_cast<bool>(onDrop));
        w.onDrop = std::move(onDrop);
    });
}

}  // namespace mivuno::ui
