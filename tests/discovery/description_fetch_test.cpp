/*
 * Runs fetchDeviceDescription against a FakeDevice on the loopback address and checks what it
 * leaves in a CastDevice record. A test fills a FakeDeviceBehaviour, builds the device from it and
 * calls fetch, which makes a record with recordFor, runs the whole fetch and returns a snapshot of
 * the fields. The snapshot shows what was read, while the device's own lists of connections and
 * requests show whether the icon was asked for and whether the connection was used again. The
 * tests of a stop and of unreachable devices call fetchDeviceDescription directly, because they
 * need their own StopSignal or record.
 */
#include "discovery/description_fetch.h"
#include "discovery/device_description.h"

#include "fake_device.h"
#include "fixtures.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mivuno::discovery {
namespace {

using testing::FakeDevice;
using testing::FakeDeviceBehaviour;
using testing::fixture;

// Gives the record just what a search would know: the kind, the host:port and the description's
// path. The address, port, control paths and name stay unset, so a test that finds them set knows
// the fetch did it.
std::shared_ptr<CastDevice> recordFor(const std::string& hostPort,
                                      const std::string& path = "/description.xml") {
    auto record = std::make_shared<CastDevice>();
    record->update([&](CastDeviceFields& f) {
        f.kind = kUpnpRenderer;
        copyField(f.hostPort, hostPort);
        copyField(f.descriptionPath, path);
    });
    return record;
}

std::string withIcon(std::string xml, const std::string& iconUrl) {
    // The 23 is the length of the path searched for and must change with it. The given XML must
    // contain that path, or replace() throws std::out_of_range.
    const std::size_t at = xml.find("/upnp/grender-64x64.png");
    return xml.replace(at, 23, iconUrl);
}

// The fetch has ended when this returns, so the snapshot is final and needs no waiting. The
// StopSignal is never requested here: a fetch from a device that does not answer ends only through
// its timeouts.
CastDeviceFields fetch(FakeDevice& device, DescriptionTimeouts timeouts = {}) {
    auto record = recordFor(device.hostPort());
    ImageRecordIcons icons;
    StopSignal stop;
    fetchDeviceDescription(*record, &icons, stop, timeouts);
    return record->snapshot();
}

// Null both when the record has no icon and when its icon is of another type, so the tests assert
// on it before they read through it. The pointer belongs to f and must not outlive it.
const ImageRecordIcon* iconOf(const CastDeviceFields& f) {
    return dynamic_cast<const ImageRecordIcon*>(f.icon.get());
}

TEST(DescriptionFetch, DeviceThatClosesAfterEveryReply) {
    FakeDeviceBehaviour b;
    b.description = withIcon(fixture("gmediarender_description.xml"), "/icon.png");
    b.icon = fixture("gmediarender_icon.png");
    b.splitReply = true;  // the header first, the XML in a later segment
    FakeDevice device(b);
    const CastDeviceFields f = fetch(device);
    EXPECT_EQ(fieldText(f.ip), "127.0.0.1");
    EXPECT_EQ(f.port, device.port());
    EXPECT_EQ(fieldText(f.controlPath), "/upnp/control/rendertransport1");
    EXPECT_EQ(fieldText(f.friendlyName), u"Mivuno Test Renderer");
    ASSERT_TRUE(iconOf(f));
    EXPECT_EQ(iconOf(f)->info().kind, ImageKind::png);
    EXPECT_EQ(iconOf(f)->bytes(), b.icon.size());
    EXPECT_EQ(device.connections(), 2);  // the icon came on a new connection
    const auto requests = device.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The order is fixed, because the icon's path is known only once the description has been
    // read.
    EXPECT_EQ(requests[0], buildDescriptionRequest("/description.xml", device.hostPort()));
    EXPECT_EQ(requests[1], buildIconRequest("/icon.png", device.hostPort()));
}

// The record keeps the service types the device named (its calls must name them) and the RenderingControl
// path beside the AVTransport one.
TEST(DescriptionFetch, KeepsBothServicesAndTheirTypes) {
    FakeDeviceBehaviour b;
    b.description = fixture("npupnp_renderer_description.xml");
    FakeDevice device(b);
    const CastDeviceFields f = fetch(device);
    // The two services have different versions here, 3 and 1, so a type with a built-in version,
    // or one type used for both, would not pass.
    EXPECT_EQ(fieldText(f.controlPath),
              "/ctl/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/urn-upnp-org-serviceId-AVTransport");
    EXPECT_EQ(fieldText(f.avTransportType), "urn:schemas-upnp-org:service:AVTransport:3");
    EXPECT_EQ(fieldText(f.renderingControlPath),
              "/ctl/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/urn-upnp-org-serviceId-RenderingControl");
    EXPECT_EQ(fieldText(f.renderingControlType), "urn:schemas-upnp-org:service:RenderingControl:1");
    EXPECT_EQ(fieldText(f.friendlyName), u"Strict Living Room Television 4K (HDMI)");
}

// A description answered with an error status is not read, even when its body looks like one: the device
// keeps its address but gets no control path, name or icon (and no icon is asked for).
TEST(DescriptionFetch, AnErrorStatusGivesNoDescription) {
    // 199 lies just below the accepted range, so the check needs a lower bound as well as an upper
    // one. 302 must not be followed either: the single request counted below rules that out.
    for (const char* status : {"404 Not Found", "500 Internal Server Error", "302 Found", "199 Odd"}) {
        SCOPED_TRACE(status);
        FakeDeviceBehaviour b;
        // The body is a complete description with an icon that could be fetched, so a fetch that
        // ignored the status would fill the fields and send a second request.
        b.description = withIcon(fixture("gmediarender_description.xml"), "/icon.png");
        b.icon = fixture("gmediarender_icon.png");
        b.descriptionStatus = status;
        FakeDevice device(b);
        const CastDeviceFields f = fetch(device);
        EXPECT_EQ(fieldText(f.ip), "127.0.0.1");
        EXPECT_EQ(f.port, device.port());
        EXPECT_EQ(fieldText(f.controlPath), "");
        EXPECT_EQ(fieldText(f.avTransportType), "");
        EXPECT_EQ(fieldText(f.renderingControlPath), "");
        EXPECT_EQ(fieldText(f.friendlyName), u"");
        EXPECT_FALSE(f.icon);
        EXPECT_EQ(device.requests().size(), 1u);
    }
    FakeDeviceBehaviour b;  // any 2xx is a description
    b.description = fixture("gmediarender_description.xml");
    b.descriptionStatus = "203 Non-Authoritative Information";
    FakeDevice device(b);
    EXPECT_EQ(fieldText(fetch(device).controlPath), "/upnp/control/rendertransport1");
}

TEST(DescriptionFetch, DeviceThatKeepsTheConnection) {
    FakeDeviceBehaviour b;
    b.description = fixture("avtransport2_description.xml");
    // This fixture gives its icon as an absolute URL of 48 characters. All of it is replaced, host
    // included, so that the path asked for is one the fake device serves.
    b.description.replace(b.description.find("http://10.0.0.9:38520/icons/renderer-120x120.png"), 48,
                          "/icon.png");
    b.icon = fixture("gmediarender_icon.png");
    b.closeAfterReply = false;
    FakeDevice device(b);
    const CastDeviceFields f = fetch(device);
    EXPECT_EQ(fieldText(f.controlPath), "/AVTransport/control");
    EXPECT_TRUE(iconOf(f));
    // Description and icon came over the same connection, as the device did not close it.
    EXPECT_EQ(device.connections(), 1);
}

// Description and icon in chunks, or with bare-LF header lines, on a reused connection and on new ones: both
// are read whole (the icon's bytes are exactly the image's).
TEST(DescriptionFetch, ChunkedAndBareLfRepliesAreReadWhole) {
    // The connection count follows from closeAfterReply: one if the device keeps the connection,
    // two if the icon needs a new one. In the reused cases the description must be read exactly to
    // its end, since bytes left over would be taken for the start of the icon's reply.
    struct Case {
        const char* name;
        bool chunked;
        bool bareLf;
        bool closeAfterReply;
        int connections;
    } cases[] = {
        {"chunkedReused", true, false, false, 1},
        {"chunkedClosing", true, false, true, 2},
        {"bareLfReused", false, true, false, 1},
        {"chunkedBareLfClosing", true, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceBehaviour b;
        b.description = withIcon(fixture("gmediarender_description.xml"), "/icon.png");
        b.icon = fixture("gmediarender_icon.png");
        ASSERT_GT(b.icon.size(), 8000u);  // many chunks
        b.chunked = c.chunked;
        b.bareLf = c.bareLf;
        b.closeAfterReply = c.closeAfterReply;
        b.splitReply = true;
        FakeDevice device(b);
        const CastDeviceFields f = fetch(device);
        EXPECT_EQ(fieldText(f.controlPath), "/upnp/control/rendertransport1");
        EXPECT_EQ(fieldText(f.friendlyName), u"Mivuno Test Renderer");
        ASSERT_TRUE(iconOf(f));
        EXPECT_EQ(iconOf(f)->info().kind, ImageKind::png);
        // The size of the icon file itself. Chunk size lines left in the data would make it
        // larger, and a lost chunk would make it smaller.
        EXPECT_EQ(iconOf(f)->bytes(), 8209u);
        EXPECT_EQ(device.connections(), c.connections);
    }
}

TEST(DescriptionFetch, LargeDescriptionInManySegments) {
    FakeDeviceBehaviour b;
    std::string xml = fixture("gmediarender_description.xml");
    // The filler stands before the service list, so the control path comes only after more than
    // 30000 bytes and a fetch that stopped after the first segments would miss it. The whole stays
    // within the 64 KiB the parser accepts.
    xml.insert(xml.find("<serviceList>"), "<!--" + std::string(30000, '-') + "-->");
    b.description = xml;
    b.splitReply = true;
    FakeDevice device(b);
    const CastDeviceFields f = fetch(device);
    EXPECT_EQ(fieldText(f.controlPath), "/upnp/control/rendertransport1");
    EXPECT_FALSE(f.icon);  // /upnp/grender-64x64.png is not served: 404, no image
}

TEST(DescriptionFetch, SilentDeviceAndEndlessIconHeaderEndOnTime) {
    {
        FakeDeviceBehaviour b;
        b.silent = true;
        FakeDevice device(b);
        const CastDeviceFields f = fetch(device, {3000, 300});
        // The address comes from the record's own host:port, so it is set even though no reply
        // ever came.
        EXPECT_EQ(fieldText(f.ip), "127.0.0.1");
        EXPECT_EQ(fieldText(f.controlPath), "");
    }
    {
        FakeDeviceBehaviour b;
        b.description = withIcon(fixture("gmediarender_description.xml"), "/icon.png");
        // The icon is then requested on the connection that has already delivered the description.
        // Its failure must cost only the icon: the control path read before it stays.
        b.closeAfterReply = false;
        b.iconHeaderNeverEnds = true;
        FakeDevice device(b);
        const CastDeviceFields f = fetch(device, {3000, 300});
        EXPECT_EQ(fieldText(f.controlPath), "/upnp/control/rendertransport1");
        EXPECT_FALSE(f.icon);
    }
}

TEST(DescriptionFetch, StopEndsAWaitingFetch) {
    FakeDeviceBehaviour b;
    b.silent = true;
    FakeDevice device(b);
    auto record = recordFor(device.hostPort());
    StopSignal stop;
    // Stopped once the request has arrived: the fetch is then waiting for its answer.
    std::thread stopper([&stop, &device] {
        // If the request never arrives, the wait gives up and the stop is sent anyway, so the test
        // cannot hang here.
        testkit::waitUntil([&device] { return !device.requests().empty(); }, 5000);
        stop.request();
    });
    const auto started = std::chrono::steady_clock::now();
    // Both timeouts are far longer than the ten seconds allowed below, so only the stop can end
    // the fetch early enough. With no icon maker given, a null pointer is accepted.
    fetchDeviceDescription(*record, nullptr, stop, {30000, 30000});
    // The thread uses stop and device by reference, so it must have ended before they go out of
    // scope.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(DescriptionFetch, NoIconNoIconRequest) {
    FakeDeviceBehaviour b;
    // There is no service in it either, and the name is still kept: a missing part leaves only its
    // own field empty.
    b.description = "<root><friendlyName>Plain</friendlyName></root>";
    b.closeAfterReply = false;
    FakeDevice device(b);
    const CastDeviceFields f = fetch(device);
    EXPECT_EQ(fieldText(f.friendlyName), u"Plain");
    EXPECT_EQ(device.requests().size(), 1u);
    EXPECT_EQ(device.connections(), 1);
}

TEST(DescriptionFetch, NothingToFetchFrom) {
    StopSignal stop;
    // The address and port are split from the host:port before any reply, so a refused connection
    // still leaves both in the record.
    auto refused = recordFor("127.0.0.1:1");  // nothing listens there
    fetchDeviceDescription(*refused, nullptr, stop);
    EXPECT_EQ(fieldText(refused->snapshot().ip), "127.0.0.1");
    EXPECT_EQ(refused->snapshot().port, 1);
    // Without a port, HTTP's default of 80 is used. Only the port is checked, because whether
    // anything answers on port 80 depends on the machine.
    auto noPort = recordFor("127.0.0.1", "/d.xml");
    fetchDeviceDescription(*noPort, nullptr, stop, {300, 300});
    EXPECT_EQ(noPort->snapshot().port, 80);
}

}  // namespace
}  // namespace mivuno::discovery
