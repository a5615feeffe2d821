/*
 * Builds and tears down the world around one real main window, and turns a test's wishes into the
 * widget events a user would cause. SetUp makes the folder, list file and hooks before the window,
 * since the window gets their paths as it is created; TearDown waits for background work, then
 * undoes them in turn. The helpers between them go through the live window, so they need SetUp to
 * have succeeded. Those that start work on other threads turn the event loop with a time limit
 * instead of blocking it.
 */
#include "window_fixture.h"

#include "platform/files.h"
#include "ui/edit.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

#include <unistd.h>
#include <cstdlib>
#include <fstream>

namespace mivuno::app::test {

void WindowTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep test processes running at once out of each other's folder.
    // An id can come round again, so whatever an earlier run left there is removed first.
    dir_ = std::filesystem::temp_directory_path() /
           ("mivuno-app-" + std::to_string(getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The window saves its list to the user's data folder: the test's own, never the home of whoever runs it.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    listFile_ = writeFile("tevaro.txt",
                          "One,http://a.example/1.m3u8\r\nTwo,http://b.example/2.m3u8\r\n"
                          "Three,http://c.example/3.m3u8\r\nFour,http://d.example/4.m3u8\r\n");
    ui::setMessageBoxHook([this](const ui::MessageBoxCall& call) { boxes_.push_back(call); });
    // yes_ is read at each question, so a test may change its answer between two of them.
    ui::setYesNoBoxHook([this](const ui::MessageBoxCall& call) {
        questions_.push_back(call);
        return yes_;
    });

    MainWindowOptions options;
    // The maker keeps a plain pointer to the recorder; cast_ is declared before window_ and so is
    // destroyed after it.
    options.devicePorts = cast_->maker();
    options.listFilePath = listFile_.string();
    // The window's place and the device last chosen: the test's own folder too.
    options.configFolder = (dir_ / "config").string();
    options.localAddresses = [] { return server::LocalAddressList{"192.168.1.5", "10.0.0.7"}; };
    // No source is read in these tests (their addresses name no reachable host): each is pushed directly.
    options.probe = [](const media::SourceRequest&) {
        media::ProbeResult unread;
        unread.failure = {media::FailureKind::libraryFailed, 0, "not read in this test"};
        return unread;
    };
    // Runs after every default is set and before the window exists, so an override can replace any
    // option above.
    configure(options);
    window_ = MainWindow::create(options);
    ASSERT_TRUE(window_);
    window_->show();
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return window_->window().isVisible(); }));
}

void WindowTest::TearDown() {
    // A push still running would show its boxes to a fixture that is gone.
    if (window_) {
        EXPECT_TRUE(ui::test::turnEventsUntil([&] { return !window_->pushRunning(); }, 15000));
        // A save still writing would write into the folder removed below.
        EXPECT_TRUE(ui::test::turnEventsUntil([&] { return !window_->savingList(); }, 15000));
    }
    // The window goes before its folder: as it ends it still writes its place into the config
    // folder.
    window_.reset();
    ui::setMessageBoxHook({});
    ui::setYesNoBoxHook({});
    ui::setOpenDialogHook({});
    std::filesystem::remove_all(dir_);
}

ui::Control WindowTest::control(int id) const {
    const ui::Window& w = window_->window();
    if (id == ids::addressEdit || id == ids::addressList)
        return w.find<ui::TabControl>(ids::sourceTabs).find<ui::Control>(id);
    return w.find<ui::Control>(id);
}

std::string WindowTest::editText() const {
    return control(ids::addressEdit).text(100000);
}

void WindowTest::selectTab(int index) {
    auto* bar = widget(ids::sourceTabs)->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    bar->setCurrentIndex(index);
}

void WindowTest::selectEntry(int index) {
    auto* list = qobject_cast<QListWidget*>(widget(ids::deviceList));
    ASSERT_TRUE(list);
    list->setCurrentRow(index);
}

void WindowTest::drop(const std::vector<std::string>& nativePaths, QPoint at) {
    // The events below hold only a pointer to this data, so it has to outlive both sends.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : nativePaths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    // Takes the first path, so nativePaths must not be empty.
    mime.setText(urls.front().toString());  // as file managers offer it
    // The drop goes where the window system sends it: to the innermost widget under the point that accepts
    // drops, else up to the window.
    QWidget* top = window_->window().widget();
    QWidget* target = top->childAt(at);
    if (!target) target = top;
    while (!target->isWindow() && !target->acceptDrops()) target = target->parentWidget();
    const QPoint local = target->mapFrom(top, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a target that refuses the enter event never gets the drop.
    if (!enter.isAccepted()) return;
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

void WindowTest::click(int buttonId) {
    window_->window().find<ui::Button>(buttonId).click();
}

bool WindowTest::push() {
    click(ids::pushButton);
    // Also true at once when the click started no push, for example with an empty device list,
    // which only shows a box.
    return ui::test::turnEventsUntil([&] { return !window_->pushRunning(); }, 15000);
}

void WindowTest::shortDiscovery(MainWindowOptions& options) {
    options.discovery.searchWindowMs = 1000;
    options.discovery.listenWindowMs = 1000;
    options.discovery.mdnsWindowMs = 1000;
    options.discovery.description = {1000, 1000};
}

bool WindowTest::discoveryEnded() {
    return ui::test::turnEventsUntil(
        [&] {
            // A wait of 0 only asks, so the event loop keeps turning between looks. With no runs
            // at all the answer is true.
            for (const auto& run : window_->discoveryRuns())
                if (!run->waitEnded(0)) return false;
            return true;
        },
        10000);
}

std::shared_ptr<discovery::CastDevice> WindowTest::addDevice(const FakeDevice& device, bool attach) {
    auto record = std::make_shared<discovery::CastDevice>();
    record->update([&](discovery::CastDeviceFields& f) {
        f.kind = device.kind;
        EXPECT_TRUE(discovery::copyField(f.ip, device.ip));
        EXPECT_TRUE(discovery::copyField(f.hostPort, device.hostPort));
        EXPECT_TRUE(discovery::copyField(f.friendlyName, device.name));
        f.icon = device.icon;
        f.port = device.port;
        EXPECT_TRUE(discovery::copyField(f.controlPath, device.controlPath));
        EXPECT_TRUE(discovery::copyField(f.renderingControlPath, device.renderingControlPath));
    });
    // The entry is listed by its text alone first; the record joins it by index. The caller keeps
    // the same record, so a later update to it reaches the attached entry.
    const int index = window_->devices()->add(device.hostPort);
    EXPECT_GE(index, 0);
    if (attach) {
        EXPECT_TRUE(window_->devices()->attach(index, record));
    }
    return record;
}

void WindowTest::answerOpenDialogs(std::optional<std::vector<std::string>> nativePaths) {
    // The paths are captured by value because the hook outlives this call: it gives the same
    // answer to each dialog until it is replaced or TearDown clears it.
    ui::setOpenDialogHook(
        [this, nativePaths](const ui::OpenFileRequest& request) -> std::optional<std::vector<ui::FilePath>> {
            openRequests_.push_back(request);
            if (!nativePaths) return std::nullopt;
            std::vector<ui::FilePath> picked;
            for (const std::string& p : *nativePaths) picked.push_back(ui::filePathFromNative(p));
            return picked;
        });
}

std::filesystem::path WindowTest::writeFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    // Binary mode keeps the \r\n of the lists as given. The temporary stream closes at the end of
    // the statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace mivuno::app::test
