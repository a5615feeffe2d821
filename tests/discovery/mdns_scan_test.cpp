/*
 * Feeds whole mDNS datagrams, as strings, to the reader that turns them into receivers or into a
 * reason for skipping them, so no socket is involved. The inputs are fixtures, a byte array, or
 * messages put together record by record, where the header's record count is given apart from the
 * records and can be made to disagree with them. A call may also name the sender's address and the
 * service wanted. Without them the sender is not compared and the service is the Fling one. The
 * rest is damaged input: cut datagrams, wrong lengths and bad name pointers must end in a skip
 * reason, not in a receiver.
 */
#include "discovery/mdns_scan.h"

#include "dns_builder.h"
#include "fixtures.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace mivuno::discovery {
namespace {

using testing::fixture;

using testing::a;
using testing::bytes;
using testing::message;
using testing::name;
using testing::record;
using testing::srv;
using testing::txt;
using testing::u16;

// In DNS wire form: each label behind its length byte, with a zero byte at the end. It can
// therefore be joined directly with record fields to form an owner name.
const std::string kService = name({"_amzn-wplay", "_tcp", "local"});

// "Fire TV" is a single label. Labels are counted, not separated, so the space needs no escaping.
const std::string kInstance = name({"Fire TV", "_amzn-wplay", "_tcp", "local"});
const std::string kHost = name({"firetv", "local"});

// inet_addr gives the address in network byte order, so the sender passed to the reader has its
// four bytes in the order an A record carries them.
std::uint32_t ip(const char* text) {
    return inet_addr(text);
}

TEST(MdnsScan, QueriesAreByteExact) {
    // The 12 header bytes are id 0, flags 0 (a query), one question and zero for the three other
    // counts. The question's name follows at once.
    const std::string expected = bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + kService;
    // Type 0x0021 is SRV. In class 0x8001 the low bits are IN and the top bit asks for a unicast
    // reply.
    EXPECT_EQ(std::string(kMdnsSrvQuery.begin(), kMdnsSrvQuery.end()),
              expected + bytes({0x00, 0x21, 0x80, 0x01}));
    // Type 0x000C is PTR, here with plain class IN, so no unicast reply is asked for.
    EXPECT_EQ(std::string(kMdnsPtrQuery.begin(), kMdnsPtrQuery.end()),
              expected + bytes({0x00, 0x0C, 0x00, 0x01}));
}

// One datagram and what reading it must give. The entry and name are compared only when skip is
// none, so the empty strings in rejected rows assert nothing.
struct Case {
    const char* what;
    std::string datagram;
    MdnsSkip skip;
    const char* entry;
    const char* name;
};

TEST(MdnsScan, ReadsAnswers) {
    // The length byte counts key and value together: "n=" is 2 and "LivingRoom" is 10, which makes
    // 12.
    const std::string livingRoom = bytes({12}) + "n=LivingRoom";
    // The first argument of message is the count the header claims, so 4 over two records is
    // malformed. Records written out by hand carry faults the helpers would not produce. A pointer
    // of 0xC0, 12 leads to offset 12, the first byte after the header, which is the pointer
    // itself; 0xC0, 40 leads ahead of itself. Damage inside a TXT record's strings costs only the
    // name: the address and port are still reported.
    const Case cases[] = {
        {"avahi's answer to a browse: PTR, TXT, SRV, A", fixture("avahi_legacy_answer.bin"), MdnsSkip::none,
         "10.232.0.1:8009", "Mivuno Fling"},
        {"avahi's announcement", fixture("avahi_announcement.bin"), MdnsSkip::none, "10.232.0.1:8009",
         "Mivuno Fling"},
        {"avahi's reverse address record", fixture("avahi_reverse_address.bin"), MdnsSkip::noService, "", ""},
        {"address first, then SRV and TXT (the order a byte scan reads)",
         message(3, a(kHost, 192, 168, 1, 20) + srv(kInstance, 8009, kHost) + txt(kInstance, livingRoom)),
         MdnsSkip::none, "192.168.1.20:8009", "LivingRoom"},
        {"a service but no SRV: no port and no name",
         message(2, a(kHost, 192, 168, 1, 20) + txt(kInstance, livingRoom)), MdnsSkip::none,
         "192.168.1.20:", ""},
        {"TXT length byte below 2: empty name",
         message(3, a(kHost, 10, 0, 0, 5) + srv(kInstance, 80, kHost) + txt(kInstance, bytes({1}) + "n")),
         MdnsSkip::none, "10.0.0.5:80", ""},
        {"the SRV target's address, not the first A",
         message(3, a(name({"other", "local"}), 10, 0, 0, 9) + srv(kInstance, 8009, kHost) +
                        a(kHost, 10, 0, 0, 5)),
         MdnsSkip::none, "10.0.0.5:8009", ""},
        {"no address", message(1, srv(kInstance, 8009, kHost)), MdnsSkip::noAddress, "", ""},
        {"another service",
         message(2, a(kHost, 10, 0, 0, 5) + srv(name({"x", "_googlecast", "_tcp", "local"}), 8009, kHost)),
         MdnsSkip::noService, "", ""},
        {"our own query looped back", std::string(kMdnsSrvQuery.begin(), kMdnsSrvQuery.end()),
         MdnsSkip::notAnswer, "", ""},
        {"shorter than a header", bytes({0, 0, 0x84}), MdnsSkip::notAnswer, "", ""},
        {"more records counted than there are",
         message(4, a(kHost, 10, 0, 0, 5) + srv(kInstance, 8009, kHost)), MdnsSkip::malformed, "", ""},
        {"a data length past the end",
         message(1, kHost + u16(1) + u16(1) + bytes({0, 0, 0, 1}) + u16(200) + "abcd"), MdnsSkip::malformed,
         "", ""},
        {"a label length past the end", message(1, bytes({40}) + "short"), MdnsSkip::malformed, "", ""},
        {"a name pointer to itself",
         message(1, bytes({0xC0, 12}) + u16(1) + u16(1) + bytes({0, 0, 0, 1}) + u16(0)), MdnsSkip::malformed,
         "", ""},
        {"a name pointer forward",
         message(1, bytes({0xC0, 40}) + u16(1) + u16(1) + bytes({0, 0, 0, 1}) + u16(0)), MdnsSkip::malformed,
         "", ""},
        {"a TXT string longer than its record",
         message(3,
                 a(kHost, 10, 0, 0, 5) + srv(kInstance, 8009, kHost) + txt(kInstance, bytes({60}) + "n=abc")),
         MdnsSkip::none, "10.0.0.5:8009", ""},
    };
    for (const Case& c : cases) {
        // Puts the row's description into a failure message, since the expectations below are
        // shared by every row.
        SCOPED_TRACE(c.what);
        const MdnsAnswer r = readMdnsAnswer(c.datagram);
        EXPECT_EQ(r.skip, c.skip);
        if (c.skip == MdnsSkip::none) {
            EXPECT_EQ(r.entryText(), c.entry);
            EXPECT_EQ(r.name, c.name);
        }
    }
}

// Unlike the Fling PTR query, this one sets the top bit of the class and so asks for a unicast
// reply.
TEST(MdnsScan, CastQueryBrowsesTheCastService) {
    EXPECT_EQ(std::string(kMdnsCastPtrQuery.begin(), kMdnsCastPtrQuery.end()),
              bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + name({"_googlecast", "_tcp", "local"}) +
                  bytes({0x00, 0x0C, 0x80, 0x01}));
}

std::string txtStrings(std::initializer_list<const char*> strings) {
    std::string out;
    // The length goes into one byte, so a string may have at most 255 bytes. strlen counts bytes,
    // not characters: in UTF-8 "fn=Küche TV" is 12 long, because ü takes two.
    for (const char* s : strings) out += static_cast<char>(std::strlen(s)) + std::string(s);
    return out;
}

TEST(MdnsScan, ReadsCastReceiversFriendlyNameModelAndIdentity) {
    const std::string service = name({"_googlecast", "_tcp", "local"});
    const std::string instance = name({"Chromecast-1f2e", "_googlecast", "_tcp", "local"});
    const std::string host = name({"1f2e", "local"});
    // Type 12 is PTR. The TXT record comes before the SRV and the address last, so the reader has
    // to join them by name and not by position. The keys cd, ca and ic are there to be passed
    // over.
    const std::string answer =
        message(4, record(service, 12, instance) +
                       txt(instance, txtStrings({"id=1f2e3d4c", "cd=ABC", "md=Chromecast", "fn=Küche TV",
                                                 "ca=4101", "ic=/setup/icon.png"})) +
                       srv(instance, 8009, host) + a(host, 10, 232, 0, 1));
    // The sender given equals the address in the A record; a different one would turn the result
    // into notSender.
    const MdnsAnswer r = readMdnsAnswer(answer, ip("10.232.0.1"), MdnsService::googlecast);
    ASSERT_EQ(r.skip, MdnsSkip::none);
    EXPECT_EQ(r.entryText(), "10.232.0.1:8009");
    EXPECT_EQ(r.name, "Küche TV");
    EXPECT_EQ(r.model, "Chromecast");
    EXPECT_EQ(r.id, "1f2e3d4c");
    // The same answer is no Fling receiver, and a Fling answer is no Cast receiver.
    EXPECT_EQ(readMdnsAnswer(answer).skip, MdnsSkip::noService);
    EXPECT_EQ(readMdnsAnswer(fixture("avahi_legacy_answer.bin"), std::nullopt, MdnsService::googlecast).skip,
              MdnsSkip::noService);
    // A key that only begins like one asked for is not it ("fnx=" is not "fn=").
    const std::string near = message(3, txt(instance, txtStrings({"fnx=Wrong", "f=", "id"})) +
                                            srv(instance, 8009, host) + a(host, 10, 232, 0, 1));
    // With nullopt as sender the address is taken without comparison. The bare "id" has no "=" and
    // so gives no identity.
    const MdnsAnswer n = readMdnsAnswer(near, std::nullopt, MdnsService::googlecast);
    ASSERT_EQ(n.skip, MdnsSkip::none);
    EXPECT_EQ(n.name, "");
    EXPECT_EQ(n.id, "");
}

// One responder answering for two receivers of one host (a television and a speaker group on other ports),
// as it is sent: both PTR records, then each instance's TXT and SRV, one A record, names compressed.
// clang-format off
const unsigned char kTwoCastInstances[] = {
    // header: id 0, response, 0 questions, 2 answers, 5 additional records
    0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05,
    // PTR _googlecast._tcp.local -> Kitchen
    0x0b, 0x5f, 0x67, 0x6f, 0x6f, 0x67, 0x6c, 0x65, 0x63, 0x61, 0x73, 0x74, 0x04, 0x5f, 0x74, 0x63,
    0x70, 0x05, 0x6c, 0x6f, 0x63, 0x61, 0x6c, 0x00, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94,
    0x00, 0x0a, 0x07, 0x4b, 0x69, 0x74, 0x63, 0x68, 0x65, 0x6e, 0xc0, 0x0c,
    // PTR -> Living Room
    0xc0, 0x0c, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x0e, 0x0b, 0x4c, 0x69, 0x76,
    0x69, 0x6e, 0x67, 0x20, 0x52, 0x6f, 0x6f, 0x6d, 0xc0, 0x0c,
    // TXT Kitchen
    0xc0, 0x2e, 0x00, 0x10, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x21, 0x07, 0x69, 0x64, 0x3d,
    0x61, 0x61, 0x31, 0x31, 0x0d, 0x6d, 0x64, 0x3d, 0x43, 0x68, 0x72, 0x6f, 0x6d, 0x65, 0x63, 0x61,
    0x73, 0x74, 0x0a, 0x66, 0x6e, 0x3d, 0x4b, 0x69, 0x74, 0x63, 0x68, 0x65, 0x6e,
    // SRV Kitchen 8009 -> tv.local
    0xc0, 0x2e, 0x00, 0x21, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00,
    0x1f, 0x49, 0x02, 0x74, 0x76, 0xc0, 0x1d,
    // TXT Living Room
    0xc0, 0x44, 0x00, 0x10, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x24, 0x07, 0x69, 0x64, 0x3d,
    0x62, 0x62, 0x32, 0x32, 0x0c, 0x6d, 0x64, 0x3d, 0x47, 0x6f, 0x6f, 0x67, 0x6c, 0x65, 0x20, 0x54,
    0x56, 0x0e, 0x66, 0x6e, 0x3d, 0x4c, 0x69, 0x76, 0x69, 0x6e, 0x67, 0x20, 0x52, 0x6f, 0x6f, 0x6d,
    // SRV Living Room 8010 -> tv.local
    0xc0, 0x44, 0x00, 0x21, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x1f, 0x4a, 0xc0, 0x91,
    // A tv.local 10.232.0.1
    0xc0, 0x91, 0x00, 0x01, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x04, 0x0a, 0xe8, 0x00, 0x01,
};
// clang-format on

TEST(MdnsScan, EveryCastInstanceOfADatagramIsRead) {
    // The length is passed explicitly because the datagram starts with a zero byte; read as a C
    // string it would be empty.
    const std::string datagram(reinterpret_cast<const char*>(kTwoCastInstances), sizeof kTwoCastInstances);
    const std::vector<MdnsAnswer> all = readMdnsAnswers(datagram, ip("10.232.0.1"), MdnsService::googlecast);
    // An ASSERT, because the loop below indexes both elements.
    ASSERT_EQ(all.size(), 2u);
    // Both entries share the one A record, so only the port tells their texts apart. The order is
    // that of the records in the datagram.
    const struct {
        const char *entry, *name, *model, *id;
    } want[] = {{"10.232.0.1:8009", "Kitchen", "Chromecast", "aa11"},
                {"10.232.0.1:8010", "Living Room", "Google TV", "bb22"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(want[i].name);
        ASSERT_EQ(all[i].skip, MdnsSkip::none);
        EXPECT_EQ(all[i].entryText(), want[i].entry);
        EXPECT_EQ(all[i].name, want[i].name);
        EXPECT_EQ(all[i].model, want[i].model);
        EXPECT_EQ(all[i].id, want[i].id);
    }
    // The single reading is the first of them; another sender gets none; no Fling receiver is in it.
    EXPECT_EQ(readMdnsAnswer(datagram, ip("10.232.0.1"), MdnsService::googlecast).name, "Kitchen");
    for (const MdnsAnswer& other : readMdnsAnswers(datagram, ip("10.232.0.7"), MdnsService::googlecast))
        EXPECT_EQ(other.skip, MdnsSkip::notSender);
    // A datagram with nothing for the wanted service still gives one element, which carries the
    // reason.
    const std::vector<MdnsAnswer> fling = readMdnsAnswers(datagram);
    ASSERT_EQ(fling.size(), 1u);
    EXPECT_EQ(fling[0].skip, MdnsSkip::noService);
    // Every cut of it is read without reading past it, and never gives an empty list.
    for (std::size_t cut = 0; cut < datagram.size(); ++cut)
        EXPECT_FALSE(readMdnsAnswers(datagram.substr(0, cut), std::nullopt, MdnsService::googlecast).empty());
}

TEST(MdnsScan, CompressedNamesAreFollowed) {
    // SRV owner and TXT owner point back at the instance name of the PTR record.
    const std::string head = message(4, "");
    // Name pointers count from the start of the message, so the header's size is the offset of the
    // first record.
    const std::size_t ptrOwner = head.size();
    std::string body = record(kService, 12, kInstance);
    // The instance name is the PTR record's data, behind the owner name and 10 bytes of type (2),
    // class (2), time to live (4) and data length (2). With a 12 byte header and a 24 byte service
    // name that is 12 + 24 + 10 = 46.
    const int instanceAt = static_cast<int>(ptrOwner + kService.size() + 10);
    // The two top bits of 0xC0 mark a pointer, and its other six are the high bits of the offset.
    // They are zero here, so the offset must stay below 256.
    const std::string pointer = bytes({0xC0, instanceAt});
    body += srv(pointer, 4070, kHost) + txt(pointer, bytes({5}) + "n=Den") + a(kHost, 172, 16, 0, 3);
    // Header and body are read as one string; without the header in front the pointer would lead
    // to the wrong byte.
    const MdnsAnswer r = readMdnsAnswer(head + body);
    ASSERT_EQ(r.skip, MdnsSkip::none);
    EXPECT_EQ(r.entryText(), "172.16.0.3:4070");
    EXPECT_EQ(r.name, "Den");
    EXPECT_EQ(r.addressText(), "172.16.0.3");
}

// The same datagram is read twice and only the sender differs, so the comparison with the A
// record's address alone decides the result.
TEST(MdnsScan, TheAddressMustBeTheSenders) {
    const std::string answer = fixture("avahi_legacy_answer.bin");
    EXPECT_EQ(readMdnsAnswer(answer, ip("10.232.0.1")).skip, MdnsSkip::none);
    EXPECT_EQ(readMdnsAnswer(answer, ip("10.232.0.7")).skip, MdnsSkip::notSender);
}

TEST(MdnsScan, EveryCutOfARealAnswerIsReadSafely) {
    const std::string answer = fixture("avahi_legacy_answer.bin");
    // The full length is left out, as that is the answer that succeeds. Even with only the last
    // byte missing no receiver may be reported.
    for (std::size_t n = 0; n < answer.size(); ++n) {
        const MdnsAnswer r = readMdnsAnswer(answer.substr(0, n));
        EXPECT_NE(r.skip, MdnsSkip::none) << n;
    }
}

}  // namespace
}  // namespace mivuno::discovery
