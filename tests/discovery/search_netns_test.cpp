// Whole Searches inside the private network namespace this binary runs in (multicast stays on its loopback):
// fake SSDP and mDNS responders written here answer, fake devices serve their descriptions.
#include "discovery/add_device.h"
#include "discovery/discovery_run.h"
#include "discovery/mdns_scan.h"
#include "discovery/ssdp_message.h"
#include "discovery/vector_device_list.h"

#include "dns_builder.h"
#include "fake_device.h"
#include "fake_responder.h"
#include "fixtures.h"
#include "scripted_server.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace mivuno::discovery {
namespace {

using testing::answerFor;
using testing::FakeDevice;
using testing::FakeDeviceBehaviour;
using testing::FakeResponder;
using testing::fixture;
using testing::loopbackSender;
using testing::notifyFor;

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

// Only mDNS: no SSDP search or listening.
DiscoveryOptions mdnsOnly() {
    DiscoveryOptions o = shortWindows();
    o.ssdpSearch = o.ssdpListen = false;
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

// The local address the record of the entry text keeps; "-" when there is no such record.
std::string localIpOf(VectorDeviceList& list, const std::string& text) {
    const auto record = recordOf(list, text);
    return record ? std::string(fieldText(record->snapshot().localIp)) : std::string("-");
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
                           answerFor(at + "8080/description.xml"),  // the same device again: seen
                           answerFor(at + "80/description.xml"),  // a prefix of a listed one: another device
                           answerFor(at + "9090/description.xml"),
                           answerFor(at + "8080/description.xml"),           // listed already
                           answerFor("http://10.9.9.9:80/description.xml"),  // not the sender
                           answerFor(at + "7070/description.xml", 1025),     // larger than the buffer
                           answerFor(at + "7071/description.xml", 1024),     // exactly the buffer
                       },
                       {
                           notifyFor(at + "9090/description.xml"),
                           notifyFor(at + "6060/description.xml", 1024),  // exactly the buffer
                           notifyFor(at + "6061/description.xml", 1025),  // larger than the buffer
                       });
    ASSERT_TRUE(ssdp.bound());
    FakeResponder mdns(
        kMdnsGroup, kMdnsPort, true, true,
        {
            testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den"),
            testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den"),
            testing::flingAnswer("short", 127, 0, 0, 1, 800, "Short"),  // a prefix: another device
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

    EXPECT_EQ(textsOf(*list),
              (std::set<std::string>{"127.0.0.1:8080", "127.0.0.1:80", "127.0.0.1:9090", "127.0.0.1:7071",
                                     "127.0.0.1:6060", "127.0.0.1:8009", "127.0.0.1:800", "127.0.0.1:4070"}));
    EXPECT_EQ(found->ready.size(), 8u);

    for (const char* text : {"127.0.0.1:8080", "127.0.0.1:9090", "127.0.0.1:8009"})
        ASSERT_TRUE(recordOf(*list, text));
    const CastDeviceFields renderer = recordOf(*list, "127.0.0.1:8080")->snapshot();
    EXPECT_EQ(renderer.kind, kUpnpRenderer);
    EXPECT_EQ(fieldText(renderer.descriptionPath), "/description.xml");
    EXPECT_EQ(fieldText(renderer.controlPath), "/upnp/control/rendertransport1");
    EXPECT_EQ(fieldText(renderer.friendlyName), u"Mivuno Test Renderer");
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

TEST(Search, CastReceiversAreListedOncePerIdentityBesideFlingReceivers) {
    FakeResponder mdns(kMdnsGroup, kMdnsPort, true, true,
                       {
                           testing::castAnswer("tv", 127, 0, 0, 1, 8009, "aa11", "Wohnzimmer"),
                           testing::castAnswer("tv", 127, 0, 0, 1, 8009, "aa11", "Wohnzimmer"),
                           // the same receiver answering from another port: still one entry
                           testing::castAnswer("tv", 127, 0, 0, 1, 8010, "aa11", "Wohnzimmer"),
                           testing::castAnswer("stick", 127, 0, 0, 1, 8011, "bb22", "Stick", "Google TV"),
                           testing::castAnswer("spoof", 10, 1, 1, 1, 8012, "cc33", "Spoofed"),
                           testing::flingAnswer("den", 127, 0, 0, 1, 4070, "Den"),
                       });
    ASSERT_TRUE(mdns.bound());
    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run = startDiscovery(portsFor(list, found), mdnsOnly());
    ASSERT_TRUE(run->waitEnded(10000));
    EXPECT_TRUE(mdns.answered());
    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"127.0.0.1:8009", "127.0.0.1:8011", "127.0.0.1:4070"}));
    EXPECT_EQ(found->ready.size(), 3u);
    ASSERT_TRUE(recordOf(*list, "127.0.0.1:8009"));
    const CastDeviceFields tv = recordOf(*list, "127.0.0.1:8009")->snapshot();
    EXPECT_EQ(tv.kind, kCastReceiver);
    EXPECT_EQ(fieldText(tv.ip), "127.0.0.1");
    EXPECT_EQ(tv.port, 8009);
    EXPECT_EQ(fieldText(tv.friendlyName), u"Wohnzimmer");
    EXPECT_EQ(fieldText(tv.receiverId), "aa11");
    EXPECT_EQ(fieldText(tv.model), "Chromecast");
    ASSERT_TRUE(recordOf(*list, "127.0.0.1:8011"));
    EXPECT_EQ(fieldText(recordOf(*list, "127.0.0.1:8011")->snapshot().model), "Google TV");
    ASSERT_TRUE(recordOf(*list, "127.0.0.1:4070"));
    EXPECT_EQ(recordOf(*list, "127.0.0.1:4070")->snapshot().kind, kFlingReceiver);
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
    // Announced once both listen: each has joined the SSDP and the mDNS group.
    ASSERT_TRUE(testkit::waitUntil(
        [] {
            return testkit::multicastMembers("lo", kSsdpGroup) >= 2 &&
                   testkit::multicastMembers("lo", kMdnsGroup) >= 2;
        },
        5000));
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
        // Stopped while it listens.
        EXPECT_TRUE(
            testkit::waitUntil([] { return testkit::multicastMembers("lo", kSsdpGroup) >= 1; }, 5000));
        run->stop();
        EXPECT_TRUE(run->waitEnded(3000));
    }
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(found->searchEnded.load(), 2);
}

