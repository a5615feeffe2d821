// The channel check's delivery: the check's thread hands every result to a worker, which gathers them and
// carries them on in batches (one carry per period, however many channels answered; at once when the run
// ends), so that a window puts a whole batch on its rows in one step of its GUI thread.
#pragma once

#include "check/channel_check.h"
#include "platform/work_queue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace mivuno::check {

inline constexpr std::chrono::milliseconds kCheckDeliveryPeriod{100};

struct CheckBatch {
    std::vector<std::pair<std::uint64_t, CheckResult>> results;  // in the order the check gave them
    CheckProgress progress;                                      // the newest the check gave
    bool finished = false;  // the run's last batch: nothing is carried after it
};

class CheckDelivery {
  public:
    // Called on the delivery's worker with each batch; false when whoever it is for is gone, and nothing is
    // carried after that.
    using Carry = std::function<bool(CheckBatch& batch)>;

    explicit CheckDelivery(Carry carry, std::chrono::milliseconds period = kCheckDeliveryPeriod);
    CheckDelivery(const CheckDelivery&) = delete;
    CheckDelivery& operator=(const CheckDelivery&) = delete;
    // Stops a run still going, waits for the check's thread and joins the worker. Not on a thread that carry
    // waits for, unless that thread refuses what carry asks of it (carry then returns at once).
    ~CheckDelivery();

    // Starts the run and returns at once; false (nothing started) when it could not start or one already
    // ran on this delivery.
    bool start(std::vector<CheckJob> jobs, const CheckOptions& options);
    // Ends the run at once; its end is still carried as the last batch. Any thread.
    void stop() { check_.stop(); }

  private:
    struct Event {
        enum class Kind { result, progress, finished } kind = Kind::result;
        std::uint64_t id = 0;
        CheckResult result;
        CheckProgress progress;
    };
    void take(Event& event);
    void carryGathered(bool finished);

    Carry carry_;
    const std::chrono::milliseconds period_;
    bool started_ = false;
    // The worker's alone.
    CheckBatch gathered_;
    std::chrono::steady_clock::time_point carriedAt_;
    bool over_ = false;
    bool progressed_ = false;
    platform::WorkQueue<Event> worker_;
    // Last, so that it ends first: its thread's last calls post to the worker.
    ChannelCheck check_;
};

}  // namespace mivuno::check
