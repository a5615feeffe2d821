// The offer of a local file to a device: the local address the device can reach (ours on the interface it was
// found through, else the one on its /24 network), the media server started or restarted on it (and on
// 127.0.0.1, on no other address), and the addresses the device is told to fetch (the video's, and its
// subtitle's when it has one). The window, mivuno-cli and the tests use this one piece; which files a user
// may push is media_types' isPushableFile.
#pragma once

#include "server/local_addresses.h"
#include "server/media_server.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace mivuno::server {

struct LocalFileOfferOptions {
    // Lists the local addresses to offer devices: at the start, and again at an offer while none was found.
    // Empty: the machine's own (enumerateLocalAddresses).
    std::function<LocalAddressList()> localAddresses;
    MediaServerOptions mediaServer;
};

enum class OfferStatus {
    offered,           // the server serves the file; address is what the device fetches
    noLocalAddress,    // the machine has no address to offer (none listed, even after a second look)
    serverNotStarted,  // the media server's listener could not set up, twice
    stopped,           // the caller's stop ended the wait for the listener
};

// A device as an offer sees it: its dotted IPv4 address, and ours on the interface it was found through
// (empty when unknown).
struct OfferedDevice {
    std::string_view deviceIp;
    std::string_view localIp;
    // A Cast receiver: its player is a web page, which reads the media (HLS segments, subtitles) only from
    // answers that allow any origin (Access-Control-Allow-Origin: *).
    bool webReceiver = false;
};

struct Offer {
    OfferStatus status = OfferStatus::noLocalAddress;
    std::string host;  // the local address in the offer ("" unless offered)
    std::uint16_t port = 0;
    std::string address;  // "http://HOST:PORT/NAME", the name percent-encoded ("" unless offered)
    // The subtitle served with the file, addressed as the file is; "" when it has none (or unless offered).
    std::string subtitleAddress;
};

// Any thread may call every function. offer() waits (up to 2 s for a listener to end at a restart and 2 s for
// each listener to bind), so the window calls it from a worker; the others do not wait. One offer at a time.
class LocalFileOffer {
  public:
    explicit LocalFileOffer(LocalFileOfferOptions options = {});
    LocalFileOffer(const LocalFileOffer&) = delete;
    LocalFileOffer& operator=(const LocalFileOffer&) = delete;

    // Lists the local addresses anew. While none was chosen yet, the first of them becomes the current one.
    void listLocalAddresses();
    // The local address offers use when a device is on none of the machine's /24 networks: the first one
    // listed, then the one the last offer used. Empty while there is none.
    std::string currentAddress() const;
    // The local address an offer to the device carries, which the media server then listens on: its localIp
    // when known (also when it is not listed), else the first listed on the device's /24, else
    // currentAddress().
    std::string addressFor(OfferedDevice device) const;
    std::string addressFor(std::string_view deviceIp) const {
        return addressFor(OfferedDevice{deviceIp, {}});
    }

    // Starts the media server unless it is started already: on currentAddress() (127.0.0.1 while there is
    // none) and 127.0.0.1.
    void startIfStopped();

    // The first part of offer(), without a file: the media server listening on the address for the device,
    // started or restarted there as offer() does. The status, host and port are an offer's (its addresses
    // empty). For what the server serves besides a file (the bridge's streams).
    Offer listenFor(OfferedDevice device, const std::function<bool()>& stopped = {});

    // Serves the file to the device at deviceIp. ansiPath is the path as the window holds it (code page 936);
    // nativePath, when given, is the path to open and names the file in the address (else ansiPath, converted
    // to UTF-8, does both). subtitlePath (native, UTF-8) names the subtitle served with it; when empty, the
    // one beside the file (findSubtitleBeside) is served, if any. When the device needs another local address
    // than the current one, the server is restarted and that address becomes the current one. stopped, when
    // given, ends the wait for the listener as soon as it is true (asked every 50 ms): the offer is stopped.
    Offer offer(OfferedDevice device, std::string_view ansiPath, std::string_view nativePath = {},
                std::string_view subtitlePath = {}, const std::function<bool()>& stopped = {});
    Offer offer(std::string_view deviceIp, std::string_view ansiPath, std::string_view nativePath = {},
                std::string_view subtitlePath = {}) {
        return offer(OfferedDevice{deviceIp, {}}, ansiPath, nativePath, subtitlePath);
    }

    // Ends serving: the listener and every open connection.
    void withdraw();

    // Serves on this port from the next offer on (0: one the system picks); the listener is restarted there
    // by that offer. Does not wait.
    void usePort(std::uint16_t port);

    // How often an offer restarted the media server on another local address.
    int restarts() const;
    MediaServerState& mediaServer() { return server_; }

  private:
    // The address for device; lock_ held.
    std::string pickLocked(OfferedDevice device) const;

    const LocalFileOfferOptions options_;
    MediaServerState server_;
    mutable std::mutex
        lock_;  // guards addresses_, current_, restarts_ and portChanged_; never held while waiting
    LocalAddressList addresses_;
    std::string current_;
    int restarts_ = 0;
    bool portChanged_ = false;
};

}  // namespace mivuno::server
