#include "check/check_delivery.h"

#include <limits>

namespace mivuno::check {

// The worker's queue is not bounded below what a run posts (one result per job, one progress per batch of
// results, one end): a refused event would be a result never shown.
CheckDelivery::CheckDelivery(Carry carry, std::chrono::milliseconds period)
    : carry_(std::move(carry)),
      period_(period),
      carriedAt_(std::chrono::steady_clock::now()),
      worker_(
          std::numeric_limits<std::size_t>::max(),
          [this](Event& event, const platform::StopToken&) { take(event); },
          [this](const platform::StopToken&) {
              if (!over_ && (progressed_ || !gathered_.results.empty())) carryGathered(false);
          },
          period) {}

CheckDelivery::~CheckDelivery() {
    check_.stop();
    check_.wait();
    worker_.stop();
}

bool CheckDelivery::start(std::vector<CheckJob> jobs, const CheckOptions& options) {
    if (started_) return false;
    CheckCallbacks callbacks;
    callbacks.result = [this](std::uint64_t id, const CheckResult& result) {
        worker_.post({Event::Kind::result, id, result, {}});
    };
    callbacks.progress = [this](const CheckProgress& progress) {
        worker_.post({Event::Kind::progress, 0, {}, progress});
    };
    callbacks.finished = [this](bool, const CheckProgress& progress) {
        worker_.post({Event::Kind::finished, 0, {}, progress});
    };
    started_ = check_.start(std::move(jobs), options, std::move(callbacks));
    return started_;
}

void CheckDelivery::take(Event& event) {
    if (over_) return;
    switch (event.kind) {
        case Event::Kind::result:
            gathered_.results.emplace_back(event.id, std::move(event.result));
            break;
        case Event::Kind::progress:
            gathered_.progress = event.progress;
            progressed_ = true;
            break;
        case Event::Kind::finished:
            gathered_.progress = event.progress;
            return carryGathered(true);
    }
    if (std::chrono::steady_clock::now() - carriedAt_ >= period_) carryGathered(false);
}

void CheckDelivery::carryGathered(bool finished) {
    CheckBatch batch = std::exchange(gathered_, CheckBatch{});
    batch.finished = finished;
    gathered_.progress = batch.progress;
    progressed_ = false;
    carriedAt_ = std::chrono::steady_clock::now();
    if (!carry_(batch) || finished) over_ = true;
}

}  // namespace mivuno::check
