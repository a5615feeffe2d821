// The framing of a Cast receiver's control connection: each message is a 4-byte big-endian length and that
// many bytes of a CastMessage protobuf. Pure functions over bytes; the connection is in castv2_client.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::castv2 {

// Frames longer than this end the connection: no message of the namespaces spoken here comes near it.
inline constexpr std::size_t kCastFrameLimit = 64 * 1024;

inline constexpr const char* kNamespaceConnection = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* kNamespaceHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* kNamespaceReceiver = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* kNamespaceMedia = "urn:x-cast:com.google.cast.media";

struct CastMessage {
    std::string sourceId;
    std::string destinationId;
    std::string nameSpace;
    bool binary = false;  // a binary payload (payload holds its bytes); the namespaces here send text
    std::string payload;  // payload_utf8, or payload_binary when binary
};

enum class FrameStatus {
    complete,    // one message read; `used` bytes consumed
    incomplete,  // more bytes are needed
    bad,         // the length is over kCastFrameLimit, or the bytes are not a CastMessage
};

struct FrameRead {
    FrameStatus status = FrameStatus::incomplete;
    std::size_t used = 0;
    CastMessage message;
    std::string why;  // for bad: what was wrong, in English
};

// Reads the first frame of bytes.
FrameRead readCastFrame(std::string_view bytes);

// The frame of message: length and protobuf bytes.
std::string castFrame(const CastMessage& message);

}  // namespace mivuno::castv2
