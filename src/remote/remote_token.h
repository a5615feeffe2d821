// The remote page's token: 128 random bits from the system's random source as 32 hexadecimal digits, kept in
// a file of the user's configuration folder that only the user may read, and the address with it that the QR
// code shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::remote {

inline constexpr std::size_t kTokenBytes = 16;

// A new token; nullopt when the system gives no random bytes.
std::optional<std::string> newToken();

// True for what newToken makes: 32 lowercase hexadecimal digits.
bool isToken(std::string_view text);

// The token file: the configuration folder's "mivuno/remote-token"; empty when no folder is known.
std::string tokenFilePath();

// The token kept at path, or a new one written there when the file is missing or holds no token. nullopt
// when none can be read or made and kept.
std::optional<std::string> loadOrMakeToken(const std::string& path);

// Makes a new token and keeps it at path (the old one is refused from then on by a server started with the
// new one); nullopt when it cannot be made or kept.
std::optional<std::string> renewToken(const std::string& path);

// "http://IP:PORT/?t=TOKEN", the address the QR code carries.
std::string pageAddress(std::string_view ip, std::uint16_t port, std::string_view token);

}  // namespace mivuno::remote
