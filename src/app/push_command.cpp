// Push: the address from the first source that applies (the selected list row while tab 1 is in front, the
// edit's text, or the local file served by the media server), handed with the selected device to the cast
// operation of its kind.
#include "app/control_table.h"
#include "app/main_window.h"
#include "platform/text.h"
#include "server/media_address.h"

#include <limits>

namespace mivuno::app {
namespace {

// Texts are read whole: an address or a path cut to a buffer would name another stream or file.
constexpr std::size_t kWholeText = std::numeric_limits<std::size_t>::max();

}  // namespace

void MainWindow::handlePush() {
    if (devices_->count() == 0) return showError("投屏设备列表为空");
    const int selected = devices_->selection();
    if (selected < 0) return showError("请选择投屏设备");
    const std::shared_ptr<discovery::CastDevice> record = devices_->recordAt(selected);
    if (!record) return;
    const discovery::CastDeviceFields device = record->snapshot();
    const std::optional<std::string> address = pushAddress(device);
    if (!address) return;
    switch (device.kind) {
        case discovery::kUpnpRenderer:
            cast_->castToUpnpRenderer(*record, *address, *messages_);
            break;
        case discovery::kFlingReceiver:
            cast_->castToFlingReceiver(*record, *address);
            break;
        default:
            break;
    }
}

std::optional<std::string> MainWindow::pushAddress(const discovery::CastDeviceFields& device) {
    // The visibility comes first: on tab 1 the list row is pushed even in local-file mode.
    if (!addressEdit_.isVisible()) {
        const int row = addressList_.firstSelected();
        if (row < 0) {
            showError("没有选定地址");
            return std::nullopt;
        }
        return addressList_.text(row, 1, kWholeText);
    }
    // A typed or pasted address goes as it stands, line breaks included.
    if (addressEdit_.isEnabled()) return addressEdit_.text(kWholeText);
    return localFileAddress(device);
}

std::optional<std::string> MainWindow::localFileAddress(const discovery::CastDeviceFields& device) {
    // A network may have come up since the start.
    if (localAddresses_.empty()) listLocalAddresses();
    const std::string host = serverAddressFor(device);
    if (host.empty()) {
        showError("没有可用的本机网络地址");
        return std::nullopt;
    }
    if (host != currentServerAddress_) {
        currentServerAddress_ = host;
        ++serverRestarts_;
        server::restartMediaServer(mediaServer_);
    } else {
        startServerIfStopped();
    }
    // The port of the listener started last: after a restart, the new one's once it listens.
    std::uint16_t port = server::mediaServerPort(mediaServer_);
    if (port == 0) {
        // The listener could not set up: one more try.
        server::startMediaServer(mediaServer_);
        port = server::mediaServerPort(mediaServer_);
    }
    if (port == 0) {
        showError("本地媒体服务未能启动");
        return std::nullopt;
    }
    addressLabel_.setText(currentServerAddress_);

    const std::string path = addressEdit_.text(kWholeText);
    const bool chosen = localFile_ && localFile_->ansi == path;
    server::setMediaFile(mediaServer_, path, chosen ? localFile_->native : std::string());
    // The name only makes the address readable (the server ignores the request path); percent-encoded.
    const std::string nameUtf8 = chosen ? std::string(server::mediaFileName(localFile_->native))
                                        : platform::ansiToUtf8(server::mediaFileName(path));
    return server::mediaAddress(currentServerAddress_, port, nameUtf8);
}

}  // namespace mivuno::app
