#include "server/local_file_offer.h"

#include "platform/net.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "server/media_address.h"
#include "server/subtitle_file.h"

#include <optional>
#include <utility>

namespace mivuno::server {

LocalFileOffer::LocalFileOffer(LocalFileOfferOptions options)
    : options_(std::move(options)), server_(options_.mediaServer) {}

void LocalFileOffer::listLocalAddresses() {
    LocalAddressList listed;
    if (options_.localAddresses) {
        listed = options_.localAddresses();
    } else {
        enumerateLocalAddresses(listed);
    }
    std::lock_guard<std::mutex> hold(lock_);
    addresses_ = std::move(listed);
    if (current_.empty() && !addresses_.empty()) current_ = addresses_.front();
}

std::string LocalFileOffer::currentAddress() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

std::string LocalFileOffer::pickLocked(OfferedDevice device) const {
    // It names the host of the address the device is told to fetch: only a dotted IPv4 text is taken.
    if (platform::parseIpv4(device.localIp)) return std::string(device.localIp);
    std::string address = current_;
    pickSubnetAddress(device.deviceIp, addresses_, address);
    return address;
}

std::string LocalFileOffer::addressFor(OfferedDevice device) const {
    std::lock_guard<std::mutex> hold(lock_);
    return pickLocked(device);
}

void LocalFileOffer::startIfStopped() {
    if (mediaServerStarted(server_)) return;
    // On the current address (and 127.0.0.1); on 127.0.0.1 alone while none is known: an offer moves it.
    const std::string address = currentAddress();
    setMediaServerAddress(server_, address.empty() ? "127.0.0.1" : address);
    startMediaServer(server_);
}

Offer LocalFileOffer::listenFor(OfferedDevice device, const std::function<bool()>& stopped) {
    const auto stop = [&stopped] { return stopped && stopped(); };
    Offer out;
    // A caller stopped already gets nothing started or restarted for it.
    if (stop()) {
        out.status = OfferStatus::stopped;
        return out;
    }
    bool noneListed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        noneListed = addresses_.empty();
    }
    // A network may have come up since the start.
    if (noneListed) listLocalAddresses();

    bool restart = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        out.host = pickLocked(device);
        if (out.host.empty()) return out;
        restart = out.host != current_;
        if (restart) {
            current_ = out.host;
            ++restarts_;
        }
        restart = std::exchange(portChanged_, false) || restart;
    }
    // The server listens on the address the device is told to fetch from (and 127.0.0.1), no other.
    const std::optional<std::string> listening = mediaServerAddress(server_);
    restart = restart || (listening && *listening != out.host);
    setMediaServerAddress(server_, out.host);
    if (restart) {
        restartMediaServer(server_);
    } else {
        startIfStopped();
    }
    // The port of the listener started last: after a restart, the new one's once it listens.
    out.port = mediaServerPort(server_, 2000, stopped);
    if (out.port == 0 && !stop()) {
        // The listener could not set up: one more try.
        startMediaServer(server_);
        out.port = mediaServerPort(server_, 2000, stopped);
    }
    if (out.port == 0) {
        out.status = stop() ? OfferStatus::stopped : OfferStatus::serverNotStarted;
        out.host.clear();
        return out;
    }
    out.status = OfferStatus::offered;
    return out;
}

Offer LocalFileOffer::offer(OfferedDevice device, std::string_view ansiPath, std::string_view nativePath,
                            std::string_view subtitlePath, const std::function<bool()>& stopped) {
    Offer out = listenFor(device, stopped);
    if (out.status != OfferStatus::offered) return out;
    // The video's name only makes its address readable: the server gives the video for every path but the
    // subtitle's.
    const std::string nameUtf8 = nativePath.empty() ? platform::ansiToUtf8(platform::pathName(ansiPath))
                                                    : std::string(platform::pathName(nativePath));
    out.address = mediaAddress(out.host, out.port, nameUtf8);
    // The subtitle is looked for beside the path the server opens for the video.
    std::string subtitle(subtitlePath);
    if (subtitle.empty()) {
        const std::string videoPath =
            nativePath.empty() ? platform::ansiToUtf8(ansiPath) : std::string(nativePath);
        subtitle = findSubtitleBeside(videoPath).value_or(std::string());
    }
    // A subtitle under the video's own name would take the video's address ("x.srt" pushed as a video finds
    // itself beside it): none is served then.
    if (platform::pathName(subtitle) == nameUtf8) subtitle.clear();
    // Set even when there is none, so the subtitle of a file served before is not served with this one.
    setMediaFile(server_, ansiPath, nativePath, subtitle, device.webReceiver);
    out.subtitleAddress = subtitleAddress(server_, out.host, out.port);
    return out;
}

void LocalFileOffer::usePort(std::uint16_t port) {
    setMediaServerPort(server_, port);
    std::lock_guard<std::mutex> hold(lock_);
    portChanged_ = true;
}

void LocalFileOffer::withdraw() {
    shutdownMediaServer(server_);
}

int LocalFileOffer::restarts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return restarts_;
}

}  // namespace mivuno::server
