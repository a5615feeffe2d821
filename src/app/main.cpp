// Entry of the GUI executable: a placeholder window until the main window is built.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts when it cannot reach a display; say so in one line instead.
bool haveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
    if (!haveDisplay()) {
        std::fprintf(stderr, "mivuno: no display to open the window on (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Mivuno 1.3");
    window.setFixedSize(470, 360);
    window.show();
    return app.exec();
}
