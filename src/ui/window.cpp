/*
 * Creates a fixed-size top-level window, registers it as a node without a parent, and works on it
 * through that node. File drops pass through localFiles twice, once to decide whether a drag is
 * welcome and once to collect the paths for onDrop.
 */
#include "ui/window.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/icon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

namespace mivuno::ui {
namespace {

// Keeps the order of the URLs and skips those that are not local files. Null data or data without
// URLs gives an empty list, which both drag handlers treat as nothing to take.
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
    // CustomizeWindowHint replaces the default title bar with the parts named here, so there is no
    // maximize button on a window of fixed size.
    TopWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint) {}

    std::function<void(std::vector<FilePath>)> onDrop;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Qt delivers a drop only after the drag was accepted on entry.
        if (onDrop && !localFiles(event->mimeData()).empty()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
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
        w->setFixedSize(width, height);
        return detail::registerControl(nullptr, 0, kKind, w);
    });
    // Without a result the handle holds a null node.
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
        // Half of the space left over on each axis: a window of 800 by 600 on a screen of 1920 by
        // 1080 goes to 560, 240.
        w.move((size.width() - w.width()) / 2, (size.height() - w.height()) / 2);
    });
}

void Window::close() {
    // QWidget::close hides the window and by default keeps the widget, unlike destroy().
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) { w.close(); });
}

void Window::destroy() {
    // Deleting the widget deletes its child widgets too.
    detail::changeWidget<TopWindow>(node_, [](TopWindow& w) { delete &w; });
}

bool Window::setIconFromResource(int number) {
    return detail::askWidget<TopWindow>(node_, false, [number](TopWindow& w) {
        QIcon icon = windowIconFromResource(number);
        // A failed load leaves the present icon in place.
        if (icon.isNull()) return false;
        w.setWindowIcon(icon);
        return true;
    });
}

void Window::acceptFiles(std::function<void(std::vector<FilePath>)> onDrop) {
    detail::changeWidget<TopWindow>(node_, [&onDrop](TopWindow& w) {
        // Must read onDrop before the next line moves it away; an empty function turns drops off.
        w.setAcceptDrops(static_cast<bool>(onDrop));
        w.onDrop = std::move(onDrop);
    });
}

}  // namespace mivuno::ui
