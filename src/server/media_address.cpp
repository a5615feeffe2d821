/*
 * Joins host, port and name into one address; only the name passes through the encoder, so the
 * host goes in as given.
 */
#include "server/media_address.h"

namespace mivuno::server {

std::string percentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would index outside
        // kHex; unsigned, it gives 12 and 3, "%C3".
        auto u = static_cast<unsigned char>(c);
        bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '-' || u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

std::string mediaAddress(std::string_view host, std::uint16_t port, std::string_view fileNameUtf8) {
    std::string out = "http://";
    out += host;
    out += ':';
    out += std::to_string(port);
    out += '/';
    // A '/' or '?' in the name becomes %2F or %3F, so it stays one path segment.
    out += percentEncode(fileNameUtf8);
    return out;
}

}  // namespace mivuno::server
