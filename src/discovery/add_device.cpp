#include "discovery/add_device.h"

#include <deque>
#include <map>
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

// hostPort -> local address, the oldest forgotten past kLimit entries.
class FoundOnTable {
  public:
    void remember(std::string_view hostPort, std::string_view localIp) {
        std::lock_guard<std::mutex> hold(lock_);
        auto [at, added] = table_.insert_or_assign(std::string(hostPort), std::string(localIp));
        if (added) order_.push_back(at->first);
        while (order_.size() > kLimit) {
            table_.erase(order_.front());
            order_.pop_front();
        }
    }
    std::string find(std::string_view hostPort) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto at = table_.find(hostPort);
        return at == table_.end() ? std::string() : at->second;
    }

  private:
    static constexpr std::size_t kLimit = 1024;
    std::mutex lock_;
    std::map<std::string, std::string, std::less<>> table_;
    std::deque<std::string> order_;
};

FoundOnTable& foundOn() {
    static FoundOnTable table;
    return table;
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
    // Remembered before the add, so that whoever sees the entry can already find the address.
    if (!localIp.empty()) foundOn().remember(hostPort, localIp);
    return addIfNew(list, fields);
}

std::shared_ptr<CastDevice> addFlingReceiver(DeviceList& list, const CastDeviceFields& fields) {
    CastDeviceFields complete = fields;
    complete.kind = kFlingReceiver;
    if (fieldText(complete.hostPort).empty()) return nullptr;
    return addIfNew(list, complete);
}

std::string localIpFoundOn(std::string_view hostPort) {
    return foundOn().find(hostPort);
}

}  // namespace mivuno::discovery
