// The real main window for one test, shown offscreen: device ports that record instead of sending, message
// boxes and dialogs answered by hooks, a list file and local addresses of the test's own, and the user's ways
// in (a click on a tab, a click on a device entry, files dropped on the window).
#pragma once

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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivuno::app::test {

struct CastCall {
    enum class Via { upnp, fling } via;
    std::string hostPort;
    std::string address;  // UTF-8, as the session hands it to the device's port
    bool emptyMetadata = false;
};

// The window's device ports in a test: every push recorded, none sent. A push to a renderer goes to the
// port renderer makes, when set (the strip's tests); otherwise it is taken (a renderer reports nothing after
// it, so the strip stays disabled).
class RecordingCast {
  public:
    using RendererPort = std::function<std::shared_ptr<session::DevicePort>(
        const discovery::CastDeviceFields&, platform::StopSignal*)>;
    RendererPort renderer;

    DevicePortMaker maker() {
        return [this](std::shared_ptr<discovery::CastDevice> record,
                      platform::StopSignal* stop) -> std::unique_ptr<session::DevicePort> {
            const discovery::CastDeviceFields device = record->snapshot();
            std::shared_ptr<session::DevicePort> inner;
            if (device.kind == discovery::kUpnpRenderer && renderer) inner = renderer(device, stop);
            return std::make_unique<Recording>(*this, device, std::move(inner));
        };
    }
    // Written by the session's worker; read on the GUI thread once the push has ended (see WindowTest::push).
    std::vector<CastCall> calls;

  private:
    class Recording : public session::DevicePort {
      public:
        Recording(RecordingCast& owner, const discovery::CastDeviceFields& device,
                  std::shared_ptr<session::DevicePort> inner)
            : owner_(owner), device_(device), inner_(std::move(inner)) {}
        session::PortAbilities abilities() const override {
            return inner_ ? inner_->abilities() : session::PortAbilities{false, false};
        }
        session::PushCall push(const cast::MediaOffer& offer) override {
            {
                std::lock_guard<std::mutex> hold(owner_.lock_);
                owner_.calls.push_back(
                    {device_.kind == discovery::kFlingReceiver ? CastCall::Via::fling : CastCall::Via::upnp,
                     std::string(discovery::fieldText(device_.hostPort)), offer.address,
                     offer.emptyMetadata});
            }
            return inner_ ? inner_->push(offer) : session::PushCall{cast::CallResult::done(), true};
        }
        session::DeviceStatus poll(bool withExtras) override {
            return forward(&DevicePort::poll, withExtras);
        }
        cast::CallResult play() override { return forward(&DevicePort::play); }
        cast::CallResult pause() override { return forward(&DevicePort::pause); }
        cast::CallResult stop() override { return forward(&DevicePort::stop); }
        cast::CallResult seek(std::chrono::milliseconds to) override {
            return forward(&DevicePort::seek, to);
        }
        session::VolumeRead volume() override { return forward(&DevicePort::volume); }
        cast::CallResult setVolume(int volume) override { return forward(&DevicePort::setVolume, volume); }
        cast::CallResult setMute(bool mute) override { return forward(&DevicePort::setMute, mute); }

      private:
        template <typename R, typename... A, typename... V>
        R forward(R (DevicePort::*call)(A...), V... values) {
            if (inner_) return ((*inner_).*call)(values...);
            return R{};
        }
        RecordingCast& owner_;
        discovery::CastDeviceFields device_;
        std::shared_ptr<session::DevicePort> inner_;
    };
    std::mutex lock_;
};

// A device as a test puts it in the window's device list: the entry's text and the fields of its record.
struct FakeDevice {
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
    std::shared_ptr<discovery::CastDevice> addDevice(const FakeDevice& device, bool attach = true);
    // Picks files in the next open dialogs (nullopt: cancel), recording each request.
    void answerOpenDialogs(std::optional<std::vector<std::string>> nativePaths);
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes);

    std::filesystem::path dir_;
    std::filesystem::path listFile_;
    std::shared_ptr<RecordingCast> cast_ = std::make_shared<RecordingCast>();
    std::vector<ui::MessageBoxCall> boxes_;
    // The yes/no questions asked, each answered with yes_.
    std::vector<ui::MessageBoxCall> questions_;
    bool yes_ = false;
    std::vector<ui::OpenFileRequest> openRequests_;
    std::shared_ptr<MainWindow> window_;
};

}  // namespace mivuno::app::test
