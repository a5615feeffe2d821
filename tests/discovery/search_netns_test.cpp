// Whole Searches inside the private network namespace this binary runs in (multicast stays on its loopback):
// fake SSDP and mDNS responders written here answer, fake devices serve their descriptions.
#include "discovery/discovery_run.h"
#include "discovery/mdns_scan.h"
#include "discovery/ssdp_message.h"
#include "discovery/vector_device_list.h"

#include "dns_builder.h"
#include "fake_device.h"
#include "fixtures.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace mivuno::discovery {
namespace {

using testing::FakeDevice;
using testing::FakeDeviceBehaviour;
using testing::fixture;

std::string answerFor(const std::string& location, std::size_t padTo = 0) {
    std::string d = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\nLOCATION: " + location +
                    "\r\nST: urn:schemas-upnp-org:service:AVTransport:1\r\n";
    if (padTo) d += "X-PAD: " + std::string(padTo - d.size() - 11, 'p') + "\r\n";
    return d + "\r\n";
}

std::string notifyFor(const std::string& location, std::size_t padTo = 0) {
    std::string d = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nLOCATION: " + location +
                    "\r\nNT: urn:schemas-upnp-org:service:AVTransport:1\r\nNTS: ssdp:alive\r\n";
    if (padTo) d += "X-PAD: " + std::string(padTo - d.size() - 11, 'p') + "\r\n";
    return d + "\r\n";
}

// A UDP socket whose multicast leaves from 127.0.0.1 (from loopback it would otherwise leave with the source
// 0.0.0.0; devices send from their address).
platform::Socket loopbackSender(bool shareThePort = true) {
    platform::Socket socket = platform::udpSocket();
    if (shareThePort) {
        platform::setReuseAddress(socket);
        platform::setReusePort(socket);
    }
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    return socket;
}

// A UDP responder on a multicast group: on the first query it receives it sends its scripted datagrams, to
// the query's sender (unicast) or to the group. Optionally holds its port alone (no address reuse), like a
// program that does not share it.
class FakeResponder {
  public:
    FakeResponder(const std::string& group, std::uint16_t port, bool shareThePort, bool toGroup,
                  std::vector<std::string> replies, std::vector<std::string> announcements = {})
        : group_(group), port_(port), toGroup_(toGroup), replies_(std::move(replies)) {
        socket_ = platform::udpSocket();
        if (shareThePort) {
            platform::setReuseAddress(socket_);
            platform::setReusePort(socket_);
        }
        bound_ = platform::bindTo(socket_, "0.0.0.0", port) && platform::joinMulticastGroup(socket_, group);
        // Multicast from loopback would otherwise leave with the source 0.0.0.0; devices send from their
        // address.
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        ::setsockopt(socket_.fd(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        platform::setReceiveTimeout(socket_, 100);
        for (const std::string& a : announcements) announcements_.push_back(a);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeResponder() {
        stopping_.exchange(true);
        socket_.shutdownBoth();
        thread_.join();
    }
    bool bound() const { return bound_; }
    bool answered() const { return answered_.load(); }

  private:
    void serve() {
        char buffer[2048];
        while (!stopping_.load()) {
            std::string from;
            std::uint16_t fromPort = 0;
            const platform::IoResult got =
                platform::receiveDatagram(socket_, buffer, sizeof buffer, &from, &fromPort);
            if (!got.ok() || got.bytes == 0 || answered_.load()) continue;
            const std::string_view d(buffer, got.bytes);
            const bool query = d.substr(0, 8) == "M-SEARCH" || (d.size() >= 12 && (buffer[2] & 0x80) == 0);
            if (!query) continue;
            answered_.exchange(true);
            for (const std::string& r : replies_) {
                if (toGroup_)
                    platform::sendDatagram(socket_, r.data(), r.size(), group_, port_);
                else
                    platform::sendDatagram(socket_, r.data(), r.size(), from, fromPort);
            }
            // Announcements a moment later, once the listener has surely joined the group.
            if (!announcements_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (const std::string& a : announcements_)
                platform::sendDatagram(socket_, a.data(), a.size(), group_, port_);
        }
    }

    std::string group_;
    std::uint16_t port_;
    bool toGroup_;
    std::vector<std::string> replies_;
    std::vector<std::string> announcements_;
    platform::Socket socket_;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

struct Found {
    std::mutex lock;
    std::vector<std::shared_ptr<CastDevice>> ready;
    std::atomic<int> searchEnded{0};
};

DiscoveryPorts portsFor(const std::shared_ptr<VectorDeviceList>& list, const std::shared_ptr<Found>& found) {
    DiscoveryPorts ports;
    ports.devices = list;
    ports.icons = std::make_shared<ImageRecordIcons>();
    ports.searchEnded = [found] { ++found->searchEnded; };
    ports.deviceReady = [found](const std::shared_ptr<CastDevice>& r) {
        std::lock_guard<std::mutex> hold(found->lock);
        found->ready.push_back(r);
    };
    return ports;
}

DiscoveryOptions shortWindows() {
    DiscoveryOptions o;
    o.searchWindowMs = 1500;
    o.listenWindowMs = 1500;
    o.mdnsWindowMs = 1500;
    o.description = {1000, 1000};
    return o;
}

std::set<std::string> textsOf(VectorDeviceList& list) {
    std::set<std::string> out;
    for (const auto& e : list.entries()) out.insert(e.text);
    return out;
}

std::shared_ptr<CastDevice> recordOf(VectorDeviceList& list, const std::string& text) {
    for (const auto& e : list.entries())
        if (e.text == text) return e.record;
    return nullptr;
}

TEST(Search, FindsRenderersAndReceiversOnceEach) {
    FakeDeviceBehaviour a;
    a.description = fixture("gmediarender_description.xml");
    a.description.replace(a.description.find("/upnp/grender-64x64.png"), 23, "/icon.png");
    a.icon = fixture("gmediarender_icon.png");
    FakeDevice deviceA(a, 8080);
    FakeDeviceBehaviour c;
    c.description = fixture("avtransport2_description.xml");
    c.closeAfterReply = false;
    FakeDevice deviceC(c, 9090);
    FakeDevice deviceE(c, 6060);

    const std::string at = "http://127.0.0.1:";
    FakeResponder ssdp(kSsdpGroup, kSsdpPort, true, false,
                       {
                           answerFor(at + "8080/description.xml"),
                           answerFor(at + "8080/description.xml"),  // the same device at once: last accepted
                           answerFor(at + "80/description.xml"),    // inside the last accepted text
                           answerFor(at + "9090/description.xml"),
                           answerFor(at + "8080/description.xml"),  // listed already: the list's prefix find
                           answerFor("http://10.9.9.9:80/description.xml"),  // not the sender
                           answerFor(at + "7070/description.xml", 1025),     // larger than the buffer
                           answerFor(at + "7071/description.xml", 1024),     // exactly the buffer
                       },
                       {
                           notifyFor(at + "9090/description.xml"),
                           notifyFor(at + "6060/description.xml", 700),
                           notifyFor(at + "6061/description.xml", 701),
                       });
    ASSERT_TRUE(ssdp.bound());
    FakeResponder mdns(
        kMdnsGroup, kMdnsPort, true, true,
        {
            testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den"),
            testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den"),
            testing::flingAnswer("short", 127, 0, 0, 1, 80, "Short"),  // in the last accepted text
            testing::flingAnswer("kitchen", 127, 0, 0, 1, 4070, "Kitchen"),
            testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den again"),  // listed already
            testing::flingAnswer("elsewhere", 10, 1, 1, 1, 8009, "Spoofed"),
        });
    ASSERT_TRUE(mdns.bound());

    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run = startDiscovery(portsFor(list, found), shortWindows());
    ASSERT_TRUE(run->waitEnded(10000));
    EXPECT_TRUE(ssdp.answered());
    EXPECT_TRUE(mdns.answered());
    EXPECT_EQ(found->searchEnded.load(), 1);

    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"127.0.0.1:8080", "127.0.0.1:9090", "127.0.0.1:7071",
                                                     "127.0.0.1:6060", "127.0.0.1:8009", "127.0.0.1:4070"}));
    EXPECT_EQ(found->ready.size(), 6u);

    for (const char* text : {"127.0.0.1:8080", "127.0.0.1:9090", "127.0.0.1:8009"})
        ASSERT_TRUE(recordOf(*list, text));
    const CastDeviceFields renderer = recordOf(*list, "127.0.0.1:8080")->snapshot();
    EXPECT_EQ(renderer.kind, kUpnpRenderer);
    EXPECT_EQ(fieldText(renderer.descriptionPath), "/description.xml");
    EXPECT_EQ(fieldText(renderer.controlPath), "/upnp/control/rendertransport1");
    EXPECT_EQ(fieldText(renderer.friendlyName), u"Mivuno Test Rendere");
    EXPECT_TRUE(renderer.icon);
    EXPECT_EQ(fieldText(recordOf(*list, "127.0.0.1:9090")->snapshot().controlPath), "/AVTransport/control");

    const CastDeviceFields receiver = recordOf(*list, "127.0.0.1:8009")->snapshot();
    EXPECT_EQ(receiver.kind, kFlingReceiver);
    EXPECT_EQ(fieldText(receiver.ip), "127.0.0.1");
    EXPECT_EQ(receiver.port, 8009);
    EXPECT_EQ(fieldText(receiver.friendlyName), u"Den");
    EXPECT_EQ(fieldText(receiver.descriptionPath), "");
    EXPECT_FALSE(receiver.icon);
}

TEST(Search, WorksWhenAnotherProgramHoldsThePortsAlone) {
    FakeDeviceBehaviour a;
    a.description = fixture("gmediarender_description.xml");
    FakeDevice device(a, 8080);
    // The responders hold 1900 and 5353 without sharing: our listener cannot bind 1900 and the mDNS socket
    // takes an ephemeral port; the answers come by unicast.
    FakeResponder ssdp(kSsdpGroup, kSsdpPort, false, false,
                       {answerFor("http://127.0.0.1:8080/description.xml")});
    FakeResponder mdns(kMdnsGroup, kMdnsPort, false, false,
                       {testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den")});
    ASSERT_TRUE(ssdp.bound());
    ASSERT_TRUE(mdns.bound());
    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run = startDiscovery(portsFor(list, found), shortWindows());
    ASSERT_TRUE(run->waitEnded(10000));
    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"127.0.0.1:8080", "127.0.0.1:8009"}));
}

TEST(Search, TwoSearchesAtOnceBothHearTheGroups) {
    DiscoveryOptions listenOnly = shortWindows();
    listenOnly.ssdpSearch = false;
    listenOnly.description = {300, 300};
    auto first = std::make_shared<VectorDeviceList>();
    auto second = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run1 = startDiscovery(portsFor(first, found), listenOnly);
    auto run2 = startDiscovery(portsFor(second, found), listenOnly);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both have bound 1900 and 5353
    platform::Socket sender = loopbackSender();
    const std::string notify = notifyFor("http://127.0.0.1:8080/description.xml");
    const std::string answer = testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den");
    platform::sendDatagram(sender, notify.data(), notify.size(), kSsdpGroup, kSsdpPort);
    platform::sendDatagram(sender, answer.data(), answer.size(), kMdnsGroup, kMdnsPort);
    ASSERT_TRUE(run1->waitEnded(5000));
    ASSERT_TRUE(run2->waitEnded(5000));
    const std::set<std::string> both{"127.0.0.1:8080", "127.0.0.1:8009"};
    EXPECT_EQ(textsOf(*first), both);
    EXPECT_EQ(textsOf(*second), both);
}

TEST(Search, QuietNetworkEndsOnTimeAndStopEndsAtOnce) {
    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    {
        auto run = startDiscovery(portsFor(list, found), shortWindows());
        EXPECT_TRUE(run->waitEnded(5000));  // all three windows of 1.5 s, nothing arriving
    }
    {
        auto run = startDiscovery(portsFor(list, found));  // 5 s, 30 s and 5 s windows
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run->stop();
        EXPECT_TRUE(run->waitEnded(3000));
    }
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(found->searchEnded.load(), 2);
}

}  // namespace
}  // namespace mivuno::discovery