// A renderer that never answers an M-SEARCH and only announces itself (NOTIFY ssdp:alive with its LOCATION,
// repeated as real devices do) is listed by a whole Search, with what its description says, fetched from it.
TEST(Search, ADeviceThatOnlyAnnouncesItselfIsListedWithItsDescription) {
    const std::string description = fixture("avtransport2_description.xml");
    ASSERT_FALSE(description.empty());
    testkit::ScriptedServer device({
        testkit::Script().answer(testkit::httpReply(description, "CONNECTION: close\r\n")),
        testkit::Script().answer(testkit::httpReply("", "CONNECTION: close\r\n", "404 Not Found")),
    });
    ASSERT_NE(device.port(), 0);
    const std::string hostPort = device.hostPort();

    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run = startDiscovery(portsFor(list, found), shortWindows());
    // Announced to the group every 100 ms for at most a second: the Search's listener joins the group a
    // moment after it starts.
    platform::Socket sender = loopbackSender();
    const std::string notify =
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
        "LOCATION: http://" +
        hostPort +
        "/description.xml\r\n"
        "NT: urn:schemas-upnp-org:service:AVTransport:1\r\nNTS: ssdp:alive\r\n"
        "USN: uuid:4d696e69-0000-0000-0000-000000000001::urn:schemas-upnp-org:"
        "service:AVTransport:1\r\n\r\n";
    for (int i = 0; i < 10 && !device.waitForReceived(1, 100); ++i)
        platform::sendDatagram(sender, notify.data(), notify.size(), kSsdpGroup, kSsdpPort);
    ASSERT_TRUE(run->waitEnded(10000));
    device.stop();

    EXPECT_EQ(textsOf(*list), (std::set<std::string>{hostPort}));
    EXPECT_EQ(found->ready.size(), 1u);
    const auto record = recordOf(*list, hostPort);
    ASSERT_TRUE(record);
    const CastDeviceFields fields = record->snapshot();
    EXPECT_EQ(fields.kind, kUpnpRenderer);
    EXPECT_EQ(fieldText(fields.descriptionPath), "/description.xml");
    EXPECT_EQ(fieldText(fields.controlPath), "/AVTransport/control");
    EXPECT_EQ(fieldText(fields.friendlyName), u"Living Room &amp; Kitchen Speakers");  // whole, as written

    // The description came from the announced address, then its icon was asked for (a 404 here).
    const auto requests = device.received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes,
              "GET /description.xml HTTP/1.1\r\nHost: " + hostPort +
                  "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(requests[1].bytes.rfind("GET /icons/renderer-120x120.png HTTP/1.1\r\n", 0), 0u);
}

