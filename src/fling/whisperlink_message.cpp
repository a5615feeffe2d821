#include "fling/whisperlink_message.h"

#include "fling/escape_ampersands.h"

#include <cstdint>

namespace mivuno::fling {
namespace {

constexpr std::string_view kHeader =
    "POST /whisperlink HTTP/1.0\r\n"
    "x-amzn-dev-uuid:801AADC9445F7F1B06378A2DDA3FE52A\r\n"
    "x-amzn-dev-name:\r\n"
    "x-amzn-dev-type:0\r\n"
    "x-amzn-dev-version:0\r\n"
    "x-amzn-svc-uuid:amzn.thin.pl\r\n"
    "x-amzn-svc-version:0\r\n"
    "x-amzn-channel:inet\r\n"
    "x-amzn-connection-id:6391\r\n"
    "x-amzn-connection-version:0\r\n"
    "x-amzn-connection-metadata:{\"unsecurePort\":39261,\"securePort\":0}\r\n"
    "\r\n";
static_assert(kHeader.size() == kWhisperlinkHeaderSize);

constexpr std::string_view kMetadata =
    "{\"title\":\"TevaroMivuno\",\"description\":\"\",\"type\":\"video/"
    "mp4\",\"poster\":\"\",\"noreplay\":true}";
constexpr std::string_view kSender =
    "{\"Manufacturer\":\"Google\",\"DeviceModel\":\"Pixel\",\"OSVersion\":\"Android-11\","
    "\"PackageName\":\"Android-com.tevaro\",\"FlingSDKVersion\":\"Android-1.4.0\"}";
static_assert(kMetadata.size() == kMediaMetadataSize);
static_assert(kSender.size() == 141);

// Thrift binary protocol field types.
constexpr char kBool = 2;
constexpr char kString = 11;
constexpr char kStop = 0;

void putU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void putFieldHead(std::string& out, char type, std::uint16_t id) {
    out.push_back(type);
    out.push_back(static_cast<char>(id >> 8));
    out.push_back(static_cast<char>(id));
}

void putString(std::string& out, std::uint16_t id, std::string_view text) {
    putFieldHead(out, kString, id);
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void putBool(std::string& out, std::uint16_t id, bool value) {
    putFieldHead(out, kBool, id);
    out.push_back(value ? 1 : 0);
}

}  // namespace

std::string_view whisperlinkRequestHeader() {
    return kHeader;
}

std::string buildSetMediaSourceCall(std::string_view address) {
    const std::string escaped = escapeAmpersands(address);
    constexpr std::string_view kMethod = "setMediaSource";
    std::string out;
    out.reserve(kSetMediaSourceFixedSize + escaped.size());
    putU32(out, 0x80010001u);  // strict version 1, message type call
    putU32(out, static_cast<std::uint32_t>(kMethod.size()));
    out.append(kMethod);
    putU32(out, 1);  // sequence id
    putString(out, 1, escaped);
    putString(out, 2, kMetadata);
    putBool(out, 3, true);
    putBool(out, 4, false);
    putString(out, 5, kSender);
    out.push_back(kStop);
    return out;
}

}  // namespace mivuno::fling
