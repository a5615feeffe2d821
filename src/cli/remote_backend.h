// The remote page's backend over the core, for `mivuno-cli remote`: the TVs a discovery run finds, the
// channels of a list, the media folder's files, and one playback session at a time that the page's pushes
// and commands drive. Every call of the page returns at once: pushes, commands and searches go to the hub's
// own worker, and the session makes the device's calls on its own worker; what the session reports becomes
// the state the page reads and is told of.
#pragma once

#include "addrlist/channel.h"
#include "discovery/discovery_run.h"
#include "discovery/vector_device_list.h"
#include "platform/work_queue.h"
#include "remote/backend.h"
#include "remote/subscribers.h"
#include "server/local_file_offer.h"
#include "session/bridge_push.h"
#include "session/session.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace mivuno::cli {

struct HubOptions {
    std::vector<addrlist::Channel> channels;  // the list, in its order: channel N is channels[N - 1]
    std::string mediaFolder;                  // native path of the folder files are pushed from; empty: none
    // Searches for TVs at start() and on a refresh (a device list asked for while no search runs). false: the
    // device list is filled by whoever holds deviceList() (the tests).
    bool discover = true;
    discovery::DiscoveryOptions discovery;
    // The port of a pushed device; null: the port of its kind (session::devicePortMaker).
    std::function<session::PortMaker(std::shared_ptr<discovery::CastDevice>)> ports;
    session::SessionOptions session;      // follows stays on: the session polls, so the page sees the TV
    session::SourceProbe probe;           // null: media::probeSource
    server::LocalFileOfferOptions offer;  // the media server of files and of the bridge's streams
};

// The id the page knows a device by: "upnp://IP:PORT", "fling://IP:PORT" or "cast://IP:PORT" (the address
// the device list keeps it under); empty for a record of no kind the hub pushes to.
std::string hubDeviceId(const discovery::CastDeviceFields& device);

class HubBackend final : public remote::Backend {
  public:
    explicit HubBackend(HubOptions options);
    // stop().
    ~HubBackend() override;
    HubBackend(const HubBackend&) = delete;
    HubBackend& operator=(const HubBackend&) = delete;

    // Starts the first search (when discovering).
    void start();
    // Ends the session, the search and the worker, each joined, and the media server's serving; nothing is
    // told to a subscriber after it returns. Safe to call more than once.
    void stop();

    // The devices found (the discovery's port).
    discovery::VectorDeviceList& deviceList() { return *devices_; }

    std::vector<remote::DeviceInfo> devices() override;
    std::vector<remote::ChannelInfo> channels() override;
    std::vector<std::string> mediaFiles() override;
    remote::Outcome push(const std::string& device, const remote::PushTarget& target) override;
    remote::Outcome control(const std::string& device, const remote::Control& control) override;
    remote::PlaybackState state() override;
    std::uint64_t subscribe(ChangeCallback onChange) override;
    void unsubscribe(std::uint64_t id) override;

  private:
    struct PushJob {
        std::shared_ptr<discovery::CastDevice> record;
        remote::PlaybackState shown;  // the state while it pushes (device, title, channel, source)
        session::PushSource source;
    };
    struct CommandJob {
        session::Command command;
    };
    struct SearchJob {};
    using Job = std::variant<PushJob, CommandJob, SearchJob>;

    void handle(Job& job);
    void startPush(PushJob& job);
    void search();
    // The session's event, on its worker: the state it changes.
    void heard(unsigned generation, const session::SessionEvent& event);
    std::shared_ptr<discovery::CastDevice> recordOf(const std::string& id);
    remote::Outcome pushChannel(const std::string& device, int number);

    HubOptions options_;
    std::shared_ptr<discovery::VectorDeviceList> devices_;
    std::shared_ptr<server::LocalFileOffer> offer_;
    std::shared_ptr<upnp::SinkStore> sinks_;

    std::mutex lock_;
    remote::PlaybackState state_;         // guarded by lock_
    unsigned generation_ = 0;             // guarded by lock_: the session whose events count
    bool stopped_ = false;                // guarded by lock_
    std::atomic<bool> searching_{false};  // a search's window is open (set on the worker, cleared at its end)

    remote::Subscribers subscribers_;

    // The worker's.
    std::unique_ptr<session::Session> session_;
    std::shared_ptr<discovery::DiscoveryRun> run_;
    std::unique_ptr<platform::WorkQueue<Job>> worker_;  // last: its thread uses every member above
};

}  // namespace mivuno::cli
