// The real main window for one test, shown offscreen: a cast port that records instead of sending, message
// boxes and dialogs answered by hooks, a list file and local addresses of the test's own, and the user's ways
// in (a click on a tab, a click on a device entry, files dropped on the window).
#pragma once

#include "app/cast_port.h"
#include "app/control_table.h"
#include "app/main_window.h"
#include "gui_wait.h"
#include "image_bytes.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <QColor>
#include <QPoint>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mivuno::app::test {

struct CastCall {
    enum class Via { upnp, fling } via;
    std::string hostPort;
    std::string address;
};

class RecordingCast : public CastPort {
  public:
    cast::PushResult castToUpnpRenderer(const discovery::CastDevice& device, const cast::MediaOffer& offer,
                                        platform::MessageSink&) override {
        calls.push_back({CastCall::Via::upnp, hostPortOf(device), offer.address});
        return done();
    }
    cast::PushResult castToFlingReceiver(const discovery::CastDevice& device,
                                         std::string_view address) override {
        calls.push_back({CastCall::Via::fling, hostPortOf(device), std::string(address)});
        return done();
    }
    // Written by the push worker; read on the GUI thread once the push has ended (see WindowTest::push).
    std::vector<CastCall> calls;

  private:
    static cast::PushResult done() {
        cast::PushResult result;
        result.status = cast::PushStatus::done;
        return result;
    }
    static std::string hostPortOf(const discovery::CastDevice& device) {
        return std::string(discovery::fieldText(device.snapshot().hostPort));
    }
};

struct DeviceSpec {
    discovery::DeviceKind kind = discovery::kUpnpRenderer;
    std::string ip;        // empty: not filled yet
    std::string hostPort;  // the entry's text
    std::u16string name;   // empty: no description yet
    std::shared_ptr<const discovery::DeviceIcon> icon;
    int port = 0;                           // 0: not filled yet
    std::string controlPath = {};           // empty: not filled yet
    std::string renderingControlPath = {};  // empty: the device has no RenderingControl
};

using ui::test::pngBytes;  // a 16x16 PNG of one colour, as a device serves its icon

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Changes the options the window is made with.
    virtual void configure(MainWindowOptions&) {}

    MainWindow& main() { return *window_; }
    ui::Control control(int id) const;  // on the window or inside the tabs
    QWidget* widget(int id) const { return control(id).widget(); }
    std::string editText() const;

    // The user's ways in.
    void selectTab(int index);
    void selectEntry(int index);
    // Files dropped at a point of the window (by default on the edit).
    void drop(const std::vector<std::string>& nativePaths, QPoint at = QPoint(150, 200));
    void click(int buttonId);
    // Presses Push and turns the event loop until the push's worker has ended (bounded); false if it did not.
    bool push();

    // Discovery windows short enough for a test (search, listen and mDNS 1 s, description and icon 1 s each).
    static void shortDiscovery(MainWindowOptions& options);
    // Turns the event loop until every thread of every discovery run has ended (bounded); false if not.
    bool discoveryEnded();

    // An entry as discovery lists it, with its record attached (or not, with attach false).
    std::shared_ptr<discovery::CastDevice> addDevice(const DeviceSpec& spec, bool attach = true);
    // Picks files in the next open dialogs (nullopt: cancel), recording each request.
    void answerOpenDialogs(std::optional<std::vector<std::string>> nativePaths);
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes);

    std::filesystem::path dir_;
    std::filesystem::path listFile_;
    std::shared_ptr<RecordingCast> cast_ = std::make_shared<RecordingCast>();
    std::vector<ui::MessageBoxCall> boxes_;
    std::vector<ui::OpenFileRequest> openRequests_;
    std::shared_ptr<MainWindow> window_;
};

}  // namespace mivuno::app::test
