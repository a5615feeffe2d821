// One Search: the SSDP search, SSDP listen and mDNS threads started together, the description threads they
// start, and the ports they report through. The run can be stopped and waited for from any thread; its owner
// joins its threads (join, or the run's end).
#pragma once

#include "discovery/cast_device.h"
#include "discovery/description_fetch.h"
#include "discovery/device_list.h"
#include "discovery/icon_maker.h"
#include "platform/message_sink.h"
#include "platform/stop_signal.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::discovery {

using platform::StopSignal;

struct DiscoveryPorts {
    std::shared_ptr<DeviceList> devices;  // required
    std::shared_ptr<IconMaker> icons;     // null: records get no icon
    std::shared_ptr<platform::MessageSink>
        messages;  // the search thread's "Socket creation failed!"; may be null
    // Called by the SSDP search thread when its window is over, on every way out (the window enables its
    // Search button again).
    std::function<void()> searchEnded;
    // Called once a listed record is final: a Fling receiver when it is attached, a UPnP renderer when its
    // description thread has ended (whatever it could read).
    std::function<void(const std::shared_ptr<CastDevice>&)> deviceReady;
};

struct DiscoveryOptions {
    std::string ssdpGroup = "239.255.255.250";
    std::uint16_t ssdpPort = 1900;
    std::string mdnsGroup = "224.0.0.251";
    std::uint16_t mdnsPort = 5353;
    // SSDP search: answers are read this long after the first M-SEARCH; the M-SEARCH is sent three times
    // within it (query_schedule.h), and the answers to the repeats are de-duplicated.
    int searchWindowMs = 5000;
    // SSDP search: the M-SEARCH goes to the group from every interface that is up, multicast-capable and has
    // an IPv4 address (ssdp_interfaces.h) ...
    bool multicastSearch = true;
    // ... and to each of these devices' own address ("IP:PORT", see unicastSearchAddress), whose answers are
    // taken like any other: the devices saved by address, or the one a user asked for.
    std::vector<std::string> unicastSearch;
    int listenWindowMs = 30000;  // SSDP listen: announcements are read this long
    // mDNS: answers are read this long after the first queries, which are sent three times within it
    // (query_schedule.h); one entry per device whatever number of answers it sends.
    int mdnsWindowMs = 5000;
    DescriptionTimeouts description;
    bool ssdpSearch = true, ssdpListen = true, mdns = true;  // which of the three threads start
};

class DiscoveryRun : public std::enable_shared_from_this<DiscoveryRun> {
  public:
    DiscoveryRun(DiscoveryPorts ports, DiscoveryOptions options);
    DiscoveryRun(const DiscoveryRun&) = delete;
    DiscoveryRun& operator=(const DiscoveryRun&) = delete;
    // Stops the run and joins its threads (one that holds the run's last reference is let go as it ends).
    ~DiscoveryRun();

    // Asks every thread of the run to end now; they close their sockets and end within moments.
    void stop() { stop_.request(); }
    // Waits until every thread of the run has ended, description threads included; false on time-out. Not on
    // the GUI thread of a window whose ports carry calls to it: the threads may be waiting for that thread.
    bool waitEnded(int timeoutMs);
    bool stopRequested() const { return stop_.requested(); }
    // Stops the run and joins every thread of it, description threads included: each leaves its network
    // call at the stop (its sockets are shut down) or at its own deadline. Not on one of the run's threads,
    // nor on the GUI thread of a window whose ports carry calls to it unless that thread refuses them
    // (ui::refuseGuiCallsWhile).
    void stopAndJoin();

    // For the run's threads.
    const DiscoveryPorts& ports() const { return ports_; }
    const DiscoveryOptions& options() const { return options_; }
    StopSignal& stopSignal() { return stop_; }
    // Starts body on a thread of the run, counted by waitEnded; false when no thread could be started.
    bool startThread(std::function<void()> body);
    // Starts the description thread of a new renderer's record; reports it ready when that thread ends.
    void startDescription(std::shared_ptr<CastDevice> record);
    void reportReady(const std::shared_ptr<CastDevice>& record) const;

  private:
    DiscoveryPorts ports_;
    DiscoveryOptions options_;
    StopSignal stop_;
    std::mutex lock_;
    std::condition_variable ended_;
    int running_ = 0;                   // guarded by lock_
    std::vector<std::thread> threads_;  // guarded by lock_; joined by stopAndJoin
};

// Starts the SSDP search, SSDP listen and mDNS threads of one Search, in that order, and returns at once.
// Search's other steps (emptying the list, disabling the button) are the caller's.
std::shared_ptr<DiscoveryRun> startDiscovery(DiscoveryPorts ports, DiscoveryOptions options = {});

}  // namespace mivuno::discovery
