/*
 * Keeps a list of device addresses in a text file, one per line. Saving and forgetting both
 * normalise the given address, read the file into a list, change that list and write the whole
 * file back. Because the same normalising is applied to the lines read, plain text comparison is
 * enough to find an address. No state is held between calls.
 */
#include "discovery/device_store.h"

#include "discovery/ssdp_message.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mivuno::discovery {
namespace {

constexpr std::size_t kFileLimit = 64 * 1024;

// Builds the file from the list alone, so '#' lines and lines that gave no address are not carried
// over.
SaveResult write(const std::string& path, const std::vector<std::string>& devices) {
    std::string text;
    for (const std::string& d : devices) text.append(d).append("\n");
    // A folder error is not reported here; the result of the write below decides what the caller
    // gets.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return platform::writeWholeFile(path, text) ? SaveResult::ok : SaveResult::writeFailed;
}

}  // namespace

std::string savedDevicesPath() {
    const std::string config = platform::userFolder(platform::UserFolder::config);
    if (config.empty()) return {};
    return config + "/mivuno/devices";
}

std::optional<std::string> unicastSearchAddress(std::string_view text) {
    text = platform::trimWhiteSpace(text);
    if (text.empty()) return std::nullopt;
    const auto split = splitHostPort(text);
    if (!split) return std::nullopt;
    const int port = text.find(':') == std::string_view::npos ? kSsdpPort : split->port;
    return split->ip + ":" + std::to_string(port);
}

std::vector<std::string> readSavedDevices(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    std::string text = platform::readWholeFile(path, 1u << 20).value_or(std::string());
    if (text.size() > kFileLimit) text.resize(kFileLimit);
    std::size_t at = 0;
    while (at < text.size() && out.size() < kSavedDevicesLimit) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = platform::trimWhiteSpace(std::string_view(text).substr(at, end - at));
        // After a last line without a newline this is one past the size, which ends the loop.
        at = end + 1;
        if (line.empty() || line.front() == '#') continue;
        // Duplicates are judged after normalising, so a bare address and the same one with
        // kSsdpPort written out give one entry.
        const auto address = unicastSearchAddress(line);
        if (address && std::find(out.begin(), out.end(), *address) == out.end()) out.push_back(*address);
    }
    return out;
}

SaveResult saveDevice(const std::string& path, std::string_view text) {
    const auto address = unicastSearchAddress(text);
    if (!address) return SaveResult::badAddress;
    std::vector<std::string> devices = readSavedDevices(path);
    // Tested before the limit, so an address already listed gives ok even when the list is full.
    if (std::find(devices.begin(), devices.end(), *address) != devices.end()) return SaveResult::ok;
    if (devices.size() >= kSavedDevicesLimit) return SaveResult::full;
    devices.push_back(*address);
    return write(path, devices);
}

SaveResult forgetDevice(const std::string& path, std::string_view text) {
    const auto address = unicastSearchAddress(text);
    if (!address) return SaveResult::badAddress;
    std::vector<std::string> devices = readSavedDevices(path);
    const auto at = std::find(devices.begin(), devices.end(), *address);
    // Forgetting an address that is not listed succeeds and leaves the file untouched.
    if (at == devices.end()) return SaveResult::ok;
    devices.erase(at);
    return write(path, devices);
}

}  // namespace mivuno::discovery
