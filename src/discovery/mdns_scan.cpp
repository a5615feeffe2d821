/*
 * Turns a multicast DNS response into one answer for each receiver instance of a service type.
 * Reader checks ranges and unpacks names, and readRecords walks the whole message into Record
 * entries that keep offsets into the datagram rather than copies of its data. From these,
 * namesService and instancesOf settle which instances are spoken of, and answerFor joins the SRV,
 * TXT and A records of one instance. The order matters: the header length is checked before
 * readRecords runs, and readRecords must succeed before later steps read record data by offset,
 * because they do not check the range again.
 */
#include "discovery/mdns_scan.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace mivuno::discovery {

// DNS wire form of the service name: a length byte before each label (0x0B before eleven
// characters, then 0x04 and 0x05) and a zero to end it, 24 bytes in all. With the 12-byte header
// and 4 bytes of type and class this fills the 40-byte arrays exactly; a shorter name would leave
// zero bytes at the end of the query without a compile error.
#define MIVUNO_SERVICE_NAME                                                                                \
    0x0B, '_', 'a', 'm', 'z', 'n', '-', 'w', 'p', 'l', 'a', 'y', 0x04, '_', 't', 'c', 'p', 0x05, 'l', 'o', \
        'c', 'a', 'l', 0x00
#define MIVUNO_CAST_SERVICE_NAME                                                                           \
    0x0B, '_', 'g', 'o', 'o', 'g', 'l', 'e', 'c', 'a', 's', 't', 0x04, '_', 't', 'c', 'p', 0x05, 'l', 'o', \
        'c', 'a', 'l', 0x00

// The header is all zero except for a question count of 1. After the name come the type (0x21 is
// SRV, 0x0C is PTR) and the class, whose top bit asks for a unicast answer.
const std::array<std::uint8_t, 40> kMdnsSrvQuery = {
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, MIVUNO_SERVICE_NAME, 0x00, 0x21, 0x80, 0x01};
const std::array<std::uint8_t, 40> kMdnsPtrQuery = {
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, MIVUNO_SERVICE_NAME, 0x00, 0x0C, 0x00, 0x01};
const std::array<std::uint8_t, 40> kMdnsCastPtrQuery = {
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, MIVUNO_CAST_SERVICE_NAME, 0x00, 0x0C, 0x80, 0x01};
#undef MIVUNO_SERVICE_NAME
#undef MIVUNO_CAST_SERVICE_NAME

namespace {

// Lower case and without a final dot, the form Reader::name produces, so names can be compared
// with ==.
std::string_view serviceName(MdnsService service) {
    return service == MdnsService::googlecast ? "_googlecast._tcp.local" : "_amzn-wplay._tcp.local";
}
constexpr std::uint16_t kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33;

// Holds only a view, so the datagram must outlive it. u8 and u16 do not check the range: a caller
// must have established it, through has or through the checks in readRecords.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : b_(bytes) {}
    std::size_t size() const { return b_.size(); }
    // Subtracts instead of adding at + n, which could wrap round for a large value and pass the
    // test.
    bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(b_[at]); }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1)); }

    // Reads the name at `at` into lower-case dotted form; `next` is where the bytes after it begin. A pointer
    // must point before the label that holds it, so every jump goes back and the reading ends.
    bool name(std::size_t at, std::string& out, std::size_t& next) const {
        // The start is taken by value, so a caller may pass one variable as both start and next,
        // as readRecords does with pos. On a false result neither out nor next is to be used.
        out.clear();
        bool jumped = false;
        std::size_t pos = at;
        // The cap counts pointers as well as labels, and it ends a name that leads back into
        // itself: with label "a" at 20 and a pointer at 22 back to 20, each jump goes backwards,
        // yet the reading would repeat without the cap.
        for (int labels = 0; labels < 128; ++labels) {
            if (!has(pos, 1)) return false;
            const std::uint8_t len = u8(pos);
            if (len == 0) {
                if (!jumped) next = pos + 1;
                return true;
            }
            if ((len & 0xC0) == 0xC0) {
                if (!has(pos, 2)) return false;
                const std::size_t target = static_cast<std::size_t>(u16(pos) & 0x3FFF);
                if (target >= pos) return false;
                // In the record, the name ends after its first pointer, so next is fixed here and
                // later jumps leave it alone. Bytes C0 0C at offset 40 give next = 42 and continue
                // the reading at offset 12.
                if (!jumped) next = pos + 2;
                jumped = true;
                pos = target;
                continue;
            }
            // Only top bits 00 mark a plain label, so its length is at most 63; the patterns 01
            // and 10 are refused.
            if ((len & 0xC0) != 0 || !has(pos + 1, len)) return false;
            if (!out.empty()) out.push_back('.');
            for (std::size_t i = 0; i < len; ++i)
                out.push_back(static_cast<char>(std::tolower(u8(pos + 1 + i))));
            if (out.size() > 255) return false;
            pos += 1 + len;
        }
        return false;
    }

  private:
    std::string_view b_;
};

