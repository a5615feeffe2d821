// Writes PNG pictures of the main window (offscreen unless a platform is named): tab 0 at start, tab 1 with
// the address list (the built-in channels in two groups, OUTDIR/sample-list.txt), tab 1 halfway through a
// channel check, tab 0 with a device selected and the transport
// strip disabled before a push, the strip enabled while the device plays, and a Cast receiver listed,
// pushed to and playing (pushes and playing devices of the tool's own, no network); then the window sized
// larger with the address list searched, in Chinese and in English (search-zh.png, search-en.png).
//   mivuno-screenshot OUTDIR
#include "addrlist/builtin_channels.h"
#include "addrlist/list_export.h"
#include "app/commands.h"
#include "app/control_table.h"
#include "app/main_window.h"
#include "platform/files.h"
#include "platform/text.h"
#include "played_port.h"
#include "ui/gui_thread.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/progress_bar.h"
#include "ui/search_box.h"
#include "ui/tab_control.h"
#include "ui/translation.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QTabBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

using namespace mivuno;

namespace {

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

bool write(const app::MainWindow& window, const QString& path) {
    settle();
    const bool ok = window.window().widget()->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// The user's own ways in, so the window's handlers run: a click on a tab, a click on a list entry.
void selectTab(const app::MainWindow& window, int index) {
    QWidget* tabs = window.window().find<ui::TabControl>(app::ids::sourceTabs).widget();
    if (auto* bar = tabs ? tabs->findChild<QTabBar*>() : nullptr) bar->setCurrentIndex(index);
}

void selectEntry(const app::MainWindow& window, int index) {
    if (auto* list =
            qobject_cast<QListWidget*>(window.window().find<ui::ListBox>(app::ids::deviceList).widget()))
        list->setCurrentRow(index);
}

// Three entries as discovery lists them: a renderer, a Fling receiver and a Cast receiver with their names.
void addSampleDevices(app::MainWindow& window) {
    auto add = [&](discovery::DeviceKind kind, const char* ip, const char* hostPort, const char* name) {
        auto record = std::make_shared<discovery::CastDevice>();
        record->update([&](discovery::CastDeviceFields& f) {
            f.kind = kind;
            discovery::copyField(f.ip, ip);
            discovery::copyField(f.hostPort, hostPort);
            discovery::copyField(f.friendlyName, platform::utf8ToUtf16(name));
        });
        const int index = window.devices()->add(hostPort);
        window.devices()->attach(index, record);
    };
    add(discovery::kUpnpRenderer, "192.168.1.20", "192.168.1.20:49152", "客厅电视");
    add(discovery::kFlingReceiver, "192.168.1.31", "192.168.1.31:8009", "Living Room");
    add(discovery::kCastReceiver, "192.168.1.40", "192.168.1.40:8009", "卧室 Google TV");
}

// The list the pictures show: the built-in channels in two groups, written as a TXT list at path.
bool writeSampleList(const std::string& path) {
    std::vector<addrlist::Channel> channels = addrlist::builtinChannels();
    for (addrlist::Channel& c : channels)
        c.setGroup(platform::utf8ToAnsi(c.name().substr(0, 4) == "CCTV" ? "央视" : "卫视"));
    return platform::writeWholeFile(path, addrlist::formatTxtList(channels));
}

// The address list as a check halfway through shows it: states on every other row, the progress bar shown.
void showCheckHalfway(app::MainWindow& window) {
    auto list =
        window.window().find<ui::TabControl>(app::ids::sourceTabs).find<ui::ListView>(app::ids::addressList);
    std::vector<std::pair<ui::RowId, ui::ListViewMark>> marks;
    const std::vector<ui::IdentifiedRow> rows = list.readIdentifiedRows(0, list.count());
    for (std::size_t i = 0; i < rows.size(); i += 2)
        marks.push_back(
            {rows[i].id,
             app::checkMark(
                 i % 4 == 0
                     ? check::CheckResult{check::Verdict::ok, check::Failure::none, 0, "hls"}
                     : check::CheckResult{check::Verdict::dead, check::Failure::httpStatus, 404, {}})});
    list.setMarks(marks);
    auto bar = window.window().find<ui::ProgressBar>(app::ids::checkProgress);
    bar.setMaximum(static_cast<int>(rows.size()));
    bar.setValue(static_cast<int>(rows.size() / 2));
    bar.setVisible(true);
}

// Turns the event loop until the strip shows the device's time (at most 5 s).
bool waitForStrip(const app::MainWindow& window, const char* time) {
    const ui::StaticText progress = window.window().find<ui::StaticText>(app::ids::progressText);
    const QDeadlineTimer deadline(5000);
    while (progress.text(100) != time && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !deadline.hasExpired();
}

// The window at 760 x 560 with the devices listed (one chosen) and the address list searched for "ws" (the
// initials of 卫视).
bool writeSearched(app::MainWindow& window, const QString& path) {
    window.window().widget()->resize(760, 560);
    addSampleDevices(window);
    selectEntry(window, 0);
    selectTab(window, 1);
    window.window().find<ui::SearchBox>(app::ids::channelSearch).setText("ws");
    // The device list shows the names at the window's next tick.
    const QDeadlineTimer deadline(1000);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return write(window, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mivuno-screenshot OUTDIR\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::startGuiCalls();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;

    app::MainWindowOptions options;
    options.listFilePath = out.filePath("sample-list.txt").toStdString();
    if (!writeSampleList(options.listFilePath)) return 1;
    options.localAddresses = [] { return server::LocalAddressList{"192.168.1.5"}; };
    // The window's place and the device last chosen: the tool's own, never the user's.
    options.configFolder = out.filePath("config").toStdString();
    QDir(out.filePath("config")).removeRecursively();
    // A renderer that plays at 0:01:23 of 0:45:00, a Cast receiver at 0:12:05 of 1:38:00; nothing leaves the
    // machine.
    options.devicePorts = [](std::shared_ptr<discovery::CastDevice> record,
                             platform::StopSignal*) -> std::unique_ptr<session::DevicePort> {
        if (record && record->snapshot().kind == discovery::kCastReceiver)
            return std::make_unique<testkit::CastPlayedPort>();
        return std::make_unique<testkit::PlayedPort>();
    };
    std::shared_ptr<app::MainWindow> window = app::MainWindow::create(options);
    if (!window) return 1;
    window->show();
    bool ok = write(*window, out.filePath("tab0.png"));
    selectTab(*window, 1);
    ok = write(*window, out.filePath("tab1.png")) && ok;
    showCheckHalfway(*window);
    ok = write(*window, out.filePath("check.png")) && ok;
    window->window().find<ui::ProgressBar>(app::ids::checkProgress).setVisible(false);
    selectTab(*window, 0);
    addSampleDevices(*window);
    selectEntry(*window, 0);
    ok = write(*window, out.filePath("device.png")) && ok;
    window->command(app::ids::pushButton);
    ok =
        waitForStrip(*window, "0:01:23 / 0:45:00") && write(*window, out.filePath("strip-playing.png")) && ok;
    // The Cast receiver selected (its own icon and name), then pushed to and playing.
    selectEntry(*window, 2);
    ok = write(*window, out.filePath("cast-receiver.png")) && ok;
    window->command(app::ids::pushButton);
    ok = waitForStrip(*window, "0:12:05 / 1:38:00") && write(*window, out.filePath("cast-playing.png")) && ok;
    // Larger and searched, in Chinese, then in English (a window made after the language is chosen).
    window.reset();
    QDir(out.filePath("config")).removeRecursively();
    window = app::MainWindow::create(options);
    if (!window) return 1;
    window->show();
    ok = writeSearched(*window, out.filePath("search-zh.png")) && ok;
    window.reset();
    QDir(out.filePath("config")).removeRecursively();
    ok = ui::useLanguage(ui::Language::english) && ok;
    window = app::MainWindow::create(options);
    if (!window) return 1;
    window->show();
    ok = writeSearched(*window, out.filePath("search-en.png")) && ok;
    window.reset();
    ui::endGuiCalls();
    return ok ? 0 : 1;
}
