// How long the GUI thread is held while the window pushes to a silent device: a renderer on 127.0.0.1 that
// accepts every connection and never answers, so each push lasts until the cast's reply time-out. A probe
// timer on the GUI thread fires every millisecond; the longest gap between two of its ticks while the push
// runs is the longest time the event loop could not turn. Message boxes are answered at once by the hook.
// Then the transport strip: its push is taken as played, and from then on every poll and command goes to the
// silent device and waits out its 3 s deadline, while the user presses play/pause, drags the seek slider and
// sets the volume, until the strip gives the device up.
//   bench_gui_hold [PUSHES]   (offscreen unless a platform is named; each push takes about 5 s, a last push
//   of a local file follows, then the strip's run of about 6 s)
#include "app/control_table.h"
#include "app/main_window.h"
#include "platform/net.h"
#include "platform/text.h"
#include "played_port.h"
#include "session/device_ports.h"
#include "ui/file_path.h"
#include "ui/gui_thread.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace mivuno;

namespace {

// Accepts connections on 127.0.0.1 and keeps them open without reading or answering, until stopped.
class SilentDevice {
  public:
    SilentDevice() {
        listener_ = platform::tcpSocket();
        if (!platform::bindTo(listener_, "127.0.0.1", 0) || !platform::listenOn(listener_, 8)) return;
        port_ = platform::localPort(listener_);
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                platform::Socket accepted = platform::acceptFrom(listener_);
                if (!accepted.valid()) break;
                held_.push_back(std::move(accepted));
            }
        });
    }
    ~SilentDevice() {
        stop_.store(true);
        listener_.shutdownBoth();
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return port_; }

  private:
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<platform::Socket> held_;  // the accepting thread only
    std::thread thread_;
};

// The longest gap between ticks of a 1 ms timer on the GUI thread while busy() holds, and how long that took.
struct Hold {
    double longestMs = 0;
    double totalMs = 0;
};

Hold probeWhile(const std::function<bool()>& busy) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    while (busy()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    probe.stop();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return {longest / 1e6, now / 1e6};
}

// The user's commands while the strip waits on the device, from the GUI thread as clicks and drags come.
void pressTheStrip(const app::MainWindow& window) {
    window.window().find<ui::ToggleButton>(app::ids::playPauseButton).click();
    if (auto* seek =
            qobject_cast<QSlider*>(window.window().find<ui::Slider>(app::ids::seekSlider).widget())) {
        seek->setSliderDown(true);
        seek->setSliderPosition(seek->maximum() / 2);
        seek->setSliderDown(false);
    }
    if (auto* volume =
            qobject_cast<QSlider*>(window.window().find<ui::Slider>(app::ids::volumeSlider).widget())) {
        volume->setSliderDown(true);
        volume->setSliderPosition(30);
        volume->setSliderDown(false);
    }
    window.window().find<ui::ToggleButton>(app::ids::muteButton).click();
}

}  // namespace