struct Record {
    std::string owner;
    std::uint16_t type = 0;
    std::size_t data = 0;  // offset of the record's data
    std::uint16_t dataLength = 0;
    std::string target;  // PTR and SRV: the name in the data
};

// Needs at least one character before the dot, so the bare service name is not an instance. For
// "tv._amzn-wplay._tcp.local" (25 characters) the 22-character service starts at index 3 and the
// dot is at index 2.
bool isInstanceOfService(std::string_view name, std::string_view service) {
    return name.size() > service.size() + 1 && name.substr(name.size() - service.size()) == service &&
           name[name.size() - service.size() - 1] == '.';
}

// Needs a datagram of at least 12 bytes, as the header counts are read unchecked. Answer,
// authority and additional records are treated alike, since a responder may put SRV, TXT and A
// records in any of these sections. One bad record rejects the whole message.
bool readRecords(const Reader& r, std::vector<Record>& out) {
    const std::size_t questions = r.u16(4);
    const std::size_t records = std::size_t{r.u16(6)} + r.u16(8) + r.u16(10);
    std::size_t pos = 12;
    std::string skipped;
    for (std::size_t i = 0; i < questions; ++i) {
        if (!r.name(pos, skipped, pos) || !r.has(pos, 4)) return false;
        pos += 4;
    }
    for (std::size_t i = 0; i < records; ++i) {
        Record rec;
        // After the owner come 10 fixed bytes: type, class, a 4-byte time to live and, at offset
        // 8, the data length.
        if (!r.name(pos, rec.owner, pos) || !r.has(pos, 10)) return false;
        rec.type = r.u16(pos);
        rec.dataLength = r.u16(pos + 8);
        rec.data = pos + 10;
        if (!r.has(rec.data, rec.dataLength)) return false;
        std::size_t after = 0;
        if (rec.type == kTypePtr) {
            // The name may jump anywhere earlier in the message, but the part stored here must end
            // inside the record's own data.
            if (!r.name(rec.data, rec.target, after) || after > rec.data + rec.dataLength) return false;
        } else if (rec.type == kTypeSrv) {
            // SRV data is priority, weight and port, two bytes each, then the target; 7 is those
            // six bytes plus the shortest name, a lone zero. This check also covers the port read
            // in answerFor.
            if (rec.dataLength < 7 || !r.name(rec.data + 6, rec.target, after) ||
                after > rec.data + rec.dataLength)
                return false;
        }
        pos = rec.data + rec.dataLength;
        out.push_back(std::move(rec));
    }
    return true;
}

// The names of the receiver instances the records speak of, each once, in the order of their first mention:
// the PTR records' targets first, then the owners of SRV and TXT records.
std::vector<std::string> instancesOf(const std::vector<Record>& records, std::string_view service) {
    std::vector<std::string> out;
    const auto add = [&out](const std::string& name) {
        for (const std::string& known : out)
            if (known == name) return;
        out.push_back(name);
    };
    for (const Record& rec : records)
        if (rec.type == kTypePtr && rec.owner == service && isInstanceOfService(rec.target, service))
            add(rec.target);
    for (const Record& rec : records)
        if ((rec.type == kTypeSrv || rec.type == kTypeTxt) && isInstanceOfService(rec.owner, service))
            add(rec.owner);
    return out;
}

// Looser than instancesOf: a record owned by the service name itself is enough, so a message can
// pass here and still yield no instance.
bool namesService(const std::vector<Record>& records, std::string_view service) {
    for (const Record& rec : records)
        if (rec.owner == service || isInstanceOfService(rec.owner, service) ||
            isInstanceOfService(rec.target, service))
            return true;
    return false;
}

// The value of the TXT string "KEY=..." of the instance's TXT record: its bytes after "KEY=" (the key is
// matched as sent, as receivers send their keys in lower case).
std::string txtValue(const Reader& r, const Record& txt, std::string_view key) {
    std::size_t pos = txt.data;
    const std::size_t end = txt.data + txt.dataLength;
    while (pos < end) {
        const std::size_t len = r.u8(pos);
        // A string that claims more bytes than the record has left ends the search, so no read
        // passes the end of the data.
        if (len > end - pos - 1) break;
        // The length test comes first so that the "=" is looked for inside this string. For key
        // "n" and the string "n=Den", len is 5, "=" is at pos + 2 and the value is pos + 3 to pos
        // + 5.
        bool match = len > key.size() && r.u8(pos + 1 + key.size()) == '=';
        for (std::size_t i = 0; match && i < key.size(); ++i)
            match = r.u8(pos + 1 + i) == static_cast<unsigned char>(key[i]);
        if (match) {
            std::string value;
            for (std::size_t i = key.size() + 2; i <= len; ++i)
                value.push_back(static_cast<char>(r.u8(pos + i)));
            return value;
        }
        pos += 1 + len;
    }
    // A missing key and a key with an empty value give the same result.
    return {};
}

}  // namespace

