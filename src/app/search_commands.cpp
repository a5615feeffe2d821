// Search and device selection: emptying the device list and starting discovery over the window's ports (the
// devices saved by address asked by unicast too), and showing the selected device's name, icon and the local
// address a local-file push to it will carry.
#include "app/commands.h"
#include "app/control_table.h"
#include "discovery/device_store.h"
#include "discovery/ssdp_message.h"

#include <algorithm>

namespace mivuno::app {

void handleSearch(WindowParts& w) {
    w.deviceIcon.setIcon(w.defaultIcon);
    w.deviceNameLabel.setText(ansi(kDeviceListTitle));
    // Records of the removed entries stay with whoever holds them (a description thread still writing one).
    if (w.devices->count() != 0) w.devices->reset();
    // The search thread enables the button again when its search time is over.
    w.searchButton.setEnabled(false);
    w.deviceList.repaint();
    startDiscovery(w);
}

void startDiscovery(WindowParts& w) {
    discovery::DiscoveryOptions options = w.options.discovery;
    // The devices file is small (read up to 64 KiB) and local: read on the GUI thread at each Search.
    for (std::string& saved : discovery::readSavedDevices(discovery::savedDevicesPath())) {
        if (std::find(options.unicastSearch.begin(), options.unicastSearch.end(), saved) ==
            options.unicastSearch.end())
            options.unicastSearch.push_back(std::move(saved));
    }
    startDiscoveryRun(w, std::move(options),
                      [button = w.searchButton]() mutable { button.setEnabled(true); });
}

void startDiscoveryRun(WindowParts& w, discovery::DiscoveryOptions options,
                       std::function<void()> searchEnded) {
    // Runs whose threads have all ended are let go.
    w.runs.erase(
        std::remove_if(w.runs.begin(), w.runs.end(), [](const auto& run) { return run->waitEnded(0); }),
        w.runs.end());
    discovery::DiscoveryPorts ports;
    ports.devices = w.devices;
    ports.icons = w.icons;
    ports.messages = w.messages;
    ports.searchEnded = std::move(searchEnded);
    w.runs.push_back(discovery::startDiscovery(std::move(ports), std::move(options)));
}

void handleDeviceSelection(WindowParts& w) {
    const int index = w.devices->selection();
    if (index < 0) return;
    // An entry whose record a discovery thread has not attached yet: nothing to show.
    const std::shared_ptr<discovery::CastDevice> record = w.devices->recordAt(index);
    if (!record) return;
    const discovery::CastDeviceFields device = record->snapshot();
    rememberDevice(w, device);
    // Empty while the description has not arrived.
    w.deviceNameLabel.setTextUtf16(discovery::fieldText(device.friendlyName));
    if (device.kind == discovery::kFlingReceiver) {
        w.deviceIcon.setIcon(w.flingIcon);
    } else if (device.kind == discovery::kCastReceiver) {
        w.deviceIcon.setIcon(w.castReceiverIcon);
    } else {
        auto own = std::dynamic_pointer_cast<const WindowIcon>(device.icon);
        w.deviceIcon.setIcon(own && own->picture() ? own->picture() : w.fallbackIcon);
    }
    const std::string ip = deviceIpOf(device);
    w.addressLabel.setText(
        w.offer->addressFor(server::OfferedDevice{ip, discovery::fieldText(device.localIp)}));
}

std::string deviceIpOf(const discovery::CastDeviceFields& device) {
    // A renderer's ip is filled from its hostPort by the description thread; before that, take it from there.
    std::string ip(discovery::fieldText(device.ip));
    if (ip.empty()) {
        if (auto split = discovery::splitHostPort(discovery::fieldText(device.hostPort))) ip = split->ip;
    }
    return ip;
}

}  // namespace mivuno::app
