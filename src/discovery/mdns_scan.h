// Multicast DNS for Fling receivers (_amzn-wplay._tcp.local) and Cast receivers (_googlecast._tcp.local): the
// queries this system sends and the reading of an answer as a DNS message (bounded, compression pointers
// checked, nothing read outside the datagram), as pure functions over bytes. The socket work is in
// mdns_thread.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::discovery {

inline constexpr const char* kMdnsGroup = "224.0.0.251";
inline constexpr unsigned short kMdnsPort = 5353;

// The 40-byte query: one SRV question for the service type, unicast answer asked for (class 0x8001).
extern const std::array<std::uint8_t, 40> kMdnsSrvQuery;
// The standard DNS-SD browse: one PTR question for the service type, class IN, answered by multicast.
extern const std::array<std::uint8_t, 40> kMdnsPtrQuery;
// The browse for Cast receivers: one PTR question for _googlecast._tcp.local with a unicast answer asked for
// (class 0x8001), which a responder gives even when it multicast the same records within the last second.
extern const std::array<std::uint8_t, 40> kMdnsCastPtrQuery;

enum class MdnsService { fling, googlecast };

enum class MdnsSkip {
    none,       // a receiver: see the fields
    notAnswer,  // too short for a DNS header, or a query
    malformed,  // a length or a name pointer points outside the datagram, or a name loops
    noService,  // nothing in it names the service type
    noAddress,  // no A record
    notSender,  // no A record gives the address the datagram came from
};

struct MdnsAnswer {
    MdnsSkip skip = MdnsSkip::none;
    std::uint8_t address[4] = {};       // the receiver's IPv4 address, most significant byte first
    std::optional<std::uint16_t> port;  // from the SRV record; none when the answer holds no SRV record
    // UTF-8 bytes of the TXT string "n=..." of a Fling receiver, "fn=..." of a Cast receiver (empty without
    // an SRV record).
    std::string name;
    std::string model;  // a Cast receiver's TXT "md=..."
    std::string id;     // a Cast receiver's TXT "id=...", the identity it keeps across addresses

    std::string addressText() const;  // "A.B.C.D"
    std::string entryText() const;    // "A.B.C.D:PORT", or "A.B.C.D:" when there is no port
};

// Reads one received datagram. The receiver is the first instance of the service type the answer names (by
// PTR, SRV or TXT owner); its port is its SRV record's, its name its TXT string, its address the A
// record of the SRV target (or the first A record). When senderIp (network order) is given, the address must
// be the sender's: an answer cannot send the cast to a host other than the one that answered.
MdnsAnswer readMdnsAnswer(std::string_view datagram, std::optional<std::uint32_t> senderIp = std::nullopt,
                          MdnsService service = MdnsService::fling);

// Every instance of the service type one datagram names (a responder may answer for several receivers at
// once, each with its own SRV, TXT and A records), each read as readMdnsAnswer reads the first, in the order
// of their first mention; each answer's skip says whether it is a receiver. A datagram that is no answer,
// malformed or names no instance gives one answer, as readMdnsAnswer does. Never empty.
std::vector<MdnsAnswer> readMdnsAnswers(std::string_view datagram,
                                        std::optional<std::uint32_t> senderIp = std::nullopt,
                                        MdnsService service = MdnsService::fling);

}  // namespace mivuno::discovery