// A second network on a veth pair in this namespace (A 10.N.0.1 <-> B 10.N.0.2), removed at the end.
struct VethPair {
    VethPair(const std::string& a, const std::string& b, int n) : a_(a) {
        const std::string net = "10." + std::to_string(n) + ".0.";
        std::string make = "ip link add " + a + " type veth peer name " + b;
        for (const std::string& end : {a, b}) make += " && ip link set " + end + " multicast on";
        make += " && ip addr add " + net + "1/24 dev " + a + " && ip addr add " + net + "2/24 dev " + b;
        for (const std::string& end : {a, b}) make += " && ip link set " + end + " up";
        // Both ends are ours: what comes in from one of our addresses is not dropped.
        make +=
            " && sysctl -qw net.ipv4.conf." + a + ".accept_local=1 net.ipv4.conf." + b + ".accept_local=1";
        made = std::system(make.c_str()) == 0;
    }
    ~VethPair() { std::system(("ip link del " + a_ + " 2>/dev/null").c_str()); }
    bool made = false;

  private:
    std::string a_;
};

// A device's receive loop on a thread of its own: each datagram on socket with its sender goes to take.
// Bounded: at most 100 receives of 100 ms (a Search in these tests lasts 1.5 s), or until stop().
class DeviceLoop {
  public:
    using Take = std::function<void(std::string_view datagram, const std::string& from, std::uint16_t port)>;
    DeviceLoop(platform::Socket& socket, Take take)
        : thread_([this, &socket, take = std::move(take)] {
              char buffer[2048];
              for (int i = 0; i < 100 && !stopping_.load(); ++i) {
                  std::string from;
                  std::uint16_t fromPort = 0;
                  const auto got = platform::receiveDatagram(socket, buffer, sizeof buffer, &from, &fromPort);
                  if (got.ok()) take(std::string_view(buffer, got.bytes), from, fromPort);
              }
          }) {}
    ~DeviceLoop() { stop(); }
    void stop() {
        stopping_.exchange(true);
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A second network on a veth pair (va 10.77.0.1 <-> vb 10.77.0.2) beside loopback. A device on each answers
// from its own address; the M-SEARCH must have come from each of our addresses, and each device is found on
// the address of ours on its side.
TEST(Search, SearchesOnEveryInterfaceAndKnowsWhichOneADeviceIsOn) {
    const VethPair veth("mva", "mvb", 77);
    ASSERT_TRUE(veth.made);

    // The device on the second network: hears the group on vb (and lo), answers from 10.77.0.2; the one on
    // loopback answers from 127.0.0.1. Each records whom it heard M-SEARCHes from.
    platform::Socket hear = loopbackSender();
    ASSERT_TRUE(platform::bindTo(hear, "0.0.0.0", kSsdpPort));
    ASSERT_TRUE(platform::joinMulticastGroup(hear, kSsdpGroup, "10.77.0.2"));
    ASSERT_TRUE(platform::joinMulticastGroup(hear, kSsdpGroup, "127.0.0.1"));
    platform::setReceiveTimeout(hear, 100);
    platform::Socket fromB = platform::udpSocket(), fromLo = platform::udpSocket();
    ASSERT_TRUE(platform::bindTo(fromB, "10.77.0.2", 0));
    ASSERT_TRUE(platform::bindTo(fromLo, "127.0.0.1", 0));
    std::mutex lock;
    std::set<std::string> searchedFrom;
    DeviceLoop device(hear, [&](std::string_view datagram, const std::string& from, std::uint16_t fromPort) {
        if (datagram.substr(0, 8) != "M-SEARCH") return;
        {
            std::lock_guard<std::mutex> hold(lock);
            searchedFrom.insert(from);
        }
        // Both ends are in this namespace, so we search from 10.77.0.2 as well: only the searches from
        // 10.77.0.1 (ours on the second network) and 127.0.0.1 are answered.
        const bool onB = from == "10.77.0.1";
        if (!onB && from != "127.0.0.1") return;
        const std::string answer =
            answerFor(onB ? "http://10.77.0.2:4000/d.xml" : "http://127.0.0.1:40000/d.xml");
        platform::sendDatagram(onB ? fromB : fromLo, answer.data(), answer.size(), from, fromPort);
    });
    // An announcement that arrives on mva only (not looped back on mvb): the listener must have joined there.
    platform::Socket announcer = platform::udpSocket();
    ASSERT_TRUE(platform::bindTo(announcer, "10.77.0.2", 0));
    ASSERT_TRUE(platform::setMulticastInterface(announcer, "10.77.0.2"));
    ASSERT_TRUE(platform::setMulticastLoop(announcer, false));

    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    DiscoveryOptions options = shortWindows();
    options.mdns = false;
    options.description = {300, 300};
    auto run = startDiscovery(portsFor(list, found), options);
    ASSERT_TRUE(testkit::waitUntil([] { return testkit::multicastMembers("mva", kSsdpGroup) >= 1; }, 5000));
    const std::string notify = notifyFor("http://10.77.0.2:4001/d.xml");
    platform::sendDatagram(announcer, notify.data(), notify.size(), kSsdpGroup, kSsdpPort);
    ASSERT_TRUE(run->waitEnded(10000));
    device.stop();

    EXPECT_EQ(searchedFrom, (std::set<std::string>{"127.0.0.1", "10.77.0.1", "10.77.0.2"}));
    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"10.77.0.2:4000", "127.0.0.1:40000", "10.77.0.2:4001"}));
    EXPECT_EQ(localIpOf(*list, "10.77.0.2:4000"), "10.77.0.1");
    // The announcement's local address is not checked here: for a group's datagram the system gives the
    // address it would answer its sender from, and with the sender's address ours too that is 10.77.0.2.
    EXPECT_EQ(localIpOf(*list, "127.0.0.1:40000"), "127.0.0.1");
}

