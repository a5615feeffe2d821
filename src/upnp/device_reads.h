// What is read from a renderer once for the program's run (its Sink, its seek units), one entry per device by
// its "IP:PORT" and description path, behind one lock. A read that got no answer is not kept, so the next
// call asks again.
#pragma once

#include "discovery/cast_device.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace mivuno::upnp {

template <typename Value>
class DeviceReads {
  public:
    // The value kept for the device, else read()'s, which is kept when kept(value) says the device answered.
    // The read runs without the lock held: a slow renderer holds up no other device.
    template <typename Read, typename Kept>
    Value of(const discovery::CastDeviceFields& device, Read read, Kept kept) {
        const std::string key = std::string(discovery::fieldText(device.hostPort)) +
                                std::string(discovery::fieldText(device.descriptionPath));
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (const auto known = read_.find(key); known != read_.end()) return known->second;
        }
        Value value = read();
        if (kept(value)) {
            std::lock_guard<std::mutex> hold(lock_);
            read_.emplace(key, value);
        }
        return value;
    }

  private:
    std::mutex lock_;
    std::unordered_map<std::string, Value> read_;
};

}  // namespace mivuno::upnp
