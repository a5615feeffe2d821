// Fuzzes the reading of a renderer's SOAP reply body: parseSoapReply for a named action and for any action,
// and every control reply reader built on it (AVTransport and RenderingControl). A reader agrees with the
// SOAP reading it stands on (a fault is that fault, a bad body is bad), and the values it gives are in range.
#include "../fuzz_check.h"
#include "cast/avtransport_control.h"
#include "cast/rendering_control.h"
#include "cast/soap_reply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using mivuno::fuzz::require;
namespace cast = mivuno::cast;
using cast::SoapReplyKind;

namespace {

void requireWellFormed(const cast::SoapReply& reply) {
    if (reply.kind != SoapReplyKind::fault) require(reply.fault == cast::SoapFault{});
    if (reply.kind != SoapReplyKind::response) require(reply.arguments.empty());
    require(reply.fault.code >= 0 && reply.fault.code <= 999999999);
    for (const cast::SoapArgument& a : reply.arguments) require(!a.name.empty());
}

// A control reader's result against the SOAP reading of the same body for its action.
template <typename T>
void requireAgrees(const cast::ControlReply<T>& control, const cast::SoapReply& soap) {
    if (soap.kind != SoapReplyKind::response) require(control.kind == soap.kind);
    if (control.kind == SoapReplyKind::fault) require(control.fault == soap.fault);
    if (control.ok()) require(soap.kind == SoapReplyKind::response);
}

void requireTime(const std::optional<std::chrono::milliseconds>& time) {
    require(!time || time->count() >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const cast::SoapReply any = cast::parseSoapReply(body);
    requireWellFormed(any);
    // A response to one named action is also a response to "any action", with the same arguments.
    for (std::string_view action : {"GetTransportInfo", "GetPositionInfo", "GetMediaInfo", "GetVolume",
                                    "GetMute", "Play", "SetAVTransportURI"}) {
        const cast::SoapReply named = cast::parseSoapReply(body, action);
        requireWellFormed(named);
        if (named.kind == SoapReplyKind::response) {
            require(any.kind == SoapReplyKind::response && any.arguments.size() == named.arguments.size());
            for (std::size_t i = 0; i < any.arguments.size(); ++i)
                require(any.arguments[i].name == named.arguments[i].name &&
                        any.arguments[i].value == named.arguments[i].value);
        }
        if (named.kind == SoapReplyKind::fault)
            require(any.kind == SoapReplyKind::fault && any.fault == named.fault);
    }

    const auto transport = cast::parseTransportInfoReply(body);
    requireAgrees(transport, cast::parseSoapReply(body, "GetTransportInfo"));

    const auto position = cast::parsePositionInfoReply(body);
    requireAgrees(position, cast::parseSoapReply(body, "GetPositionInfo"));
    requireTime(position.value.position);
    requireTime(position.value.duration);

    const auto media = cast::parseMediaInfoReply(body);
    requireAgrees(media, cast::parseSoapReply(body, "GetMediaInfo"));
    requireTime(media.value.duration);

    const auto action = cast::parseActionReply(body, "Play");
    requireAgrees(action, cast::parseSoapReply(body, "Play"));
    require(action.kind == cast::parseSoapReply(body, "Play").kind);

    const auto volume = cast::parseVolumeReply(body);
    requireAgrees(volume, cast::parseSoapReply(body, "GetVolume"));
    require(volume.value >= 0 && volume.value <= 65535);
    if (!volume.ok()) require(volume.value == 0);

    const auto mute = cast::parseMuteReply(body);
    requireAgrees(mute, cast::parseSoapReply(body, "GetMute"));

    if (any.kind == SoapReplyKind::fault) require(!cast::faultText(any.fault).empty());
    return 0;
}
