/*
 * Starts the worker threads of one Search and accounts for them until they have been joined.
 * Threads are started through startThread, which keeps the run alive while the body runs and
 * counts it in running_. waitEnded watches that count, while stopAndJoin takes the thread handles
 * themselves. Handles and count share lock_, and the stop signal keeps new threads from appearing
 * once a join has begun.
 */
#include "discovery/discovery_run.h"

#include "discovery/mdns_thread.h"
#include "discovery/ssdp_threads.h"

#include <chrono>
#include <system_error>

namespace mivuno::discovery {

DiscoveryRun::DiscoveryRun(DiscoveryPorts ports, DiscoveryOptions options)
    : ports_(std::move(ports)), options_(std::move(options)) {}

DiscoveryRun::~DiscoveryRun() {
    stopAndJoin();
}

bool DiscoveryRun::startThread(std::function<void()> body) {
    // The thread's copy of self keeps the run alive until body has returned, so bodies may hold
    // plain references to the run. It needs a run already owned by a shared_ptr, so this cannot be
    // called from the constructor.
    auto self = shared_from_this();
    std::lock_guard<std::mutex> hold(lock_);
    // Checked under lock_: stopAndJoin requests the stop before it takes the lock, so a thread is
    // either in threads_ when the list is swapped out or is not started at all.
    if (stop_.requested()) return false;
    try {
        threads_.emplace_back([self, body = std::move(body)] {
            struct Done {
                DiscoveryRun& run;
                ~Done() {
                    std::lock_guard<std::mutex> hold(run.lock_);
                    --run.running_;
                    run.ended_.notify_all();
                }
            } done{*self};
            try {
                body();
            } catch (...) {
                // An exception that escapes a thread's work ends that thread only.
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    // Still under lock_, so a body that ends at once cannot lower the count before it has been
    // raised here.
    ++running_;
    return true;
}

void DiscoveryRun::stopAndJoin() {
    stop_.request();
    // Threads may still start more (a description) until they see the stop: join until none is left.
    for (;;) {
        // Joined outside lock_, because an ending thread needs that lock to lower running_ and
        // would otherwise wait for its own joiner.
        std::vector<std::thread> ending;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ending.swap(threads_);
        }
        if (ending.empty()) return;
        for (std::thread& t : ending) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();  // the run's last reference went on its own thread, which is ending
            else
                t.join();
        }
    }
}

bool DiscoveryRun::waitEnded(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // The count drops just before a thread exits, so the handles still need joining after this
    // returns true.
    return ended_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return running_ == 0; });
}

void DiscoveryRun::startDescription(std::shared_ptr<CastDevice> record) {
    const bool started = startThread([this, record] {
        fetchDeviceDescription(*record, ports_.icons.get(), stop_, options_.description);
        reportReady(record);
    });
    if (!started) reportReady(record);  // it stays as the list holds it: without its description
}

void DiscoveryRun::reportReady(const std::shared_ptr<CastDevice>& record) const {
    if (ports_.deviceReady) ports_.deviceReady(record);
}

std::shared_ptr<DiscoveryRun> startDiscovery(DiscoveryPorts ports, DiscoveryOptions options) {
    auto run = std::make_shared<DiscoveryRun>(std::move(ports), std::move(options));
    DiscoveryRun& r = *run;
    // When the search thread cannot start, searchEnded is called from here, since no thread is
    // left to report it.
    if (r.options().ssdpSearch && !r.startThread([&r] { ssdpSearchThread(r); }) && r.ports().searchEnded)
        r.ports().searchEnded();
    if (r.options().ssdpListen) r.startThread([&r] { ssdpListenThread(r); });
    if (r.options().mdns) r.startThread([&r] { mdnsSearchThread(r); });
    return run;
}

}  // namespace mivuno::discovery