// mDNS asks on every interface too: a Cast receiver on a second network hears the query that went out of it,
// and its answer from there is listed.
TEST(Search, MdnsAsksOnEveryInterface) {
    const VethPair veth("mma", "mmb", 78);
    ASSERT_TRUE(veth.made);
    platform::Socket hear = platform::udpSocket();
    platform::setReuseAddress(hear);
    platform::setReusePort(hear);
    ASSERT_TRUE(platform::bindTo(hear, "0.0.0.0", kMdnsPort));
    ASSERT_TRUE(platform::joinMulticastGroup(hear, kMdnsGroup, "10.78.0.2"));
    platform::setReceiveTimeout(hear, 100);
    platform::Socket fromB = platform::udpSocket();
    ASSERT_TRUE(platform::bindTo(fromB, "10.78.0.2", 0));
    ASSERT_TRUE(platform::setMulticastInterface(fromB, "10.78.0.2"));
    std::mutex lock;
    std::set<std::string> askedFrom;
    DeviceLoop receiver(hear, [&](std::string_view datagram, const std::string& from, std::uint16_t) {
        // Queries only (QR clear), and only the one that came out of our end of the second network.
        if (datagram.size() < 12 || (static_cast<unsigned char>(datagram[2]) & 0x80) != 0) return;
        {
            std::lock_guard<std::mutex> hold(lock);
            askedFrom.insert(from);
        }
        if (from != "10.78.0.1") return;
        const std::string answer = testing::castAnswer("far", 10, 78, 0, 2, 8009, "ff00", "Far TV");
        platform::sendDatagram(fromB, answer.data(), answer.size(), kMdnsGroup, kMdnsPort);
    });
    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    auto run = startDiscovery(portsFor(list, found), mdnsOnly());
    ASSERT_TRUE(run->waitEnded(10000));
    receiver.stop();
    EXPECT_EQ(askedFrom.count("10.78.0.1"), 1u);
    EXPECT_EQ(textsOf(*list).count("10.78.0.2:8009"), 1u);
}

// Whether datagram is exactly the query bytes.
template <std::size_t N>
bool isQuery(std::string_view datagram, const std::array<std::uint8_t, N>& query) {
    return datagram.size() == N &&
           std::equal(query.begin(), query.end(), datagram.begin(),
                      [](std::uint8_t q, char d) { return q == static_cast<std::uint8_t>(d); });
}

