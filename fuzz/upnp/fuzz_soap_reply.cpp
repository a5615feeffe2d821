// Fuzzes the reading of a renderer's SOAP reply body: parseSoapReply for a named action and for any action,
// and every control reply reader built on it (AVTransport and RenderingControl). A reader agrees with the
// SOAP reading it stands on (a fault is that fault, a bad body is bad), and the values it gives are in range.
#include "../fuzz_check.h"
#include "upnp/avtransport_control.h"
#include "upnp/rendering_control.h"
#include "upnp/soap_reply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using mivuno::fuzz::require;
namespace upnp = mivuno::upnp;
using upnp::SoapReplyKind;

namespace {

void requireWellFormed(const upnp::SoapReply& reply) {
    if (reply.kind != SoapReplyKind::fault) require(reply.fault == upnp::SoapFault{});
    if (reply.kind != SoapReplyKind::response) require(reply.arguments.empty());
    require(reply.fault.code >= 0 && reply.fault.code <= 999999999);
    for (const upnp::SoapArgument& a : reply.arguments) require(!a.name.empty());
}

// A control reader's result against the SOAP reading of the same body for its action.
template <typename T>
void requireAgrees(const upnp::ControlReply<T>& control, const upnp::SoapReply& soap) {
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

    const upnp::SoapReply any = upnp::parseSoapReply(body);
    requireWellFormed(any);
    // A response to one named action is also a response to "any action", with the same arguments.
    for (std::string_view action : {"GetTransportInfo", "GetPositionInfo", "GetMediaInfo", "GetVolume",
                                    "GetMute", "Play", "SetAVTransportURI"}) {
        const upnp::SoapReply named = upnp::parseSoapReply(body, action);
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

    const auto transport = upnp::parseTransportInfoReply(body);
    requireAgrees(transport, upnp::parseSoapReply(body, "GetTransportInfo"));

    const auto position = upnp::parsePositionInfoReply(body);
    requireAgrees(position, upnp::parseSoapReply(body, "GetPositionInfo"));
    requireTime(position.value.position);
    requireTime(position.value.duration);

    const auto media = upnp::parseMediaInfoReply(body);
    requireAgrees(media, upnp::parseSoapReply(body, "GetMediaInfo"));
    requireTime(media.value.duration);

    const auto action = upnp::parseActionReply(body, "Play");
    requireAgrees(action, upnp::parseSoapReply(body, "Play"));
    require(action.kind == upnp::parseSoapReply(body, "Play").kind);

    const auto volume = upnp::parseVolumeReply(body);
    requireAgrees(volume, upnp::parseSoapReply(body, "GetVolume"));
    require(volume.value >= 0 && volume.value <= 65535);
    if (!volume.ok()) require(volume.value == 0);

    const auto mute = upnp::parseMuteReply(body);
    requireAgrees(mute, upnp::parseSoapReply(body, "GetMute"));

    if (any.kind == SoapReplyKind::fault) require(!upnp::faultText(any.fault).empty());
    return 0;
}
