// What the window remembers between runs, each in a small file of the configuration folder: its place and
// size, and the device last chosen. A missing or unreadable file, or one that does not read as written,
// is the same as none: the window then starts at its default.
#pragma once

#include "ui/window.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::app {

// The window's folder in the configuration folder (platform::userFolder(config)/mivuno); empty when none
// is known.
std::string defaultConfigFolder();

// "X Y WIDTH HEIGHT MAXIMIZED\n" (MAXIMIZED 0 or 1); a size below the smallest is read as it is (the
// window enlarges it), none below 1 or above 100000, no place beyond ±100000.
std::string windowPlaceText(const ui::WindowPlace& place);
std::optional<ui::WindowPlace> parseWindowPlace(std::string_view text);

// A device as the window finds it again: its address as the device list names it, and a Cast receiver's id,
// which stays the same when its address changes.
struct RememberedDevice {
    std::string hostPort;
    std::string receiverId;  // empty for devices that have none

    bool operator==(const RememberedDevice&) const = default;
};
// "HOSTPORT\nRECEIVERID\n"; the host and port are one line of printable ASCII.
std::string rememberedDeviceText(const RememberedDevice& device);
std::optional<RememberedDevice> parseRememberedDevice(std::string_view text);

// Both in folder (made when missing); the reads give nothing for a missing folder or a bad file, the writes
// false when the file could not be written.
std::optional<ui::WindowPlace> readWindowPlace(const std::string& folder);
bool writeWindowPlace(const std::string& folder, const ui::WindowPlace& place);
std::optional<RememberedDevice> readRememberedDevice(const std::string& folder);
bool writeRememberedDevice(const std::string& folder, const RememberedDevice& device);

}  // namespace mivuno::app
