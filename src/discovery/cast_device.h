// The record of one discovered cast target and the bounded copies into its fixed-width fields.
// A record is shared between the thread that found the device, its description thread and the GUI thread:
// every access goes through snapshot() or update(), which hold the record's lock, so a reader always sees
// each field whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mivuno::discovery {

using DeviceKind = std::int32_t;
inline constexpr DeviceKind kUpnpRenderer = 1;
inline constexpr DeviceKind kFlingReceiver = 2;

// An icon made from a device's image bytes; the window makes a 48x48 picture of it, the command-line tool and
// the tests keep only what kind of image it was and its size.
class DeviceIcon {
  public:
    virtual ~DeviceIcon() = default;
};

struct CastDeviceFields {
    DeviceKind kind = 0;
    char ip[20] = {};                // dotted IPv4 address, at most 19 characters
    char hostPort[32] = {};          // "IP:PORT" as announced, at most 31 characters
    std::int32_t port = 0;           // TCP port; connections use its low 16 bits
    char descriptionPath[50] = {};   // UPnP only: path of the description address, at most 49 characters
    char16_t friendlyName[20] = {};  // at most 19 UTF-16 units and a zero unit
    char controlPath[100] =
        {};  // UPnP only: AVTransport control path, begins with "/", at most 99 characters
    std::shared_ptr<const DeviceIcon> icon;

    std::uint16_t tcpPort() const { return static_cast<std::uint16_t>(port & 0xFFFF); }
};

// Copies src into a fixed field when it fits with its terminator; otherwise refuses (returns false) and
// leaves the field as it was. Bytes after the text are zero.
template <std::size_t N>
bool copyField(char (&field)[N], std::string_view src) {
    if (src.size() >= N || src.find('\0') != std::string_view::npos) return false;
    std::fill(field, field + N, '\0');
    src.copy(field, src.size());
    return true;
}

template <std::size_t N>
bool copyField(char16_t (&field)[N], std::u16string_view src) {
    if (src.size() >= N || src.find(u'\0') != std::u16string_view::npos) return false;
    std::fill(field, field + N, u'\0');
    src.copy(field, src.size());
    return true;
}

// The text of a fixed-width field up to its terminator, never past the field.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

template <std::size_t N>
std::u16string_view fieldText(const char16_t (&field)[N]) {
    return std::u16string_view(field, std::find(field, field + N, u'\0') - field);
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
