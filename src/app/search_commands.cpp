// Search and device selection: emptying the device list and starting discovery over the window's ports, and
// showing the selected device's name, icon and the local address a local-file push to it will carry.
#include "app/control_table.h"
#include "app/main_window.h"
#include "discovery/ssdp_message.h"

#include <algorithm>

namespace mivuno::app {

void MainWindow::handleSearch() {
    deviceIcon_.setIcon(defaultIcon_);
    deviceNameLabel_.setText(ansi(kDeviceListTitle));
    // Records of the removed entries stay with whoever holds them (a description thread still writing one).
    if (devices_->count() != 0) devices_->reset();
    // The search thread enables the button again when its search time is over.
    searchButton_.setEnabled(false);
    deviceList_.repaint();
    startDiscovery();
}

void MainWindow::startDiscovery() {
    // Runs whose threads have all ended are let go.
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [](const auto& run) { return run->waitEnded(0); }),
                runs_.end());
    discovery::DiscoveryPorts ports;
    ports.devices = devices_;
    ports.icons = icons_;
    ports.messages = messages_;
    ports.searchEnded = [button = searchButton_]() mutable { button.setEnabled(true); };
    runs_.push_back(discovery::startDiscovery(std::move(ports), options_.discovery));
}

void MainWindow::handleDeviceSelection() {
    const int index = devices_->selection();
    if (index < 0) return;
    // An entry whose record a discovery thread has not attached yet: nothing to show.
    const std::shared_ptr<discovery::CastDevice> record = devices_->recordAt(index);
    if (!record) return;
    const discovery::CastDeviceFields device = record->snapshot();
    // Empty while the description has not arrived.
    deviceNameLabel_.setTextUtf16(discovery::fieldText(device.friendlyName));
    if (device.kind == discovery::kFlingReceiver) {
        deviceIcon_.setIcon(flingIcon_);
    } else {
        auto own = std::dynamic_pointer_cast<const ui::Icon>(device.icon);
        deviceIcon_.setIcon(own ? own : fallbackIcon_);
    }
    addressLabel_.setText(serverAddressFor(device));
}

std::string MainWindow::serverAddressFor(const discovery::CastDeviceFields& device) const {
    // A renderer's ip is filled from its hostPort by the description thread; before that, take it from there.
    std::string ip(discovery::fieldText(device.ip));
    if (ip.empty()) {
        if (auto split = discovery::splitHostPort(discovery::fieldText(device.hostPort))) ip = split->ip;
    }
    std::string address = currentServerAddress_;
    server::pickSubnetAddress(ip, localAddresses_, address);
    return address;
}

}  // namespace mivuno::app
