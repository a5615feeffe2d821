// The device list port over a plain container, for mivuno-cli and the tests. Safe from any thread.
#pragma once

#include "discovery/device_list.h"

#include <mutex>
#include <string>
#include <vector>

namespace mivuno::discovery {

class VectorDeviceList : public DeviceList {
  public:
    struct Entry {
        std::string text;
        std::shared_ptr<CastDevice> record;
    };

    int findPrefix(std::string_view text) override;
    int findExact(std::string_view text) override;
    int add(std::string_view text) override;
    bool attach(int index, std::shared_ptr<CastDevice> record) override;
    std::shared_ptr<CastDevice> recordAt(int index) override;
    int selection() override;
    int count() override;
    void reset() override;

    // Selects the entry at index (-1 for none); false when there is no such entry.
    bool select(int index);
    std::vector<Entry> entries() const;

  private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    int selection_ = -1;
};

}  // namespace mivuno::discovery
