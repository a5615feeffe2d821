/*
 * Wakes a poll() on the pipe's read end and checks that the pipe stays readable until drain()
 * empties it, even after more wakes than it can hold.
 */
#include "platform/wake_pipe.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>

using mivuno::platform::WakePipe;

namespace {

bool readableWithin(const WakePipe& pipe, int timeoutMs) {
    pollfd p{pipe.readFd(), POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

}  // namespace

TEST(WakePipe, WakeFromAnotherThreadWakesTheWaiter) {
    WakePipe pipe;
    ASSERT_TRUE(pipe.valid());
    EXPECT_FALSE(readableWithin(pipe, 0));

    std::atomic<bool> woken{false};
    // The wake may come before poll() has started; the pipe is then already readable, so either
    // order ends the wait.
    std::thread waiter([&] { woken = readableWithin(pipe, 10'000); });
    pipe.wake();
    waiter.join();
    EXPECT_TRUE(woken);

    pipe.drain();
    EXPECT_FALSE(readableWithin(pipe, 0));
}

TEST(WakePipe, WakesBeyondThePipesCapacityNeverBlockAndOneDrainTakesThemAll) {
    WakePipe pipe;
    ASSERT_TRUE(pipe.valid());
    // Far more than a pipe holds (64 KiB by default): a wake on a full pipe returns at once.
    for (int i = 0; i < 70'000; ++i) pipe.wake();
    EXPECT_TRUE(readableWithin(pipe, 0));
    pipe.drain();
    EXPECT_FALSE(readableWithin(pipe, 0));
    // A pipe that was once full must take new wakes after draining.
    pipe.wake();
    EXPECT_TRUE(readableWithin(pipe, 0));
}
