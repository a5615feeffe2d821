#include "discovery/add_device.h"

#include <mutex>

namespace mivuno::discovery {
namespace {

// Makes the find and the add one step among all discovery threads, so that two threads meeting the same new
// device at once give one entry. The GUI thread never takes it, so a discovery thread waiting for the GUI
// thread while holding it cannot deadlock.
std::mutex& findAndAddLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CastDevice> addIfNew(DeviceList& list, const CastDeviceFields& fields) {
    const std::string_view hostPort = fieldText(fields.hostPort);
    auto record = std::make_shared<CastDevice>();
    record->update([&](CastDeviceFields& f) { f = fields; });
    std::lock_guard<std::mutex> hold(findAndAddLock());
    if (list.findExact(hostPort) >= 0) return nullptr;
    const int index = list.add(hostPort);
    if (index < 0 || !list.attach(index, record)) return nullptr;
    return record;
}

}  // namespace

bool SeenHostPorts::accept(std::string_view text) {
    if (text.empty() || seen_.find(text) != seen_.end()) return false;
    if (seen_.size() < kLimit) seen_.emplace(text);
    return true;
}

std::shared_ptr<CastDevice> addUpnpRenderer(DeviceList& list, std::string_view hostPort,
                                            std::string_view descriptionPath, std::string_view localIp) {
    CastDeviceFields fields;
    fields.kind = kUpnpRenderer;
    if (!copyField(fields.hostPort, hostPort) || !copyField(fields.descriptionPath, descriptionPath))
        return nullptr;
    // The system gives dotted IPv4 texts; one longer than its field is left out, and the offer then picks by
    // the renderer's /24 as it does for a renderer found without a local address.
    copyField(fields.localIp, localIp);
    return addIfNew(list, fields);
}

namespace {

std::shared_ptr<CastDevice> addComplete(DeviceList& list, const CastDeviceFields& fields, DeviceKind kind) {
    CastDeviceFields complete = fields;
    complete.kind = kind;
    if (fieldText(complete.hostPort).empty()) return nullptr;
    return addIfNew(list, complete);
}

}  // namespace

std::shared_ptr<CastDevice> addFlingReceiver(DeviceList& list, const CastDeviceFields& fields) {
    return addComplete(list, fields, kFlingReceiver);
}

std::shared_ptr<CastDevice> addCastReceiver(DeviceList& list, const CastDeviceFields& fields) {
    return addComplete(list, fields, kCastReceiver);
}

}  // namespace mivuno::discovery
