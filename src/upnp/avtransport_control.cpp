/*
 * Turns playback commands for a renderer into SOAP requests and the renderer's SOAP replies into
 * plain values. The builders that take a target go through avTransportRequest, which adds the
 * AVTransport service type and hands over to buildSoapRequest; a nullopt from there passes
 * straight to the caller. On the reply side parseSoapReply is run with the action's name, replyOf
 * carries over the outcome, and out-arguments are read just when that outcome is ok. Nothing is
 * kept between calls, so sending a request and pairing its reply with the right parser is up to
 * the caller.
 */
#include "upnp/avtransport_control.h"

#include "cast/device_habits.h"
#include "cast/media_time.h"
#include "xml/xml_text.h"

#include <algorithm>
#include <iterator>

namespace mivuno::upnp {

using cast::formatMediaTime;
using cast::MediaOffer;
using cast::parseMediaTime;
using cast::transportStateFromText;
using xml::escapeXmlText;

namespace {

// The actions here address instance 0. InstanceID stands first because UPnP wants arguments in the
// order the service declares them.
constexpr std::string_view kInstance = "<InstanceID>0</InstanceID>";

std::optional<std::string> avTransportRequest(const ControlTarget& target, std::string_view action,
                                              std::string_view arguments = kInstance) {
    return buildSoapRequest(target, kAvTransportUrn, action, arguments);
}

// The arguments of SetAVTransportURI: InstanceID, CurrentURI, CurrentURIMetaData.
std::string setUriArguments(const MediaOffer& offer, ProtocolInfoType choice) {
    std::string arguments(kInstance);
    arguments.append("<CurrentURI>").append(escapeXmlText(offer.address)).append("</CurrentURI>");
    arguments.append("<CurrentURIMetaData>");
    // The element is written even when emptyMetadata leaves nothing in it. An ampersand in the
    // address is escaped once in CurrentURI but twice in here, since the DIDL-Lite document
    // already carries it escaped.
    if (!offer.emptyMetadata) arguments.append(escapeXmlText(buildDidlLite(offer, choice)));
    arguments.append("</CurrentURIMetaData>");
    return arguments;
}

// Copies the outcome alone; value stays at its default until the calling parser fills it, so a
// fault or bad reply can be returned as it is.
template <typename T>
ControlReply<T> replyOf(const SoapReply& reply) {
    ControlReply<T> out;
    out.kind = reply.kind;
    out.fault = reply.fault;
    return out;
}

// An argument the reply lacks and one whose text gives no time both come out as nullopt.
std::optional<std::chrono::milliseconds> timeArgument(const SoapReply& reply, std::string_view name) {
    const std::string* text = reply.argument(name);
    return text ? parseMediaTime(*text) : std::nullopt;
}

}  // namespace

std::string setAvTransportUriBody(const MediaOffer& offer, ProtocolInfoType choice) {
    return soapEnvelope(kAvTransportUrn, "SetAVTransportURI", setUriArguments(offer, choice));
}

std::optional<std::string> setAvTransportUriRequest(const ControlTarget& target, const MediaOffer& offer,
                                                    ProtocolInfoType choice) {
    return avTransportRequest(target, "SetAVTransportURI", setUriArguments(offer, choice));
}

std::optional<std::string> playRequest(const ControlTarget& target) {
    return avTransportRequest(target, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
}

std::optional<std::string> pauseRequest(const ControlTarget& target) {
    return avTransportRequest(target, "Pause");
}

std::optional<std::string> stopRequest(const ControlTarget& target) {
    return avTransportRequest(target, "Stop");
}

std::optional<std::string> seekRequest(const ControlTarget& target, std::chrono::milliseconds position,
                                       std::string_view unit) {
    // This check also lets unit be appended unescaped below, since no text outside the known list
    // gets past it.
    const auto known = std::find(std::begin(cast::kSeekUnits), std::end(cast::kSeekUnits), unit);
    if (known == std::end(cast::kSeekUnits)) return std::nullopt;
    // A position of 90500 ms becomes 90 for ABS_COUNT and 0:01:30 for the time units.
    const std::string to =
        unit == "ABS_COUNT"
            ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(position).count())
            : formatMediaTime(position);
    std::string arguments(kInstance);
    arguments.append("<Unit>").append(unit).append("</Unit><Target>").append(to).append("</Target>");
    return avTransportRequest(target, "Seek", arguments);
}

std::optional<std::string> getTransportInfoRequest(const ControlTarget& target) {
    return avTransportRequest(target, "GetTransportInfo");
}

std::optional<std::string> getPositionInfoRequest(const ControlTarget& target) {
    return avTransportRequest(target, "GetPositionInfo");
}

std::optional<std::string> getMediaInfoRequest(const ControlTarget& target) {
    return avTransportRequest(target, "GetMediaInfo");
}

ControlReply<NoValue> parseActionReply(std::string_view body, std::string_view action) {
    return replyOf<NoValue>(parseSoapReply(body, action));
}

ControlReply<TransportInfo> parseTransportInfoReply(std::string_view body) {
    const SoapReply reply = parseSoapReply(body, "GetTransportInfo");
    ControlReply<TransportInfo> out = replyOf<TransportInfo>(reply);
    if (!out.ok()) return out;
    const std::string* state = reply.argument("CurrentTransportState");
    // replyOf has already copied the kind of a good response, so a fresh reply is returned in
    // place of out; returning out would report success with no state.
    if (!state) return {};
    out.value.state = transportStateFromText(*state);
    if (const std::string* status = reply.argument("CurrentTransportStatus")) out.value.status = *status;
    return out;
}

ControlReply<PositionInfo> parsePositionInfoReply(std::string_view body) {
    const SoapReply reply = parseSoapReply(body, "GetPositionInfo");
    ControlReply<PositionInfo> out = replyOf<PositionInfo>(reply);
    if (!out.ok()) return out;
    out.value.position = timeArgument(reply, "RelTime");
    out.value.duration = timeArgument(reply, "TrackDuration");
    if (const std::string* uri = reply.argument("TrackURI"); uri && *uri != "NOT_IMPLEMENTED")
        out.value.trackUri = *uri;
    return out;
}

ControlReply<MediaInfo> parseMediaInfoReply(std::string_view body) {
    const SoapReply reply = parseSoapReply(body, "GetMediaInfo");
    ControlReply<MediaInfo> out = replyOf<MediaInfo>(reply);
    if (!out.ok()) return out;
    // A response that lacks these arguments is still ok, with an empty currentUri and no duration.
    if (const std::string* uri = reply.argument("CurrentURI")) out.value.currentUri = *uri;
    out.value.duration = timeArgument(reply, "MediaDuration");
    return out;
}

}  // namespace mivuno::upnp
