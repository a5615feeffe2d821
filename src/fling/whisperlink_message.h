// The whisperlink cast to a Fling receiver as bytes: the fixed HTTP/1.0 request header for "/whisperlink" and
// the Thrift binary (strict) call setMediaSource that follows it on the same connection. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivuno::fling {

inline constexpr std::size_t kWhisperlinkHeaderSize = 334;
// The call without the escaped address: fixed head, 4-byte length, fixed tail with the metadata text.
inline constexpr std::size_t kMediaMetadataSize = 88;
inline constexpr std::size_t kSetMediaSourceFixedSize = 197 + kMediaMetadataSize;

std::string_view whisperlinkRequestHeader();

// The setMediaSource call for address: field 1 is the address after escapeAmpersands, bytes as they are
// (ANSI, no conversion); fields 2 to 5 never change. kSetMediaSourceFixedSize + L bytes, L the escaped
// length, sized to the address. A Thrift string's length is a signed 32-bit count: the escaped address must
// stay below 2 GiB.
std::string buildSetMediaSourceCall(std::string_view address);

}  // namespace mivuno::fling
