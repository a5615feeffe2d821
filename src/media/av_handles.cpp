#include "media/av_handles.h"

#include "platform/environment.h"

#include <mutex>
#include <new>

namespace mivuno::media {

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto wanted = platform::environmentValue("MIVUNO_FFMPEG_LOG");
        av_log_set_level(wanted == "1" ? AV_LOG_WARNING : AV_LOG_FATAL);
    });
}

}  // namespace mivuno::media