std::string MdnsAnswer::addressText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return text;
}

std::string MdnsAnswer::entryText() const {
    std::string text = addressText() + ":";
    if (port) text += std::to_string(*port);
    return text;
}

namespace {

// The answer for one instance (none: the datagram names no instance, only the service) of a read datagram.
MdnsAnswer answerFor(const Reader& r, const std::vector<Record>& records, const std::string& instance,
                     std::optional<std::uint32_t> senderIp, MdnsService service) {
    MdnsAnswer out;
    const Record* srv = nullptr;
    const Record* txt = nullptr;
    for (const Record& rec : records) {
        if (instance.empty() || rec.owner != instance) continue;
        if (rec.type == kTypeSrv && !srv) srv = &rec;
        if (rec.type == kTypeTxt && !txt) txt = &rec;
    }
    // The address: an A record of the SRV target first, then any A record; with a sender, the one that is it.
    const Record* chosen = nullptr;
    bool anyA = false;
    // Pass 0 takes only A records of the SRV target, pass 1 any A record. The sender test applies
    // in both, so a target address that is not the sender's can still give way to another A record
    // that is.
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (const Record& rec : records) {
            if (rec.type != kTypeA || rec.dataLength != 4) continue;
            anyA = true;
            if (pass == 0 && (!srv || rec.owner != srv->target)) continue;
            if (senderIp) {
                const std::uint32_t sender = *senderIp;
                // Network order puts the most significant byte first in memory, as in the A
                // record, so the bytes compare directly on any machine.
                const auto* s = reinterpret_cast<const std::uint8_t*>(&sender);
                bool same = true;
                for (int i = 0; i < 4; ++i)
                    same = same && r.u8(rec.data + static_cast<std::size_t>(i)) == s[i];
                if (!same) continue;
            }
            chosen = &rec;
            break;
        }
    }
    if (!chosen) {
        // Without a sender, pass 1 accepts the first A record, so notSender arises only when a
        // sender was given.
        out.skip = anyA ? MdnsSkip::notSender : MdnsSkip::noAddress;
        return out;
    }
    for (std::size_t i = 0; i < 4; ++i) out.address[i] = r.u8(chosen->data + i);
    if (srv) {
        out.port = r.u16(srv->data + 4);
        if (txt && service == MdnsService::googlecast) {
            out.name = txtValue(r, *txt, "fn");
            out.model = txtValue(r, *txt, "md");
            out.id = txtValue(r, *txt, "id");
        } else if (txt) {
            out.name = txtValue(r, *txt, "n");
        }
    }
    return out;
}

}  // namespace

std::vector<MdnsAnswer> readMdnsAnswers(std::string_view datagram, std::optional<std::uint32_t> senderIp,
                                        MdnsService service) {
    const std::string_view type = serviceName(service);
    const Reader r(datagram);
    const auto skipped = [](MdnsSkip skip) {
        MdnsAnswer out;
        out.skip = skip;
        return std::vector<MdnsAnswer>{out};
    };
    if (r.size() < 12 || (r.u8(2) & 0x80) == 0) return skipped(MdnsSkip::notAnswer);
    std::vector<Record> records;
    if (!readRecords(r, records)) return skipped(MdnsSkip::malformed);
    if (!namesService(records, type)) return skipped(MdnsSkip::noService);
    std::vector<std::string> instances = instancesOf(records, type);
    // An empty name stands for "no instance": answerFor then matches no SRV or TXT record and can
    // give an address but no port or name. It also keeps the result from being empty, which
    // readMdnsAnswer relies on when it calls front().
    if (instances.empty()) instances.emplace_back();
    std::vector<MdnsAnswer> out;
    out.reserve(instances.size());
    for (const std::string& instance : instances)
        out.push_back(answerFor(r, records, instance, senderIp, service));
    return out;
}

MdnsAnswer readMdnsAnswer(std::string_view datagram, std::optional<std::uint32_t> senderIp,
                          MdnsService service) {
    return readMdnsAnswers(datagram, senderIp, service).front();
}

}  // namespace mivuno::discovery
