#include "discovery/mdns_thread.h"

#include "discovery/add_device.h"
#include "discovery/device_description.h"
#include "discovery/discovery_run.h"
#include "discovery/mdns_scan.h"
#include "discovery/query_schedule.h"
#include "discovery/ssdp_interfaces.h"
#include "platform/deadline.h"
#include "platform/interfaces.h"
#include "platform/net.h"

#include <algorithm>
#include <chrono>

namespace mivuno::discovery {
namespace {

using platform::IoStatus;

// Binds the mDNS port, shared with a responder of the machine when it allows; when another program holds it
// alone, an ephemeral port: responders then answer our queries by unicast to it. The group is joined on
// every interface given; with none, on the one the system chooses.
bool bindMdns(platform::Socket& socket, const DiscoveryOptions& options,
              const std::vector<platform::Ipv4Interface>& interfaces) {
    platform::setReuseAddress(socket);
    platform::setReusePort(socket);
    bool joined = false;
    for (const platform::Ipv4Interface& i : interfaces)
        joined = platform::joinMulticastGroup(socket, options.mdnsGroup, i.address) || joined;
    if (!joined && !platform::joinMulticastGroup(socket, options.mdnsGroup)) return false;
    return platform::bindTo(socket, "0.0.0.0", options.mdnsPort) || platform::bindTo(socket, "0.0.0.0", 0);
}

// The queries of a Search, out of each interface given (or the system's choice with none): the 40-byte SRV
// question first; then the standard browse for the Fling service type, which responders such as avahi answer
// with the PTR, SRV, TXT and A records the SRV question alone does not bring; then the browse for Cast
// receivers. False when not one query could be sent.
bool sendQueries(platform::Socket& socket, const DiscoveryOptions& options,
                 const std::vector<platform::Ipv4Interface>& interfaces) {
    bool sent = false;
    auto sendAll = [&] {
        for (const auto* query : {&kMdnsSrvQuery, &kMdnsPtrQuery, &kMdnsCastPtrQuery})
            sent = platform::sendDatagram(socket, query->data(), query->size(), options.mdnsGroup,
                                          options.mdnsPort) ||
                   sent;
    };
    for (const platform::Ipv4Interface& i : interfaces)
        if (platform::setMulticastInterface(socket, i.address)) sendAll();
    if (interfaces.empty() || !sent) sendAll();
    return sent;
}

}  // namespace

namespace {

// A Cast receiver's answer: one entry per TXT "id" (a receiver answers every query again, and may answer from
// a second address), or per address and port when it sends no id. One without an SRV record has no port to
// connect to and is left for a later answer that has one.
void takeCastAnswer(DiscoveryRun& run, const MdnsAnswer& answer, SeenHostPorts& seen) {
    if (!answer.port) return;
    const std::string entry = answer.entryText();
    if (!seen.accept(answer.id.empty() ? "cast:" + entry : "cast-id:" + answer.id)) return;
    CastDeviceFields fields;
    copyField(fields.hostPort, entry);
    copyField(fields.ip, answer.addressText());
    fields.port = *answer.port;
    copyField(fields.friendlyName, friendlyNameOf(answer.name));
    copyField(fields.receiverId, answer.id);
    copyField(fields.model, answer.model);
    if (auto record = addCastReceiver(*run.ports().devices, fields)) run.reportReady(record);
}

}  // namespace

void takeMdnsDatagram(DiscoveryRun& run, std::string_view datagram, std::uint32_t senderIp,
                      SeenHostPorts& seen) {
    for (const MdnsAnswer& cast : readMdnsAnswers(datagram, senderIp, MdnsService::googlecast))
        if (cast.skip == MdnsSkip::none) takeCastAnswer(run, cast, seen);
    const MdnsAnswer answer = readMdnsAnswer(datagram, senderIp);
    if (answer.skip != MdnsSkip::none) return;
    const std::string entry = answer.entryText();
    if (!seen.accept(entry)) return;
    CastDeviceFields fields;
    copyField(fields.hostPort, entry);
    copyField(fields.ip, answer.addressText());
    fields.port = answer.port.value_or(0);
    // A name longer than the field holds is cut to its first 19 UTF-16 units, as a description's name is.
    copyField(fields.friendlyName, friendlyNameOf(answer.name));
    if (auto record = addFlingReceiver(*run.ports().devices, fields)) run.reportReady(record);
}

void mdnsSearchThread(DiscoveryRun& run) {
    const DiscoveryOptions& options = run.options();
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::udpSocket();
    if (!socket.valid()) return;
    StopSignal::Watch watch(run.stopSignal(), socket);
    const auto all = platform::listIpv4Interfaces();
    const std::vector<platform::Ipv4Interface> interfaces =
        all ? searchInterfaces(*all) : std::vector<platform::Ipv4Interface>{};
    if (!bindMdns(socket, options, interfaces)) return;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(options.mdnsWindowMs);
    const auto sendTimes = querySendTimesMs(options.mdnsWindowMs);
    // The first queries must go out; a repeat that cannot is only one chance fewer.
    if (!sendQueries(socket, options, interfaces)) return;
    std::size_t sent = 1;
    SeenHostPorts seen;
    // mDNS messages may be up to 9000 bytes; every device's traffic on the group arrives here, and a large
    // one is skipped like any other that is not an answer for us.
    std::string buffer(9000, '\0');
    while (!run.stopRequested()) {
        const int left = platform::msLeft(deadline);
        if (left <= 0) break;
        int wait = left;
        if (sent < sendTimes.size()) {
            const int untilSend = platform::msLeft(start + std::chrono::milliseconds(sendTimes[sent]));
            if (untilSend <= 0) {
                sendQueries(socket, options, interfaces);
                ++sent;
                continue;
            }
            wait = std::min(wait, untilSend);
        }
        platform::setReceiveTimeout(socket, wait);
        std::string sender;
        const platform::IoResult got =
            platform::receiveDatagram(socket, buffer.data(), buffer.size(), &sender);
        if (got.status == IoStatus::timeout || got.status == IoStatus::truncated) continue;
        if (!got.ok()) break;  // a receive error ends the search
        const auto senderIp = platform::parseIpv4(sender);
        if (got.bytes > 0 && senderIp)
            takeMdnsDatagram(run, std::string_view(buffer.data(), got.bytes), *senderIp, seen);
    }
}

}  // namespace mivuno::discovery
