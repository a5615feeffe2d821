/*
 * Posts items to a bounded queue whose handler runs on another thread, and checks order, refusal,
 * replacement, stopping, idle calls and closing. A Gate holds the handler inside the first item,
 * so whatever is posted meanwhile is sure to wait. The handlers fill plain vectors without a lock,
 * so the tests read them only after drain() has returned.
 */
#include "platform/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using mivuno::platform::StopToken;
using mivuno::platform::WorkQueue;
using namespace std::chrono_literals;

// A gate the handler waits at, so the test decides when the first item ends.
struct Gate {
    // Guards both flags, which the test thread and the handler's thread share.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void waitOpen() {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        // Waiting gives up the lock, so release() can get in. The predicate also covers a gate
        // that was opened before the handler arrived.
        changed.wait(hold, [this] { return open; });
    }
    void waitEntered() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkQueue, HandlesItemsInOrderAndRefusesPastItsLimit) {
    Gate gate;
    std::vector<int> seen;
    // The limit of 2 counts waiting items, not the one in the handler: with 0 held at the gate, 1
    // and 2 fit and 3 is refused.
    WorkQueue<int> queue(2, [&](int& item, const StopToken&) {
        if (item == 0) gate.waitOpen();
        seen.push_back(item);
    });
    ASSERT_TRUE(queue.post(0));
    gate.waitEntered();  // 0 is being handled: two more may wait
    EXPECT_TRUE(queue.post(1));
    EXPECT_TRUE(queue.post(2));
    EXPECT_FALSE(queue.post(3));
    EXPECT_EQ(queue.dropped(), 1u);
    gate.release();
    queue.drain();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(queue.busy());
}

TEST(WorkQueue, ReplacesAWaitingItemThatTheTestPicks) {
    Gate gate;
    std::vector<std::string> seen;
    WorkQueue<std::string> queue(8, [&](std::string& item, const StopToken&) {
        if (item == "first") gate.waitOpen();
        seen.push_back(item);
    });
    // rfind with position 0 can match only at the start, so this tests for the prefix "seek".
    auto isSeek = [](const std::string& s) { return s.rfind("seek", 0) == 0; };
    queue.post("first");
    gate.waitEntered();
    queue.postReplacing("seek 10", isSeek);
    queue.post("pause");
    queue.postReplacing("seek 20", isSeek);  // takes the place of "seek 10", before "pause"
    gate.release();
    queue.drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "seek 20", "pause"}));
}

TEST(WorkQueue, StopDropsWaitingItemsTellsTheHandlerAndJoins) {
    std::atomic<bool> sawStop{false};
    std::atomic<int> handled{0};
    // Held by pointer so the test can destroy the queue after an explicit stop().
    auto queue = std::make_unique<WorkQueue<int>>(8, [&](int&, const StopToken& stop) {
        // Counted before the long loop, since the test spins on this number to know that the
        // handler is inside its first item.
        ++handled;
        // A long call that watches the token, as a network call watches its stop signal.
        for (int i = 0; i < 20000 && !stop.requested(); ++i) std::this_thread::sleep_for(1ms);
        sawStop = stop.requested();
    });
    queue->post(1);
    queue->post(2);
    while (handled.load() == 0) std::this_thread::yield();
    // stop() returns only after the handler has ended, so sawStop is already written when it is
    // read below. The loop's bound of 20000 sleeps makes a lost stop signal fail the test instead
    // of hanging it.
    queue->stop();
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(handled.load(), 1);  // the waiting item was dropped
    EXPECT_FALSE(queue->post(3));
    queue.reset();  // a second stop in the destructor does nothing
}

TEST(WorkQueue, IdleRunsOnItsPeriodWhenNoItemWaits) {
    std::mutex lock;
    std::condition_variable changed;
    int idles = 0;
    WorkQueue<int> queue(
        4, [](int&, const StopToken&) {},
        [&](const StopToken&) {
            std::lock_guard<std::mutex> hold(lock);
            ++idles;
            changed.notify_all();
        },
        5ms);
    // Declared after the queue and so released before the queue's destructor runs; an idle call
    // still waiting for this lock could otherwise keep the worker from ending.
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(changed.wait_for(hold, 10s, [&] { return idles >= 3; }));
}

TEST(WorkQueue, CloseHandsOutWhatWaitsThenEnds) {
    std::vector<int> seen;
    WorkQueue<int> queue(8, [&](int& item, const StopToken&) { seen.push_back(item); });
    queue.post(1);
    queue.post(2);
    // Unlike stop(), closing refuses new items but still hands 1 and 2 to the handler, whether or
    // not they had started.
    queue.close();
    EXPECT_FALSE(queue.post(3));
    queue.drain();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
