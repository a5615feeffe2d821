// Building DNS messages byte by byte for the mDNS tests: names, records and an answer message.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

namespace mivuno::discovery::testing {

inline std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Names are written in full, without compression pointers: {"tv", "local"} gives 2 "tv" 5 "local"
// 0. A label must be 1 to 63 bytes long, as a zero length ends a name and larger ones have other
// meanings in DNS.
inline std::string name(std::initializer_list<const char*> labels) {
    std::string out;
    for (const char* l : labels) out += static_cast<char>(std::strlen(l)) + std::string(l);
    return out + '\0';
}

// Network byte order: 8009 (0x1F49) gives 1F 49. Bits above the low 16 are dropped.
inline std::string u16(int v) {
    return bytes({(v >> 8) & 0xFF, v & 0xFF});
}

// owner must already be encoded by name(). The class is IN with mDNS's cache-flush bit, the
// lifetime 120 seconds; the length is taken from data, so it fits whatever the caller built.
inline std::string record(const std::string& owner, int type, const std::string& data) {
    return owner + u16(type) + u16(0x8001) + bytes({0, 0, 0, 120}) + u16(static_cast<int>(data.size())) +
           data;
}

// A response (QR set, authoritative) with `answers` records in body.
inline std::string message(int answers, const std::string& body, int questions = 0) {
    // The counts are written as given and must match body, where questions come before answers.
    return bytes({0, 0, 0x84, 0}) + u16(questions) + u16(answers) + u16(0) + u16(0) + body;
}

inline std::string a(const std::string& owner, int b0, int b1, int b2, int b3) {
    return record(owner, 1, bytes({b0, b1, b2, b3}));
}
inline std::string srv(const std::string& owner, int port, const std::string& target) {
    return record(owner, 33, u16(0) + u16(0) + u16(port) + target);
}
inline std::string txt(const std::string& owner, const std::string& strings) {
    return record(owner, 16, strings);
}

// A Fling receiver's whole answer: A, SRV and TXT "n=NAME".
inline std::string flingAnswer(const char* instance, int b0, int b1, int b2, int b3, int port,
                               const std::string& txtName) {
    const std::string host = name({instance, "local"});
    const std::string owner = name({instance, "_amzn-wplay", "_tcp", "local"});
    const std::string n = "n=" + txtName;
    // The length byte counts the "n=" too: "n=TV" is preceded by 4. One TXT string holds at most
    // 255 bytes.
    return message(3, a(host, b0, b1, b2, b3) + srv(owner, port, host) +
                          txt(owner, std::string(1, static_cast<char>(n.size())) + n));
}

// A Cast receiver's whole answer: PTR, TXT "id=ID", "md=MODEL", "fn=NAME", SRV and A.
inline std::string castAnswer(const char* instance, int b0, int b1, int b2, int b3, int port,
                              const std::string& id, const std::string& friendlyName,
                              const std::string& model = "Chromecast") {
    const std::string host = name({instance, "local"});
    const std::string owner = name({instance, "_googlecast", "_tcp", "local"});
    std::string strings;
    for (const std::string& s : {"id=" + id, "md=" + model, "fn=" + friendlyName})
        strings += static_cast<char>(s.size()) + s;
    // The records form a chain: the PTR's data names owner, which holds TXT and SRV, and the SRV's
    // target is the host of the A record.
    return message(4, record(name({"_googlecast", "_tcp", "local"}), 12, owner) + txt(owner, strings) +
                          srv(owner, port, host) + a(host, b0, b1, b2, b3));
}

}  // namespace mivuno::discovery::testing