int main(int argc, char** argv) {
    const int pushes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::startGuiCalls();
    int boxes = 0;
    ui::setMessageBoxHook([&boxes](const ui::MessageBoxCall&) { ++boxes; });

    SilentDevice device;
    if (device.port() == 0) {
        std::fprintf(stderr, "bench_gui_hold: no loopback listener\n");
        return 1;
    }
    app::MainWindowOptions options;
    options.listFilePath = "/nonexistent/tevaro.txt";  // the built-in channels
    // Two local networks: a local-file push to the device restarts the media server on 127.0.0.2.
    options.localAddresses = [] { return server::LocalAddressList{"192.168.1.5", "127.0.0.2"}; };
    std::shared_ptr<app::MainWindow> window = app::MainWindow::create(options);
    if (!window) return 1;
    window->show();

    auto record = std::make_shared<discovery::CastDevice>();
    const std::string hostPort = "127.0.0.1:" + std::to_string(device.port());
    record->update([&](discovery::CastDeviceFields& f) {
        f.kind = discovery::kUpnpRenderer;
        f.port = device.port();
        discovery::copyField(f.ip, "127.0.0.1");
        discovery::copyField(f.hostPort, hostPort);
        discovery::copyField(f.controlPath, "/upnp/control/rendertransport1");
    });
    window->devices()->attach(window->devices()->add(hostPort), record);
    window->window().find<ui::ListBox>(app::ids::deviceList).setCurrentSelection(0);

    std::printf("push to a device that accepts and never answers (127.0.0.1:%u), %d pushes\n", device.port(),
                pushes);
    double worst = 0;
    for (int i = 0; i < pushes; ++i) {
        window->command(app::ids::pushButton);
        const Hold hold = probeWhile([&] { return window->pushRunning(); });
        worst = std::max(worst, hold.longestMs);
        std::printf("push %d: lasted %.0f ms, longest GUI-thread hold %.2f ms\n", i + 1, hold.totalMs,
                    hold.longestMs);
    }
    // A local file: the offer restarts the media server on 127.0.0.2 (its listener's end and the new one's
    // bind are waited for on the worker), then the same silent exchange.
    const std::string clip =
        "/tmp/mivuno-bench-gui-hold-" + std::to_string(QCoreApplication::applicationPid()) + ".mp4";
    std::FILE* made = std::fopen(clip.c_str(), "wb");
    if (made) {
        std::fputs("clip", made);
        std::fclose(made);
        window->dropFiles({ui::filePathFromNative(clip)});
        window->command(app::ids::pushButton);
        const Hold hold = probeWhile([&] { return window->pushRunning(); });
        worst = std::max(worst, hold.longestMs);
        std::printf(
            "local-file push with a media-server restart (%d): lasted %.0f ms, longest GUI-thread hold "
            "%.2f ms\n",
            window->serverRestarts(), hold.totalMs, hold.longestMs);
        std::remove(clip.c_str());
    }
    std::printf("longest GUI-thread hold over all pushes: %.2f ms (%d message boxes)\n", worst, boxes);
    window.reset();

    // The strip against the silent device; its push is taken as played and confirmed without the network,
    // so that this case measures the strip alone: every later poll and command is the cast library's request
    // to the device, which waits out the 3 s deadline of the control calls.
    app::MainWindowOptions stripOptions = options;
    stripOptions.devicePorts = [](std::shared_ptr<discovery::CastDevice> r, platform::StopSignal* stop) {
        return std::make_unique<testkit::PlayedPort>(session::makeDevicePort(std::move(r), stop));
    };
    window = app::MainWindow::create(stripOptions);
    if (!window) return 1;
    window->show();
    window->devices()->attach(window->devices()->add(hostPort), record);
    window->window().find<ui::ListBox>(app::ids::deviceList).setCurrentSelection(0);
    window->command(app::ids::pushButton);
    const ui::StaticText status = window->window().find<ui::StaticText>(app::ids::playbackStatusText);
    const std::string unresponsive = app::ansi("设备无响应");
    bool pressed = false;
    QElapsedTimer limit;
    limit.start();
    const Hold hold = probeWhile([&] {
        // Once the strip controls the device, the user presses every control of it while the poll waits.
        if (!pressed && window->window().find<ui::Control>(app::ids::stopButton).isEnabled()) {
            pressTheStrip(*window);
            pressed = true;
        }
        return status.text(100) != unresponsive && limit.elapsed() < 60000;
    });
    worst = std::max(worst, hold.longestMs);
    std::printf(
        "transport strip with a silent device behind it (commands %s): until \"设备无响应\" %.0f ms, "
        "longest GUI-thread hold %.2f ms\n",
        pressed ? "pressed" : "not pressed", hold.totalMs, hold.longestMs);
    std::printf("longest GUI-thread hold over all cases: %.2f ms\n", worst);
    window.reset();
    ui::setMessageBoxHook({});
    ui::endGuiCalls();
    return 0;
}
