// What a Search is set up from: the interfaces it searches on, when it sends its queries, the unicast
// M-SEARCH to one device, and the file of the devices saved by address.
#include "discovery/device_store.h"
#include "discovery/query_schedule.h"
#include "discovery/ssdp_interfaces.h"
#include "discovery/ssdp_message.h"

#include "child_process.h"
#include "environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mivuno::discovery {
namespace {

TEST(QuerySchedule, ThreeSendsSpreadOverTheWindow) {
    struct Case {
        int windowMs;
        std::array<int, kQuerySends> times;
    };
    const Case cases[] = {
        {5000, {0, 1000, 2500}},  // a Search's own window
        {3000, {0, 1000, 2500}},
        {30000, {0, 1000, 2500}},
        {2999, {0, 999, 2499}},  // shorter: the same
                                 // pattern scaled to it
        {1500, {0, 500, 1250}},
        {1000, {0, 333, 833}},
        {1, {0, 0, 0}},
        {0, {0, 0, 0}},
        {-5, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(querySendTimesMs(c.windowMs), c.times) << c.windowMs;
}

TEST(SearchInterfaces, UpMulticastIpv4AddressesOnceEach) {
    using platform::Ipv4Interface;
    const std::vector<Ipv4Interface> all = {
        {"lo", "127.0.0.1", "255.0.0.0", true, false, true},  // loopback, multicast off: a normal host
        {"eth0", "192.168.1.5", "255.255.255.0", true, true, false},  // yes
        {"eth0", "192.168.7.5", "255.255.255.0", true, true, false},  // its second address: yes
        {"eth1", "10.0.0.2", "255.0.0.0", false, true, false},        // down
        {"tun0", "10.8.0.1", "255.255.255.255", true, false, false},  // no multicast
        {"eth2", "0.0.0.0", "", true, true, false},                   // no address
        {"eth3", "192.168.1.5", "255.255.255.0", true, true, false},  // the same address again
        {"lo", "127.0.0.1", "255.0.0.0", true, true, true},           // loopback with multicast on
    };
    std::vector<std::string> got;
    for (const Ipv4Interface& i : searchInterfaces(all)) got.push_back(i.name + " " + i.address);
    EXPECT_EQ(got, (std::vector<std::string>{"eth0 192.168.1.5", "eth0 192.168.7.5", "lo 127.0.0.1"}));
}

TEST(SsdpMessage, UnicastSearchNamesTheDeviceAsHost) {
    EXPECT_EQ(unicastSearchRequest("192.168.1.20:1900"),
              "M-SEARCH * HTTP/1.1\r\nHOST: 192.168.1.20:1900\r\nMAN: \"ssdp:discover\"\r\nMX:3\r\n"
              "ST:urn:schemas-upnp-org:service:AVTransport:1\r\n\r\n");
}

TEST(SavedDevices, AddressesWithTheSsdpPortByDefault) {
    const struct {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20:1900"},
        {" 192.168.1.20:49152\r", "192.168.1.20:49152"},
        {"192.168.1.20:0", std::nullopt},
        {"192.168.1.20:65536", std::nullopt},
        {"tv.local", std::nullopt},  // names are not looked up
        {"192.168.1", std::nullopt},
        {"192.168.1.20:1900\r\nX: y", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(unicastSearchAddress(c.text), c.address) << c.text;
}

TEST(SavedDevices, SavedOnePerLineAndReadBackInOrder) {
    testkit::TempDir dir("mivuno-devices");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("config/mivuno/devices");  // its folders are made on the first keep
    EXPECT_TRUE(readSavedDevices(path).empty());
    EXPECT_EQ(saveDevice(path, "10.0.0.7"), SaveResult::ok);
    EXPECT_EQ(saveDevice(path, "10.0.0.8:49152"), SaveResult::ok);
    EXPECT_EQ(saveDevice(path, "10.0.0.7:1900"), SaveResult::ok);  // saved already
    EXPECT_EQ(saveDevice(path, "not an address"), SaveResult::badAddress);
    EXPECT_EQ(testkit::readFile(path), "10.0.0.7:1900\n10.0.0.8:49152\n");
    EXPECT_EQ(forgetDevice(path, "10.0.0.7"), SaveResult::ok);
    EXPECT_EQ(readSavedDevices(path), (std::vector<std::string>{"10.0.0.8:49152"}));

    // Written by hand: comments, blanks, CR LF line ends, repeats and junk.
    {
        std::ofstream out(path, std::ios::trunc);
        out << "# my devices\r\n\r\n10.0.0.9\r\n  10.0.0.9:1900  \nfoo\n10.0.0.10:2000";
    }
    EXPECT_EQ(readSavedDevices(path), (std::vector<std::string>{"10.0.0.9:1900", "10.0.0.10:2000"}));

    // A folder in the way of the file: the keep fails and says so.
    const std::string blocked = dir.file("blocked");
    std::filesystem::create_directories(blocked + "/devices");
    EXPECT_EQ(saveDevice(blocked + "/devices", "10.0.0.7"), SaveResult::writeFailed);
}

TEST(SavedDevices, TheFileIsCappedInCount) {
    testkit::TempDir dir("mivuno-devices");
    const std::string path = dir.file("devices");
    {
        std::ofstream out(path);
        for (int i = 0; i < 300; ++i) out << "10.0." << i / 250 << "." << i % 250 + 1 << "\n";
    }
    EXPECT_EQ(readSavedDevices(path).size(), kSavedDevicesLimit);
    EXPECT_EQ(saveDevice(path, "10.9.9.9"), SaveResult::full);
}

TEST(SavedDevices, PathFollowsXdgConfigHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(savedDevicesPath(), "/tmp/cfg/mivuno/devices");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(savedDevicesPath(), "/home/u/.config/mivuno/devices");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(savedDevicesPath(), "/home/u/.config/mivuno/devices");
    // Without HOME the home folder comes from the password database; only the path's end is checked.
    ::unsetenv("HOME");
    const std::string fromDatabase = savedDevicesPath();
    ASSERT_GE(fromDatabase.size(), 23u);
    EXPECT_EQ(fromDatabase.substr(fromDatabase.size() - 23), "/.config/mivuno/devices");
    if (savedConfig) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace mivuno::discovery
