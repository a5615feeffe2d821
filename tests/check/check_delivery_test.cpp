// The check's delivery without a window: every result is carried once, in order, in batches; the run's end
// is the last batch, also when the run is stopped or the delivery ends while a channel waits on a silent
// peer; after the carry says its receiver is gone, nothing more is carried.
#include "check/check_delivery.h"

#include "platform/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::check {
namespace {

using namespace std::chrono_literals;

// What the carry was given, and a wait for the run's end (bounded).
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<CheckBatch> batches;
    bool answer = true;  // what the carry returns

    CheckDelivery::Carry carry() {
        return [this](CheckBatch& batch) {
            std::lock_guard<std::mutex> hold(lock);
            batches.push_back(batch);
            changed.notify_all();
            return answer;
        };
    }
    bool waitFinished() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, 20s, [this] { return !batches.empty() && batches.back().finished; });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return batches.size();
    }
};

TEST(CheckDelivery, EveryResultArrivesOnceInBatchesAndTheEndComesLast) {
    struct Case {
        std::uint64_t id;
        const char* address;
        Verdict verdict;
        const char* kind;  // skipped: the kind of address
    };
    // None of these is fetched: multicast and RTP are skipped, an address without a scheme is dead at once.
    const Case cases[] = {
        {11, "udp://@239.1.1.1:1234", Verdict::skipped, "multicast"},
        {12, "rtp://10.0.0.1:5000", Verdict::skipped, "rtp"},
        {13, "not an address", Verdict::dead, nullptr},
        {14, "udp://@239.1.1.2:1234", Verdict::skipped, "multicast"},
        {15, "", Verdict::dead, nullptr},
    };
    Received got;
    std::vector<CheckJob> jobs;
    for (const Case& c : cases) jobs.push_back({c.id, c.address});
    {
        CheckDelivery delivery(got.carry());
        ASSERT_TRUE(delivery.start(jobs, {}));
        EXPECT_FALSE(delivery.start(jobs, {}));  // one run per delivery
        ASSERT_TRUE(got.waitFinished());
    }
    std::map<std::uint64_t, CheckResult> results;
    for (std::size_t b = 0; b < got.batches.size(); ++b) {
        EXPECT_EQ(got.batches[b].finished, b + 1 == got.batches.size()) << "batch " << b;
        for (const auto& [id, result] : got.batches[b].results)
            EXPECT_TRUE(results.emplace(id, result).second) << "carried twice: " << id;
    }
    ASSERT_EQ(results.size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(results[c.id].verdict, c.verdict) << c.address;
        if (c.kind) {
            EXPECT_EQ(results[c.id].kind, c.kind) << c.address;
        }
    }
    const CheckProgress& last = got.batches.back().progress;
    EXPECT_EQ(last.done, static_cast<int>(std::size(cases)));
    EXPECT_EQ(last.skipped, 3);
    EXPECT_EQ(last.dead, 2);
}

// A peer on loopback that takes the connection and never answers: the channel waits on it for its whole
// time-out, far longer than this test runs.
TEST(CheckDelivery, AStoppedOrEndedRunLeavesASilentPeerAtOnce) {
    const platform::ListeningSocket silent = platform::listenTcp("127.0.0.1", 0, 0);
    ASSERT_TRUE(silent.ok());
    const std::string address = "http://127.0.0.1:" + std::to_string(silent.port) + "/live.ts";
    CheckOptions options;
    options.timeoutMs = 600'000;
    for (const bool stopFirst : {true, false}) {
        Received got;
        {
            CheckDelivery delivery(got.carry());
            ASSERT_TRUE(delivery.start({{1, address}, {2, address + "?b"}}, options));
            if (stopFirst) {
                delivery.stop();
                ASSERT_TRUE(got.waitFinished());
                EXPECT_LT(got.batches.back().progress.done, 2);
            }
            // Otherwise the delivery's end stops the run, waits for the check's thread and joins its worker.
        }
        for (const CheckBatch& batch : got.batches) EXPECT_TRUE(batch.results.empty()) << stopFirst;
    }
}

TEST(CheckDelivery, NothingIsCarriedAfterTheReceiverIsGone) {
    Received got;
    got.answer = false;
    std::vector<CheckJob> jobs;
    for (std::uint64_t id = 1; id <= 200; ++id)
        jobs.push_back({id, "udp://@239.1.1.1:" + std::to_string(id)});
    {
        // A period of zero carries after every result.
        CheckDelivery delivery(got.carry(), 0ms);
        ASSERT_TRUE(delivery.start(jobs, {}));
        std::unique_lock<std::mutex> hold(got.lock);
        ASSERT_TRUE(got.changed.wait_for(hold, 20s, [&] { return !got.batches.empty(); }));
    }
    EXPECT_EQ(got.count(), 1u);
}

}  // namespace
}  // namespace mivuno::check
