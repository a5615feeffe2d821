/*
 * Asks a renderer what it can play, in two HTTP exchanges over one Connection object: the
 * description says where the ConnectionManager is, then GetProtocolInfo returns the Sink, which
 * parseSink splits into entries. A step that fails ends the read with a status and a detail text.
 * SinkStore puts DeviceReads in front, and the status decides whether a result is kept or the
 * renderer is asked again.
 */
#include "upnp/connection_manager.h"

#include "discovery/device_description.h"
#include "http/exchange.h"
#include "upnp/soap_reply.h"

namespace mivuno::upnp {

using discovery::fieldText;

std::optional<ServiceAddress> connectionManagerOf(std::string_view descriptionXml,
                                                  std::string_view descriptionPath) {
    // An empty path is passed as the root, so the parser still has a path to resolve against.
    discovery::DeviceDescription description =
        discovery::parseDeviceDescription(descriptionXml, descriptionPath.empty() ? "/" : descriptionPath);
    if (description.connectionManagerPath.empty()) return std::nullopt;
    return ServiceAddress{std::move(description.connectionManagerPath),
                          std::move(description.connectionManagerType)};
}

std::optional<std::string> getProtocolInfoRequest(const ControlTarget& target) {
    return buildSoapRequest(target, kConnectionManagerUrn, "GetProtocolInfo", "");
}

namespace {

// sink and entries stay empty here, so unknown() holds for the result.
SinkRead notRead(SinkStatus status, std::string detail) {
    SinkRead out;
    out.status = status;
    out.detail = std::move(detail);
    return out;
}

// The status of an exchange that did not end complete.
SinkRead failedExchange(const http::Outcome& outcome) {
    // Timing out and being stopped say nothing about the device, so they become noAnswer, which
    // sinkOf does not keep; other endings become failed, which it does.
    const bool late = outcome.ending == http::Ending::timedOut || outcome.ending == http::Ending::stopped;
    return notRead(late ? SinkStatus::noAnswer : SinkStatus::failed, http::endingName(outcome.ending));
}

}  // namespace

SinkRead readRendererSink(const discovery::CastDeviceFields& device, const SinkReadOptions& options,
                          platform::StopSignal* stop) {
    const std::string hostPort(fieldText(device.hostPort));
    const std::string descriptionPath(fieldText(device.descriptionPath));
    if (descriptionPath.empty()) return notRead(SinkStatus::failed, "no description address");
    http::Connection connection(std::string(fieldText(device.ip)), device.tcpPort(), stop);
    const http::ExchangeOptions exchange{options.connectMs, options.deadlineMs, {}};
    const http::Outcome described =
        connection.exchange(discovery::buildDescriptionRequest(descriptionPath, hostPort), exchange);
    if (!described.complete()) return failedExchange(described);
    if (described.reply.status < 200 || described.reply.status >= 300)
        return notRead(SinkStatus::failed,
                       "HTTP " + std::to_string(described.reply.status) + " for the description");
    const auto service = connectionManagerOf(described.reply.body, descriptionPath);
    if (!service) return notRead(SinkStatus::noConnectionManager, "no ConnectionManager in the description");
    const auto request = getProtocolInfoRequest({service->controlPath, hostPort, service->serviceType});
    if (!request) return notRead(SinkStatus::failed, "the ConnectionManager's address cannot be sent");
    http::ExchangeOptions call = exchange;
    call.limits.body = 512 * 1024;  // a Sink of many hundred entries
    call.limits.total = 1024 * 1024;
    const http::Outcome answered = connection.exchange(*request, call);
    if (!answered.complete()) return failedExchange(answered);
    const SoapReply reply = parseSoapReply(answered.reply.body, "GetProtocolInfo");
    // Checked before the HTTP status because SOAP sends faults with status 500; the other way
    // round such a fault would be reported as failed.
    if (reply.kind == SoapReplyKind::fault)
        return notRead(SinkStatus::noConnectionManager, "GetProtocolInfo: " + faultText(reply.fault));
    if (reply.kind != SoapReplyKind::response || answered.reply.status < 200 || answered.reply.status >= 300)
        return notRead(SinkStatus::failed, "GetProtocolInfo: HTTP " + std::to_string(answered.reply.status) +
                                               " without a readable response");
    SinkRead out;
    out.status = SinkStatus::read;
    // A response without a Sink still counts as read: sink stays empty, parseSink finds no entries
    // and unknown() is true.
    if (const std::string* sink = reply.argument("Sink")) out.sink = *sink;
    out.entries = parseSink(out.sink);
    return out;
}

SinkRead SinkStore::sinkOf(const discovery::CastDeviceFields& device, const SinkReadOptions& options,
                           platform::StopSignal* stop) {
    // failed and noConnectionManager are kept like a good read, so a later call gets them back
    // without a new request. The options count just for a call that really reads, as they are not
    // part of the key.
    return reads_.of(
        device, [&] { return readRendererSink(device, options, stop); },
        [](const SinkRead& read) { return read.status != SinkStatus::noAnswer; });
}

}  // namespace mivuno::upnp
