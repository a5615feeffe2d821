// The devices the user added by address, saved in a file of their own ($XDG_CONFIG_HOME/mivuno/devices, one
// "IP" or "IP:PORT" a line) so that every Search asks them again with a unicast M-SEARCH.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::discovery {

// At most this many devices are saved, and the file is read up to 64 KiB; more is ignored.
inline constexpr std::size_t kSavedDevicesLimit = 256;

// mivuno/devices in the user's configuration folder (platform::UserFolder::config: $XDG_CONFIG_HOME, else
// HOME/.config, HOME from the password database when the environment has none); empty when none is known.
std::string savedDevicesPath();

// "A.B.C.D" or "A.B.C.D:PORT" (blanks around it ignored) as the "IP:PORT" the unicast search is sent to, the
// port 1900 when none is given; nullopt for anything else.
std::optional<std::string> unicastSearchAddress(std::string_view text);

// The saved devices as "IP:PORT", in the file's order, each once. Lines that are empty, begin with "#" or are
// no address are skipped. A missing or unreadable file gives none.
std::vector<std::string> readSavedDevices(const std::string& path);

enum class SaveResult { ok, badAddress, full, writeFailed };

// Adds the device at text to the file (nothing changes when it is saved already) or removes it. The file is
// replaced whole through a temporary file, its folder made when missing; on any failure it stays as it was.
SaveResult saveDevice(const std::string& path, std::string_view text);
SaveResult forgetDevice(const std::string& path, std::string_view text);

}  // namespace mivuno::discovery
