// The real entry of the window, driven from inside for the closing test: picks the file given as its only
// argument as the local file, starts a Search and a transfer of that file to a client that stops reading,
// then closes the window. It prints "search running", "transfer running" and "closing" as each holds.
//   close_probe FILE   (in a private network namespace: the Search sends multicast)
#include "app/app_entry.h"
#include "app/control_table.h"
#include "platform/net.h"
#include "ui/button.h"
#include "ui/file_dialog.h"

#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace mivuno;

namespace {

std::atomic<bool> transferRunning{false};

// Asks for the file and takes only the first bytes of the answer, then holds the connection without reading.
void slowClient(std::uint16_t port) {
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::tcpSocket();
    if (!platform::connectTo(socket, "127.0.0.1", port, 2000)) return;
    platform::sendAll(socket, "GET /big.mp4 HTTP/1.1\r\nHost: x\r\n\r\n");
    char head[64];
    if (!platform::receiveSome(socket, head, sizeof head).ok()) return;
    transferRunning = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void closeWhenRunning(app::MainWindow& window, int triesLeft) {
    QTimer::singleShot(50, [&window, triesLeft] {
        if (!transferRunning && triesLeft > 0) return closeWhenRunning(window, triesLeft - 1);
        std::printf("%s", transferRunning ? "transfer running\n" : "no transfer\n");
        std::printf("closing\n");
        std::fflush(stdout);
        ui::Window(window.window()).close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string file = argv[1];
    app::EntryHooks hooks;
    hooks.options.listFilePath = "/nonexistent/tevaro.txt";
    hooks.afterShow = [file](app::MainWindow& window) {
        ui::setOpenDialogHook([file](const ui::OpenFileRequest&) {
            return std::optional<std::vector<ui::FilePath>>({ui::filePathFromNative(file)});
        });
        window.command(app::ids::localButton);
        window.command(app::ids::searchButton);
        const bool searching = !window.window().find<ui::Button>(app::ids::searchButton).isEnabled();
        std::printf("%s", searching ? "search running\n" : "no search\n");
        const std::uint16_t port = server::mediaServerPort(window.mediaServer());
        std::thread([port] { slowClient(port); }).detach();
        closeWhenRunning(window, 100);
    };
    // Only one argument is ours: the window's entry gets the program name alone.
    int qtArgc = 1;
    return app::runMivuno(qtArgc, argv, hooks);
}
