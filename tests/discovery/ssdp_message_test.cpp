/*
 * Checks the text of the SSDP searches and the reading of the datagrams that answer them, byte for
 * byte and without opening a socket. The datagrams come from fixture files, from literals and from
 * a padding helper, and go through readSsdpDatagram, whose skip value tells why a datagram was
 * passed over, or is none when an address was read. The tests share no state, so their order does
 * not matter.
 */
#include "discovery/ssdp_message.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace mivuno::discovery {
namespace {

using testing::fixture;

TEST(SsdpMessage, RendererSearchAsksForTheDeviceType) {
    EXPECT_EQ(kSsdpRendererSearchRequest,
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX:3\r\n"
              "ST:urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n");
    // The second argument is the request to adapt: the HOST value changes from the multicast group
    // to the device, while MAN, MX and ST must come through untouched.
    EXPECT_EQ(unicastSearchRequest("192.168.1.20:1900", kSsdpRendererSearchRequest),
              "M-SEARCH * HTTP/1.1\r\nHOST: 192.168.1.20:1900\r\nMAN: \"ssdp:discover\"\r\nMX:3\r\n"
              "ST:urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n");
}

TEST(SsdpMessage, SearchRequestEndsWithTheEmptyLine) {
    const std::string expected =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX:3\r\n"
        "ST:urn:schemas-upnp-org:service:AVTransport:1\r\n\r\n";
    EXPECT_EQ(kSsdpSearchRequest, expected);
    // Pinned apart from the text, since counting the terminating NUL of a literal would give 127.
    EXPECT_EQ(kSsdpSearchRequest.size(), 126u);
}

// A search answer of exactly size bytes whose LOCATION is its last header line: a filler line comes before
// it, so the address can only be read when the datagram is read to its end.
std::string paddedAnswer(std::size_t size) {
    const std::string head = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:AVTransport:1\r\nX-PAD: ";
    const std::string tail = "\r\nLOCATION: http://10.0.0.7:49152/description.xml\r\n\r\n";
    // The filler takes what head (72 bytes) and tail (53 bytes) leave, so a size of 700 gets 575
    // of it. The subtraction is unsigned: a size below 125 would wrap round to a huge count, so
    // callers must ask for at least that.
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

struct Case {
    const char* what;
    std::string datagram;
    SsdpSkip skip;
    const char* hostPort;
    const char* path;
};

TEST(SsdpMessage, ReadsTheAnnouncedAddress) {
    const Case cases[] = {
        {"a real renderer's search answer", fixture("gmediarender_search_answer.bin"), SsdpSkip::none,
         "10.231.0.1:49494", "/description.xml"},
        {"a NOTIFY", fixture("ssdp_notify.bin"), SsdpSkip::none, "192.168.1.20:1400",
         "/xml/device_description.xml"},
        {"our own M-SEARCH looped back", std::string(kSsdpSearchRequest), SsdpSkip::noHttp, "", ""},
        {"no AVTransport",
         "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.7:80/d.xml\r\nST: upnp:rootdevice\r\n\r\n",
         SsdpSkip::noAvTransport, "", ""},
        {"a media renderer by its device type (services under a vendor's domain)",
         "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.7:80/d.xml\r\n"
         "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n",
         SsdpSkip::none, "10.0.0.7:80", "/d.xml"},
        {"another scheme", "NT: AVTransport\r\nLOCATION: https://10.0.0.7:443/d.xml\r\n\r\n",
         SsdpSkip::emptyHostPort, "", ""},
        {"no slash after host and port", "ST: AVTransport\r\nLOCATION: http://10.0.0.7:80\r\n\r\n",
         SsdpSkip::noSlash, "", ""},
        {"no line end", "ST: AVTransport\r\nLOCATION: http://10.0.0.7:80/d.xml", SsdpSkip::noLineEnd, "", ""},
        {"address shorter than the scheme", "AVTransport http\r\n", SsdpSkip::tooShort, "", ""},
        {"a host name", "AVTransport\r\nLOCATION: http://tv.local:80/d.xml\r\n", SsdpSkip::badHostPort, "",
         ""},
        {"port past 65535", "AVTransport\r\nLOCATION: http://10.0.0.7:70000/d.xml\r\n", SsdpSkip::badHostPort,
         "", ""},
        {"a path that would add a header line",
         "AVTransport\r\nLOCATION: http://10.0.0.7:80/d.xml\nX-Injected: 1\r\n\r\n", SsdpSkip::badPath, "",
         ""},
        {"no port: the HTTP default", "AVTransport\r\nLOCATION: http://10.0.0.7/d.xml\r\n\r\n",
         SsdpSkip::none, "10.0.0.7", "/d.xml"},
        {"LOCATION after a header with a lowercase http",
         "HTTP/1.1 200 OK\r\nOPT: \"http://schemas.upnp.org/upnp/1/0/\"; ns=01\r\nST: "
         "urn:schemas-upnp-org:service:AVTransport:1\r\nLocation: http://10.0.0.8:8080/dd.xml\r\n\r\n",
         SsdpSkip::none, "10.0.0.8:8080", "/dd.xml"},
        {"text after a NUL is not read",
         std::string("AVTransport\r\n\0LOCATION: http://10.0.0.7:80/d.xml\r\n", 51), SsdpSkip::noHttp, "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SsdpReading r = readSsdpDatagram(c.datagram);
        EXPECT_EQ(r.skip, c.skip);
        // For a skipped datagram the row's address and path are only placeholders, so they are
        // compared just when an address was read.
        if (c.skip == SsdpSkip::none) {
            EXPECT_EQ(r.hostPort, c.hostPort);
            EXPECT_EQ(r.descriptionPath, c.path);
        }
    }
}

TEST(SsdpMessage, TheAnnouncedHostMustBeTheSender) {
    const std::string answer = fixture("gmediarender_search_answer.bin");
    EXPECT_EQ(readSsdpDatagram(answer, "10.231.0.1").skip, SsdpSkip::none);
    EXPECT_EQ(readSsdpDatagram(answer, "10.231.0.9").skip, SsdpSkip::notSender);
}

TEST(SsdpMessage, DatagramsOfTheReceiveBufferSizesAreReadToTheirEnd) {
    // 700 and 1024 bytes: the listener's and the search socket's buffers (what fits them is checked by the
    // whole Searches in the namespace tests).
    for (std::size_t size : {700u, 1024u}) {
        const std::string d = paddedAnswer(size);
        ASSERT_EQ(d.size(), size);
        const SsdpReading r = readSsdpDatagram(d);
        EXPECT_EQ(r.skip, SsdpSkip::none);
        EXPECT_EQ(r.hostPort, "10.0.0.7:49152");
        EXPECT_EQ(r.descriptionPath, "/description.xml");
    }
}

TEST(SsdpMessage, SplitsHostAndPort) {
    EXPECT_EQ(splitHostPort("192.168.1.20:1400")->port, 1400);
    EXPECT_EQ(splitHostPort("192.168.1.20:1400")->ip, "192.168.1.20");
    EXPECT_EQ(splitHostPort("192.168.1.20")->port, 80);
    // Each text breaks one rule: the address needs four numbers and no leading blank, and a colon
    // must be followed by a port of digits alone that is not 0. Leaving out the colon as well is
    // what selects port 80.
    for (const char* bad :
         {"", ":80", "1.2.3:80", "1.2.3.4:", "1.2.3.4:0", "1.2.3.4:8x", "1.2.3.4:80:1", " 1.2.3.4"})
        EXPECT_FALSE(splitHostPort(bad)) << bad;
}

}  // namespace
}  // namespace mivuno::discovery
