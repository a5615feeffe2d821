/*
 * Turns the window's place and the last device into short texts and back, and keeps each text in
 * its own file of a given folder. A read passes the file's text to a parser that gives a whole
 * value or nothing, so a damaged file cannot yield a half-filled one. A write makes the folder
 * first, then replaces the file atomically. The text and parse functions touch no file and work
 * alone.
 */
#include "app/window_memory.h"

#include "platform/files.h"
#include "platform/user_folders.h"

#include <charconv>
#include <vector>

namespace mivuno::app {
namespace {

// Both names start with a slash because they are appended to the folder as they stand.
constexpr std::string_view kPlaceFile = "/window-place";
constexpr std::string_view kDeviceFile = "/last-device";
// Both files are a line or two; anything larger is not one of them.
constexpr std::size_t kFileLimit = 4096;
constexpr int kPlaceLimit = 100000;

// The blank-separated words of text.
std::vector<std::string_view> words(std::string_view text) {
    // The words are views into text and hold only as long as it does.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\t') ++end;
        // The newline that ends a written line leaves an empty last word; adding it would break
        // the count of five in parseWindowPlace.
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::optional<int> number(std::string_view word, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // An overflow sets error, and "12a" stops before the word's end; both are refused rather than
    // cut to a number.
    if (error != std::errc() || end != word.data() + word.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// Blanks and bytes above 127 fail, whether char is signed or not. Empty text passes, as a device
// without a receiver id needs.
bool printableAscii(std::string_view text) {
    for (char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::optional<std::string> readSmallFile(const std::string& folder, std::string_view name) {
    // With an empty folder the path would be "/window-place", in the root of the file system.
    if (folder.empty()) return std::nullopt;
    return platform::readWholeFile(folder + std::string(name), kFileLimit);
}

bool writeSmallFile(const std::string& folder, std::string_view name, std::string_view text) {
    // Both platform calls give a value that tests true on failure, hence the negation below.
    if (folder.empty() || platform::makeFolders(folder)) return false;
    return !platform::replaceFileAtomically(folder + std::string(name), text);
}

}  // namespace

std::string defaultConfigFolder() {
    const std::string config = platform::userFolder(platform::UserFolder::config);
    return config.empty() ? std::string() : config + "/mivuno";
}

std::string windowPlaceText(const ui::WindowPlace& place) {
    return std::to_string(place.x) + ' ' + std::to_string(place.y) + ' ' + std::to_string(place.width) + ' ' +
           std::to_string(place.height) + ' ' + (place.maximized ? '1' : '0') + '\n';
}

std::optional<ui::WindowPlace> parseWindowPlace(std::string_view text) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() != 5) return std::nullopt;
    const auto x = number(w[0], -kPlaceLimit, kPlaceLimit);
    const auto y = number(w[1], -kPlaceLimit, kPlaceLimit);
    const auto width = number(w[2], 1, kPlaceLimit);
    const auto height = number(w[3], 1, kPlaceLimit);
    const auto maximized = number(w[4], 0, 1);
    if (!x || !y || !width || !height || !maximized) return std::nullopt;
    return ui::WindowPlace{*x, *y, *width, *height, *maximized == 1};
}

std::string rememberedDeviceText(const RememberedDevice& device) {
    return device.hostPort + '\n' + device.receiverId + '\n';
}

std::optional<RememberedDevice> parseRememberedDevice(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    RememberedDevice device;
    device.hostPort = std::string(text.substr(0, end));
    std::string_view rest = text.substr(end + 1);
    const std::size_t idEnd = rest.find('\n');
    // Without a second newline idEnd is npos and substr takes all the rest: "tv:80\n" gives host
    // "tv:80" and an empty id. Text after a second newline is ignored.
    device.receiverId = std::string(rest.substr(0, idEnd));
    if (device.hostPort.empty() || !printableAscii(device.hostPort) || !printableAscii(device.receiverId))
        return std::nullopt;
    return device;
}

std::optional<ui::WindowPlace> readWindowPlace(const std::string& folder) {
    const std::optional<std::string> text = readSmallFile(folder, kPlaceFile);
    return text ? parseWindowPlace(*text) : std::nullopt;
}

bool writeWindowPlace(const std::string& folder, const ui::WindowPlace& place) {
    return writeSmallFile(folder, kPlaceFile, windowPlaceText(place));
}

std::optional<RememberedDevice> readRememberedDevice(const std::string& folder) {
    const std::optional<std::string> text = readSmallFile(folder, kDeviceFile);
    return text ? parseRememberedDevice(*text) : std::nullopt;
}

bool writeRememberedDevice(const std::string& folder, const RememberedDevice& device) {
    return writeSmallFile(folder, kDeviceFile, rememberedDeviceText(device));
}

}  // namespace mivuno::app
