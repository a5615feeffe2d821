/*
 * Checks the list of found devices and the helpers that feed it. addUpnpRenderer and
 * addFlingReceiver look for an entry with the same host:port and, if there is none, list the
 * device with a shared CastDevice record; they return that record, or null when nothing was added.
 * Entries keep the order in which they were added, and their index is how records are reached, but
 * a reset makes old indexes meaningless while records already handed out live on. The last tests
 * cover SeenHostPorts, which filters repeated texts, and the recognition of icon images by their
 * first bytes.
 */
#include "discovery/add_device.h"
#include "discovery/icon_maker.h"
#include "discovery/vector_device_list.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mivuno::discovery {
namespace {

// Copies the entries' texts in list order, so that one comparison checks content, order and number
// together.
std::vector<std::string> texts(const VectorDeviceList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries()) out.push_back(e.text);
    return out;
}

TEST(DeviceList, PrefixFindFromTheTopIgnoringCase) {
    VectorDeviceList list;
    list.add("192.168.1.10:8080");
    list.add("AbC");
    EXPECT_EQ(list.findPrefix("192.168.1.10:80"), 0);
    EXPECT_EQ(list.findPrefix("abc"), 1);
    EXPECT_EQ(list.findPrefix("192.168.1.10:8080x"), -1);
    EXPECT_EQ(list.findPrefix(""), 0);
}

// Only an equal host:port is the same device: neither a prefix nor an extension of a listed one is.
TEST(DeviceList, AddsRenderersOnceByExactHostPort) {
    VectorDeviceList list;
    ASSERT_TRUE(addUpnpRenderer(list, "192.168.1.10:40000", "/d.xml"));
    // Another description path does not make another device, and the entry keeps the first path.
    EXPECT_FALSE(addUpnpRenderer(list, "192.168.1.10:40000", "/other.xml"));
    auto shorter = addUpnpRenderer(list, "192.168.1.10:4000", "/d.xml");  // a prefix of the listed entry
    ASSERT_TRUE(shorter);
    EXPECT_TRUE(addUpnpRenderer(list, "192.168.1.1:40000", "/d.xml"));  // another address
    EXPECT_FALSE(addUpnpRenderer(list, "192.168.1.10:4000", "/again.xml"));
    EXPECT_EQ(texts(list),
              (std::vector<std::string>{"192.168.1.10:40000", "192.168.1.10:4000", "192.168.1.1:40000"}));
    const CastDeviceFields f = list.recordAt(1)->snapshot();
    EXPECT_EQ(f.kind, kUpnpRenderer);
    EXPECT_EQ(fieldText(f.hostPort), "192.168.1.10:4000");
    EXPECT_EQ(fieldText(f.descriptionPath), "/d.xml");
    // The returned pointer is the listed record itself and not a copy, so what the caller writes
    // later shows in the list.
    EXPECT_EQ(list.recordAt(1), shorter);
    EXPECT_EQ(list.findExact("192.168.1.10:4000"), 1);
    EXPECT_EQ(list.findExact("192.168.1.10:400"), -1);
}

// A list that implements only the required calls gets the same exact find from the port's default.
TEST(DeviceList, DefaultExactFindComparesTheRecords) {
    struct Minimal : VectorDeviceList {
        // Naming the base class skips VectorDeviceList's own version, so addUpnpRenderer, which
        // works through the list, gets the default as well.
        int findExact(std::string_view text) override { return DeviceList::findExact(text); }
    } list;
    ASSERT_TRUE(addUpnpRenderer(list, "10.0.0.1:40000", "/d.xml"));
    ASSERT_TRUE(addUpnpRenderer(list, "10.0.0.1:4000", "/d.xml"));
    list.add("10.0.0.9:1");  // no record: not found by the default
    EXPECT_FALSE(addUpnpRenderer(list, "10.0.0.1:4000", "/d.xml"));
    EXPECT_EQ(list.findExact("10.0.0.1:4000"), 1);
    EXPECT_EQ(list.findExact("10.0.0.1:400"), -1);
    // The entry's text is equal, but the default reads the host:port from the record and has to
    // pass over an entry without one.
    EXPECT_EQ(list.findExact("10.0.0.9:1"), -1);
}

