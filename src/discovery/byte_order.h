// Reading unsigned integers of fixed byte order from image bytes; the caller has checked that the bytes are
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivuno::discovery::bytes {

inline std::uint32_t at(std::string_view b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}
inline std::uint32_t be16(std::string_view b, std::size_t i) {
    return at(b, i) << 8 | at(b, i + 1);
}
inline std::uint32_t be32(std::string_view b, std::size_t i) {
    return be16(b, i) << 16 | be16(b, i + 2);
}
inline std::uint32_t le16(std::string_view b, std::size_t i) {
    return at(b, i) | at(b, i + 1) << 8;
}
inline std::uint32_t le32(std::string_view b, std::size_t i) {
    return le16(b, i) | le16(b, i + 2) << 16;
}

}  // namespace mivuno::discovery::bytes
