// What the device list shows beside each entry's address (the device's name, once its description gave
// one), and the device last chosen, chosen again when a search finds it while nothing is chosen.
#include "app/commands.h"
#include "app/control_table.h"
#include "platform/text.h"

namespace mivuno::app {

std::u16string deviceEntryLabel(const discovery::CastDeviceFields& device) {
    const std::u16string_view name = discovery::fieldText(device.friendlyName);
    if (name.empty()) return {};
    const std::string ip = deviceIpOf(device);
    std::u16string label(name);
    label += kNameAddressSeparator;
    label += platform::utf8ToUtf16(ip.empty() ? discovery::fieldText(device.hostPort) : ip);
    return label;
}

bool isRememberedDevice(const RememberedDevice& remembered, const discovery::CastDeviceFields& device) {
    if (!remembered.receiverId.empty() && discovery::fieldText(device.receiverId) == remembered.receiverId)
        return true;
    return discovery::fieldText(device.hostPort) == remembered.hostPort;
}

void rememberDevice(WindowParts& w, const discovery::CastDeviceFields& device) {
    RememberedDevice chosen{std::string(discovery::fieldText(device.hostPort)),
                            std::string(discovery::fieldText(device.receiverId))};
    if (w.lastDevice == chosen) return;
    w.lastDevice = chosen;
    writeRememberedDevice(w.configFolder, chosen);
}

void refreshDeviceEntries(WindowParts& w) {
    const int n = w.deviceList.count();
    int found = -1;
    for (int i = 0; i < n; ++i) {
        // GUI thread: the list's calls run at once, and each record's lock is held only for its snapshot.
        const std::shared_ptr<discovery::CastDevice> record = w.devices->recordAt(i);
        if (!record) continue;
        const discovery::CastDeviceFields device = record->snapshot();
        w.deviceList.setItemLabel(i, deviceEntryLabel(device));
        if (found < 0 && w.lastDevice && isRememberedDevice(*w.lastDevice, device)) found = i;
    }
    if (found >= 0 && w.deviceList.currentSelection() < 0) {
        w.deviceList.setCurrentSelection(found);
        handleDeviceSelection(w);
    }
}

}  // namespace mivuno::app
