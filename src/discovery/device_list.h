// The device list port: the registry of found cast targets, one entry per device, its text the device's
// hostPort and its record attached to it. The window implements it over its device list box (every call
// carried to the GUI thread while the caller waits); mivuno-cli and the tests use VectorDeviceList.
// Called from any thread: the discovery threads add, the GUI thread selects and resets.
#pragma once

#include "discovery/cast_device.h"

#include <memory>
#include <string_view>

namespace mivuno::discovery {

class DeviceList {
  public:
    virtual ~DeviceList() = default;

    // Index of the first entry, from the top, whose text begins with text (letter case ignored); -1 when
    // none. For looking an entry up; the duplicate test of the discovery threads is findExact.
    virtual int findPrefix(std::string_view text) = 0;
    // Index of the first entry whose text is exactly text; -1 when none. The discovery threads' duplicate
    // test. The default asks recordAt entry by entry and compares the records' hostPort (every entry the
    // discovery threads make has its record attached before they find again); a list whose every call is a
    // trip to another thread should do it in one step.
    virtual int findExact(std::string_view text);
    // Appends an entry (the list is not sorted) with no record yet; returns its index, -1 when it cannot.
    virtual int add(std::string_view text) = 0;
    // Attaches record to the entry at index. Refused (false) when there is no such entry, when the entry has
    // a record already or when its text is not the record's hostPort: the list was reset and refilled between
    // the add and this call, and the record must not be given to another device's entry.
    virtual bool attach(int index, std::shared_ptr<CastDevice> record) = 0;
    // The record of the entry at index; null while none is attached or when there is no such entry.
    virtual std::shared_ptr<CastDevice> recordAt(int index) = 0;
    // Index of the selected entry, -1 when none.
    virtual int selection() = 0;
    virtual int count() = 0;
    // Removes every entry. Records stay valid for whoever still holds them (a description thread).
    virtual void reset() = 0;
};

inline int DeviceList::findExact(std::string_view text) {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const auto record = recordAt(i);
        if (record && fieldText(record->snapshot().hostPort) == text) return i;
    }
    return -1;
}

}  // namespace mivuno::discovery
