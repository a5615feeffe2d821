#include "remote/remote_token.h"

#include "platform/files.h"
#include "platform/random_bytes.h"
#include "platform/text.h"
#include "platform/user_folders.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace mivuno::remote {
namespace {

// Gives the file the rights 0600: only the user reads or writes it.
bool makePrivate(const std::string& path) {
    std::error_code error;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    return !error;
}

// Writes token to path so that nobody but the user can read it: the file is made (empty) and made private
// before the token goes in, and the replace keeps its rights.
bool keepToken(const std::string& path, const std::string& token) {
    if (platform::makeFolders(std::filesystem::path(path).parent_path().string())) return false;
    { std::ofstream create(path, std::ios::app); }
    if (!makePrivate(path)) return false;
    return !platform::replaceFileAtomically(path, token + "\n").has_value();
}

}  // namespace

std::optional<std::string> newToken() {
    const std::optional<std::string> bytes = platform::randomBytes(kTokenBytes);
    if (!bytes) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : *bytes) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

bool isToken(std::string_view text) {
    if (text.size() != kTokenBytes * 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string tokenFilePath() {
    const std::string folder = platform::userFolder(platform::UserFolder::config);
    return folder.empty() ? std::string() : folder + "/mivuno/remote-token";
}

std::optional<std::string> loadOrMakeToken(const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (const std::optional<std::string> kept = platform::readWholeFile(path, 1024)) {
        const std::string_view token = platform::trimWhiteSpace(*kept);
        // A file someone made readable to others is made private again.
        if (isToken(token) && makePrivate(path)) return std::string(token);
    }
    return renewToken(path);
}

std::optional<std::string> renewToken(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::optional<std::string> token = newToken();
    if (!token || !keepToken(path, *token)) return std::nullopt;
    return token;
}

std::string pageAddress(std::string_view ip, std::uint16_t port, std::string_view token) {
    return "http://" + std::string(ip) + ":" + std::to_string(port) + "/?t=" + std::string(token);
}

}  // namespace mivuno::remote
