#include "castv2/castv2_frame.h"

#include "castv2_message.pb.h"

namespace mivuno::castv2 {

FrameRead readCastFrame(std::string_view bytes) {
    FrameRead out;
    if (bytes.size() < 4) return out;
    const std::size_t length = std::size_t{static_cast<unsigned char>(bytes[0])} << 24 |
                               std::size_t{static_cast<unsigned char>(bytes[1])} << 16 |
                               std::size_t{static_cast<unsigned char>(bytes[2])} << 8 |
                               std::size_t{static_cast<unsigned char>(bytes[3])};
    if (length > kCastFrameLimit) {
        out.status = FrameStatus::bad;
        out.why = "a frame of " + std::to_string(length) + " bytes (more than 64 KiB)";
        return out;
    }
    if (bytes.size() - 4 < length) return out;
    wire::CastMessage parsed;
    // The partial parse and the check of the required fields apart: the library logs a message without them
    // on stderr otherwise.
    if (!parsed.ParsePartialFromArray(bytes.data() + 4, static_cast<int>(length)) ||
        !parsed.IsInitialized()) {
        out.status = FrameStatus::bad;
        out.why = "a frame that is not a CastMessage";
        return out;
    }
    out.status = FrameStatus::complete;
    out.used = 4 + length;
    out.message.sourceId = parsed.source_id();
    out.message.destinationId = parsed.destination_id();
    out.message.nameSpace = parsed.namespace_();
    out.message.binary = parsed.payload_type() == wire::CastMessage::BINARY;
    out.message.payload = out.message.binary ? parsed.payload_binary() : parsed.payload_utf8();
    return out;
}

std::string castFrame(const CastMessage& message) {
    wire::CastMessage m;
    m.set_protocol_version(wire::CastMessage::CASTV2_1_0);
    m.set_source_id(message.sourceId);
    m.set_destination_id(message.destinationId);
    m.set_namespace_(message.nameSpace);
    if (message.binary) {
        m.set_payload_type(wire::CastMessage::BINARY);
        m.set_payload_binary(message.payload);
    } else {
        m.set_payload_type(wire::CastMessage::STRING);
        m.set_payload_utf8(message.payload);
    }
    const std::string body = m.SerializeAsString();
    const std::size_t n = body.size();
    std::string out{static_cast<char>(n >> 24 & 0xFF), static_cast<char>(n >> 16 & 0xFF),
                    static_cast<char>(n >> 8 & 0xFF), static_cast<char>(n & 0xFF)};
    return out + body;
}

}  // namespace mivuno::castv2