// The record keeps the local address its renderer was found through; a repeated find changes nothing.
TEST(DeviceList, TheRecordKeepsTheLocalAddressItsRendererWasFoundOn) {
    VectorDeviceList list;
    auto found = addUpnpRenderer(list, "10.1.0.7:49152", "/d.xml", "10.1.0.1");
    ASSERT_TRUE(found);
    EXPECT_EQ(fieldText(found->snapshot().localIp), "10.1.0.1");
    // The same renderer found through a second local address is refused as a duplicate, so the
    // first address stays.
    EXPECT_FALSE(addUpnpRenderer(list, "10.1.0.7:49152", "/d.xml", "10.2.0.1"));
    EXPECT_EQ(fieldText(list.recordAt(0)->snapshot().localIp), "10.1.0.1");
    auto unknown = addUpnpRenderer(list, "10.1.0.8:49152", "/d.xml");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(fieldText(unknown->snapshot().localIp), "");
    // Longer than a dotted IPv4 address: the renderer is listed without it.
    auto tooLong = addUpnpRenderer(list, "10.1.0.9:49152", "/d.xml", "1000.1000.1000.1");
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(fieldText(tooLong->snapshot().localIp), "");
}

TEST(DeviceList, TextsLongerThanTheirFieldsAreNotAdded) {
    VectorDeviceList list;
    // Description paths of up to 2048 characters (libnpupnp's long uuid paths among them) and host:port
    // texts of up to 261 characters are kept whole; longer ones are refused, never cut.
    EXPECT_FALSE(addUpnpRenderer(list, "10.0.0.1:1", "/" + std::string(2048, 'p')));  // 2049 characters
    // The refused attempt just before used the same host:port. It must leave no entry behind, or
    // this add would count as a duplicate.
    EXPECT_TRUE(addUpnpRenderer(list, "10.0.0.1:1", "/" + std::string(2047, 'p')));
    EXPECT_TRUE(addUpnpRenderer(list, "10.0.0.2:49152",
                                "/uuid-1e5b2c3d-4f60-4a71-8b92-a3b4c5d6e7f8/description.xml"));
    EXPECT_FALSE(addUpnpRenderer(list, std::string(262, '1'), "/d"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(fieldText(list.recordAt(0)->snapshot().descriptionPath), "/" + std::string(2047, 'p'));
}

TEST(DeviceList, FlingRecordIsCompleteWhenListed) {
    VectorDeviceList list;
    CastDeviceFields f;
    copyField(f.hostPort, "10.0.0.5:8009");
    copyField(f.ip, "10.0.0.5");
    f.port = 8009;
    copyField(f.friendlyName, u"Den");
    // The kind is not set in f: addFlingReceiver fills it in. Everything else must already be
    // there, so that whoever sees the entry finds a finished record.
    auto record = addFlingReceiver(list, f);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->snapshot().kind, kFlingReceiver);
    EXPECT_EQ(fieldText(record->snapshot().friendlyName), u"Den");
    EXPECT_FALSE(addFlingReceiver(list, f));
    copyField(f.hostPort, "10.0.0.5:800");
    EXPECT_TRUE(addFlingReceiver(list, f));  // a prefix of 10.0.0.5:8009, yet another device
}

TEST(DeviceList, AttachRefusedAfterTheListWasRefilled) {
    VectorDeviceList list;
    const int index = list.add("10.0.0.1:80");
    list.reset();
    list.add("10.0.0.2:80");
    auto record = std::make_shared<CastDevice>();
    record->update([](CastDeviceFields& f) { copyField(f.hostPort, "10.0.0.1:80"); });
    EXPECT_FALSE(list.attach(index, record));
    EXPECT_EQ(list.recordAt(index), nullptr);
    EXPECT_FALSE(list.attach(7, record));
}

TEST(DeviceList, RecordsOutliveAReset) {
    VectorDeviceList list;
    auto record = addUpnpRenderer(list, "10.0.0.1:80", "/d.xml");
    list.reset();
    EXPECT_EQ(list.count(), 0);
    // The list has let go of the record, but the caller's shared pointer keeps it alive, so a
    // thread still at work can write to it.
    record->update(
        [](CastDeviceFields& f) { copyField(f.controlPath, "/ctl"); });  // a description thread's write
    EXPECT_EQ(fieldText(record->snapshot().controlPath), "/ctl");
}

TEST(SeenHostPorts, EqualTextsOnly) {
    // accept is true the first time a text is given and false from then on; an empty text is never
    // accepted.
    SeenHostPorts seen;
    EXPECT_FALSE(seen.accept(""));
    EXPECT_TRUE(seen.accept("11.2.3.4:55"));
    EXPECT_FALSE(seen.accept("11.2.3.4:55"));
    EXPECT_TRUE(seen.accept("1.2.3.4:5"));  // inside the text seen before, yet another device
    EXPECT_TRUE(seen.accept("192.168.1.110:8080"));
    EXPECT_TRUE(seen.accept("192.168.1.110:80"));
    EXPECT_FALSE(seen.accept("11.2.3.4:55"));  // every one is remembered, not only the last
}

TEST(DeviceList, ThreadsMeetingTheSameDeviceAddItOnce) {
    VectorDeviceList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&list] {
            // Four threads make 200 calls for 50 devices. Looking for a device and adding it must
            // be one step under the list's lock: if two threads could both look before either
            // added, the count would exceed 50.
            for (int i = 0; i < 50; ++i) addUpnpRenderer(list, "10.0.0." + std::to_string(i) + ":1", "/d");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(list.count(), 50);
    // No entry may be left without its record, as could happen if another thread came between the
    // listing and the attaching.
    for (int i = 0; i < list.count(); ++i) EXPECT_TRUE(list.recordAt(i)) << i;
}

// Builds a string from byte values, zeros included, which would cut short a string made from a
// plain literal.
std::string bin(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

TEST(ImageKind, RecognisesTheFourKinds) {
    const std::string png = testing::fixture("gmediarender_icon.png");
    const auto p = recogniseImage(png);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, ImageKind::png);
    EXPECT_EQ(p->width, 64);
    EXPECT_EQ(p->height, 64);

    // The segment before the sizes must be skipped by its length, 4, which counts the two length
    // bytes along with 'a' and 'b'. The height comes first: 0x30 is 48 and 0x40 is 64.
    const std::string jpeg = bin(
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'a', 'b', 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x30, 0x00, 0x40});
    const auto j = recogniseImage(jpeg);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->kind, ImageKind::jpeg);
    EXPECT_EQ(j->width, 64);
    EXPECT_EQ(j->height, 48);

    // The bytes D0 FF FF FF are -48, lowest byte first. A negative height only says that the rows
    // run from the top, so 48 is expected.
    const std::string bmp =
        "BM" + std::string(12, '\0') + bin({0x28, 0, 0, 0, 0x30, 0, 0, 0, 0xD0, 0xFF, 0xFF, 0xFF});
    const auto b = recogniseImage(bmp);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, ImageKind::bmp);
    EXPECT_EQ(b->height, 48);  // top-down

    const std::string ico = bin({0, 0, 1, 0, 1, 0, 0, 0x20}) + std::string(14, '\0');
    const auto i = recogniseImage(ico);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->kind, ImageKind::ico);
    // The width byte is 0, which is how an ICO file writes 256, a value too large for one byte.
    EXPECT_EQ(i->width, 256);
    EXPECT_EQ(i->height, 32);

    // The cut PNG begins as a real one but ends before both sizes are complete, so a matching
    // start alone is not enough.
    for (const std::string& other :
         {std::string("GIF89a........"), std::string("<html>"), png.substr(0, 20), std::string()})
        EXPECT_FALSE(recogniseImage(other));
    ImageRecordIcons icons;
    EXPECT_TRUE(icons.makeIcon(png));
    EXPECT_FALSE(icons.makeIcon("not an image"));
}

}  // namespace
}  // namespace mivuno::discovery