// One Search on a lossy network: each query is sent three times over the window, and a device that hears
// only the second of them (the first and third lost) is found, once, however many answers it sends.
TEST(Search, EachQueryGoesThreeTimesAndADeviceAnsweringOnlyTheSecondIsListedOnce) {
    std::mutex lock;
    std::map<std::string, int> heard;  // per query, how often it was heard
    // Counts the query and tells whether it is the second of its kind.
    const auto second = [&](const std::string& query) {
        std::lock_guard<std::mutex> hold(lock);
        return ++heard[query] == 2;
    };

    platform::Socket ssdp = loopbackSender();
    ASSERT_TRUE(platform::bindTo(ssdp, "0.0.0.0", kSsdpPort));
    ASSERT_TRUE(platform::joinMulticastGroup(ssdp, kSsdpGroup, "127.0.0.1"));
    platform::setReceiveTimeout(ssdp, 100);
    DeviceLoop renderer(ssdp, [&](std::string_view datagram, const std::string& from, std::uint16_t port) {
        const bool service = datagram == kSsdpSearchRequest;
        if ((service || datagram == kSsdpRendererSearchRequest) && second(service ? "service" : "renderer")) {
            const std::string answer = answerFor("http://127.0.0.1:40000/d.xml");
            platform::sendDatagram(ssdp, answer.data(), answer.size(), from, port);
        }
    });
    platform::Socket mdns = loopbackSender();
    ASSERT_TRUE(platform::bindTo(mdns, "0.0.0.0", kMdnsPort));
    ASSERT_TRUE(platform::joinMulticastGroup(mdns, kMdnsGroup, "127.0.0.1"));
    platform::setReceiveTimeout(mdns, 100);
    DeviceLoop receivers(mdns, [&](std::string_view datagram, const std::string&, std::uint16_t) {
        std::string answer;
        if (isQuery(datagram, kMdnsSrvQuery) && second("srv"))
            answer = testing::flingAnswer("den", 127, 0, 0, 1, 4070, "Den");
        else if (isQuery(datagram, kMdnsPtrQuery) && second("ptr"))
            answer = testing::flingAnswer("den", 127, 0, 0, 1, 4070, "Den");  // the same receiver again
        else if (isQuery(datagram, kMdnsCastPtrQuery) && second("cast"))
            answer = testing::castAnswer("tv", 127, 0, 0, 1, 8009, "aa11", "TV");
        if (!answer.empty())
            platform::sendDatagram(mdns, answer.data(), answer.size(), kMdnsGroup, kMdnsPort);
    });

    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    DiscoveryOptions options = shortWindows();
    options.ssdpListen = false;
    options.description = {300, 300};
    auto run = startDiscovery(portsFor(list, found), options);
    ASSERT_TRUE(run->waitEnded(10000));
    renderer.stop();
    receivers.stop();

    // The M-SEARCH for the AVTransport service and for media renderers, the mDNS questions.
    EXPECT_EQ(heard, (std::map<std::string, int>{
                         {"service", 3}, {"renderer", 3}, {"srv", 3}, {"ptr", 3}, {"cast", 3}}));
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"127.0.0.1:40000", "127.0.0.1:4070", "127.0.0.1:8009"}));
    EXPECT_EQ(found->ready.size(), 3u);
}

// A unicast M-SEARCH to one device's address (no group, no listener): its answer is taken like any other.
TEST(Search, UnicastSearchListsTheDeviceThatAnswers) {
    platform::Socket device = platform::udpSocket();
    ASSERT_TRUE(platform::bindTo(device, "127.0.0.5", 0));
    platform::setReceiveTimeout(device, 2000);
    const std::string target = "127.0.0.5:" + std::to_string(platform::localPort(device));

    auto list = std::make_shared<VectorDeviceList>();
    auto found = std::make_shared<Found>();
    DiscoveryOptions options = shortWindows();
    options.multicastSearch = false;
    options.ssdpListen = false;
    options.mdns = false;
    options.description = {300, 300};
    options.unicastSearch = {target};
    auto run = startDiscovery(portsFor(list, found), options);

    char buffer[2048];
    std::string from;
    std::uint16_t fromPort = 0;
    const auto got = platform::receiveDatagram(device, buffer, sizeof buffer, &from, &fromPort);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(buffer, got.bytes), unicastSearchRequest(target));
    // Then the same search with the group's HOST, for the stacks that answer only that form.
    const auto again = platform::receiveDatagram(device, buffer, sizeof buffer, nullptr, nullptr);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(std::string(buffer, again.bytes), kSsdpSearchRequest);
    const std::string answer = answerFor("http://127.0.0.5:4000/d.xml");
    platform::sendDatagram(device, answer.data(), answer.size(), from, fromPort);
    ASSERT_TRUE(run->waitEnded(10000));
    EXPECT_EQ(textsOf(*list), (std::set<std::string>{"127.0.0.5:4000"}));
    EXPECT_EQ(localIpOf(*list, "127.0.0.5:4000"), "127.0.0.1");
    EXPECT_EQ(found->searchEnded.load(), 1);
}

}  // namespace
}  // namespace mivuno::discovery
