// The record of one discovered cast target: its text fields, each with the longest value it takes.
// A record is shared between the thread that found the device, its description thread and the GUI thread:
// every access goes through snapshot() or update(), which hold the record's lock, so a reader always sees
// each field whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mivuno::discovery {

using DeviceKind = std::int32_t;
inline constexpr DeviceKind kUpnpRenderer = 1;
inline constexpr DeviceKind kFlingReceiver = 2;
inline constexpr DeviceKind kCastReceiver = 3;  // a Chromecast or Google TV receiver, spoken to over CASTV2

// An icon made from a device's image bytes; the window makes a 48x48 picture of it, the command-line tool and
// the tests keep only what kind of image it was and its size.
class DeviceIcon {
  public:
    virtual ~DeviceIcon() = default;
};

// A text field of the record with the longest value it takes. A value is kept whole or refused, never cut:
// the limits are far above what real devices send, and only stop a hostile peer from growing the record
// without bound.
template <std::size_t Limit, typename Char = char>
class BoundedText {
  public:
    static constexpr std::size_t kLimit = Limit;
    std::basic_string_view<Char> view() const { return text_; }
    bool empty() const { return text_.empty(); }
    // Refuses (returns false, leaves the field as it was) a value longer than Limit or holding a zero unit.
    bool assign(std::basic_string_view<Char> value) {
        if (value.size() > Limit || value.find(Char(0)) != std::basic_string_view<Char>::npos) return false;
        text_.assign(value);
        return true;
    }
    bool operator==(const BoundedText&) const = default;

  private:
    std::basic_string<Char> text_;
};

inline constexpr std::size_t kIpLimit = 15;             // dotted IPv4
inline constexpr std::size_t kHostPortLimit = 261;      // a host name of up to 253 characters and ":65535"
inline constexpr std::size_t kPathLimit = 2048;         // description and control paths
inline constexpr std::size_t kServiceTypeLimit = 256;   // "urn:DOMAIN:service:NAME:N"
inline constexpr std::size_t kFriendlyNameLimit = 256;  // UTF-16 units; a longer name is cut to this
inline constexpr std::size_t kTxtValueLimit = 255;      // one mDNS TXT string holds at most 255 bytes

struct CastDeviceFields {
    DeviceKind kind = 0;
    BoundedText<kIpLimit> ip;                 // dotted IPv4 address
    BoundedText<kHostPortLimit> hostPort;     // "IP:PORT" as announced
    std::int32_t port = 0;                    // TCP port; connections use its low 16 bits
    BoundedText<kPathLimit> descriptionPath;  // UPnP only: path of the description address
    BoundedText<kFriendlyNameLimit, char16_t> friendlyName;
    BoundedText<kPathLimit> controlPath;             // UPnP only: AVTransport control path, begins with "/"
    BoundedText<kServiceTypeLimit> avTransportType;  // UPnP only: the service type the description names
    BoundedText<kPathLimit> renderingControlPath;    // UPnP only: empty when the device has none
    BoundedText<kServiceTypeLimit> renderingControlType;  // UPnP only
    BoundedText<kIpLimit>
        localIp;  // the local address of the interface the device was found on; may be empty
    BoundedText<kTxtValueLimit>
        receiverId;                     // Cast only: the TXT "id", the same across the receiver's answers
    BoundedText<kTxtValueLimit> model;  // Cast only: the TXT "md"
    std::shared_ptr<const DeviceIcon> icon;

    std::uint16_t tcpPort() const { return static_cast<std::uint16_t>(port & 0xFFFF); }
};

// Sets a field to src when it fits; otherwise refuses (returns false) and leaves the field as it was.
template <std::size_t N, typename Char>
bool copyField(BoundedText<N, Char>& field, std::basic_string_view<Char> src) {
    return field.assign(src);
}
template <std::size_t N>
bool copyField(BoundedText<N, char>& field, const std::string& src) {
    return field.assign(src);
}
template <std::size_t N>
bool copyField(BoundedText<N, char>& field, const char* src) {
    return field.assign(src);
}
template <std::size_t N>
bool copyField(BoundedText<N, char16_t>& field, const std::u16string& src) {
    return field.assign(src);
}
template <std::size_t N>
bool copyField(BoundedText<N, char16_t>& field, const char16_t* src) {
    return field.assign(src);
}

// The text of a field.
template <std::size_t N, typename Char>
std::basic_string_view<Char> fieldText(const BoundedText<N, Char>& field) {
    return field.view();
}

class CastDevice {
  public:
    CastDeviceFields snapshot() const {
        std::lock_guard<std::mutex> hold(lock_);
        return fields_;
    }
    template <typename F>
    auto update(F&& change) {
        std::lock_guard<std::mutex> hold(lock_);
        return change(fields_);
    }

  private:
    mutable std::mutex lock_;
    CastDeviceFields fields_;
};

}  // namespace mivuno::discovery
