#include "app/app_entry.h"

#include "platform/environment.h"
#include "ui/gui_thread.h"
#include "ui/translation.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace mivuno::app {
namespace {

constexpr const char* kNoDisplay =
    "mivuno: no display to open the window on (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n";

// While the application object is made, a display that is named but cannot be reached ends Qt with a fatal
// message and an abort. This handler says so in one line and ends the process with 1 instead; the platform's
// warnings that come before it are not shown.
void startUpMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    std::fputs(kNoDisplay, stderr);
    std::_Exit(1);
}

}  // namespace

std::vector<ui::FilePath> filesFromCommandLine(int argc, char** argv) {
    std::vector<ui::FilePath> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        files.push_back(ui::filePathFromNative(arg));
    }
    return files;
}

bool haveDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (platform::environmentHas(name)) return true;
    }
    return false;
}

int runMivuno(int argc, char** argv, const EntryHooks& hooks) {
    if (!haveDisplay()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    QtMessageHandler previous = qInstallMessageHandler(startUpMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QGuiApplication::setDesktopFileName(QStringLiteral("mivuno"));
    ui::startGuiCalls();
    // Before the window is made: its controls take their texts in this language as they are made.
    ui::useLanguage(ui::languageOf(ui::windowLocaleName()));

    std::shared_ptr<MainWindow> window = MainWindow::create(hooks.options);
    // Without a window nothing would ever end the loop.
    if (!window) return 0;
    window->show();
    // Qt has taken its own options (-platform ...) out of argc and argv.
    window->openFiles(filesFromCommandLine(argc, argv));
    if (hooks.afterShow) hooks.afterShow(*window);
    const int code = app.exec();
    ui::endGuiCalls();
    // The window's parts end in order here, while the application object still exists; each joins its
    // workers.
    window.reset();
    return code;
}

}  // namespace mivuno::app
