// The de-duplication worker against a list owned by another thread, the way the window's list view is: every
// call of the worker and every edit of the "GUI" runs on one executor thread, one at a time.
#include "addrlist/dedupe.h"
#include "addrlist/vector_row_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace mivuno::addrlist;
using namespace std::chrono_literals;

namespace {

using Rows = std::vector<Channel>;

// Runs posted tasks in order on its own thread, like a GUI thread's event loop.
class GuiThread {
  public:
    GuiThread() : thread_([this] { loop(); }) {}
    ~GuiThread() {
        post({});
        thread_.join();
    }
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // An empty task ends the loop.
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    // Runs fn on the GUI thread while the caller waits (what a blocking queued call does).
    template <typename F>
    auto call(F fn) -> decltype(fn()) {
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

  private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task) return;
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

// The row-list port over a list that only the GUI thread touches.
class GuiRowList : public RowList {
  public:
    explicit GuiRowList(GuiThread& gui, Rows rows) : gui_(gui), list_(std::move(rows)) {}

    int count() override {
        return gui_.call([this] { return onGui(), list_.count(); });
    }
    void insertRows(int index, Rows rows) override {
        gui_.call([&] { onGui(), list_.insertRows(index, std::move(rows)); });
    }
    // A read the port does not answer gives no rows, as the window's port does while its window ends.
    Rows readRows(int first, int n) override { return tryReadRows(first, n).value_or(Rows{}); }
    std::optional<Rows> tryReadRows(int first, int n) override {
        return gui_.call([&]() -> std::optional<Rows> {
            onGui();
            if (reads_++ == unansweredRead) return std::nullopt;
            return list_.readRows(first, n);
        });
    }
    void deleteAll() override {
        gui_.call([this] { onGui(), list_.deleteAll(); });
    }
    std::uint64_t revision() override {
        return gui_.call([this] { return onGui(), list_.revision(); });
    }
    bool deleteAllIfUnchanged(std::uint64_t revision) override {
        return gui_.call([&] { return onGui(), list_.deleteAllIfUnchanged(revision); });
    }

    // The list itself; only on the GUI thread.
    VectorRowList& list() { return list_; }
    // Runs on the GUI thread at the start of every port call, with the number of reads done so far.
    std::function<void(int reads)> beforeCall;
    // The read (counted from 0) that the port does not answer; the calls before and after it are answered.
    int unansweredRead = -1;

  private:
    void onGui() {
        if (beforeCall) beforeCall(reads_);
    }

    GuiThread& gui_;
    VectorRowList list_;
    int reads_ = 0;
};

Rows repeatedRows(int n) {
    Rows rows;
    for (int i = 0; i < n; ++i)
        rows.emplace_back("n" + std::to_string(i % 997), "http://u/" + std::to_string(i % 997));
    return rows;
}

std::map<std::string, int> addressCounts(const Rows& rows) {
    std::map<std::string, int> counts;
    for (const Channel& c : rows)
        c.forEachAddress([&](std::string_view address, std::string_view) { ++counts[std::string(address)]; });
    return counts;
}

struct DoneSignal {
    std::promise<bool> promise;
    std::future<bool> future = promise.get_future();
    std::function<void(bool)> callback() {
        return [this](bool rewritten) { promise.set_value(rewritten); };
    }
};

TEST(DedupeWorker, GuiEditsDuringTheRunAreSerialisedAndNoneIsLost) {
    GuiThread gui;
    auto rows = std::make_shared<GuiRowList>(gui, repeatedRows(5000));
    DoneSignal done;
    DedupeWorker worker;
    ASSERT_TRUE(worker.start(rows, done.callback(), 64));
    // Meanwhile the user imports single rows with fresh addresses and looks at the list.
    int posted = 0;
    while (done.future.wait_for(0ms) != std::future_status::ready && posted < 300) {
        gui.post([rows, posted] {
            rows->list().insertRow(
                0, Channel("gui" + std::to_string(posted), "http://gui/" + std::to_string(posted)));
            rows->list().readRows(0, 10);
        });
        ++posted;
        std::this_thread::yield();
    }
    ASSERT_EQ(done.future.wait_for(20s), std::future_status::ready);
    bool rewritten = done.future.get();
    Rows after = gui.call([&] { return rows->list().rows(); });  // after every edit posted
    std::map<std::string, int> counts = addressCounts(after);
    for (int i = 0; i < posted; ++i) EXPECT_EQ(counts["http://gui/" + std::to_string(i)], 1) << i;
    for (int i = 0; i < 997; ++i) EXPECT_GE(counts["http://u/" + std::to_string(i)], 1) << i;
    // When the edits never let the run finish its reading, the list stays as it was, repeats and all.
    if (rewritten) {
        for (const auto& [address, n] : counts) EXPECT_EQ(n, 1) << address;
    } else {
        EXPECT_EQ(after.size(), 5000u + static_cast<std::size_t>(posted));
    }
}

// Edits land on the GUI thread between two reads of the run: an import or a clear once, after the second
// chunk; or an import after every few chunks, so that the run never reads the list whole.
TEST(DedupeWorker, AnEditWhileTheListIsReadIsNeitherLostNorUndone) {
    struct Case {
        const char* what;
        std::function<bool(VectorRowList&, int reads)> edit;  // true: no more edits
        bool rewritten;
        std::size_t rowsAfter;
    };
    const Case cases[] = {
        {"an import of five rows at the top",
         [](VectorRowList& list, int reads) {
             if (reads != 2) return false;
             for (int i = 0; i < 5; ++i)
                 list.insertRow(0,
                                Channel("import" + std::to_string(i), "http://import/" + std::to_string(i)));
             return true;
         },
         true, 997u + 5u},
        {"a clear",
         [](VectorRowList& list, int reads) {
             if (reads != 2) return false;
             list.deleteAll();
             return true;
         },
         true, 0u},
        {"an import after every third chunk",
         [](VectorRowList& list, int reads) {
             if (reads % 3 == 2)
                 list.insertRow(0, Channel("import", "http://import/" + std::to_string(reads)));
             return false;
         },
         false, 0u},
    };
    for (const Case& c : cases) {
        GuiThread gui;
        auto rows = std::make_shared<GuiRowList>(gui, repeatedRows(3000));
        int edits = 0;
        bool finished = false;
        rows->beforeCall = [&rows, &c, &edits, &finished](int reads) {
            if (finished) return;
            int before = rows->list().count();
            finished = c.edit(rows->list(), reads);
            if (rows->list().count() != before) ++edits;
        };
        DoneSignal done;
        DedupeWorker worker;
        ASSERT_TRUE(worker.start(rows, done.callback(), 500)) << c.what;
        ASSERT_EQ(done.future.wait_for(20s), std::future_status::ready) << c.what;
        EXPECT_EQ(done.future.get(), c.rewritten) << c.what;
        Rows after = gui.call([&] { return rows->list().rows(); });
        if (c.rewritten) {
            EXPECT_EQ(after.size(), c.rowsAfter) << c.what;
            for (const auto& [address, n] : addressCounts(after)) EXPECT_EQ(n, 1) << c.what << " " << address;
        } else {
            EXPECT_EQ(after.size(), 3000u + static_cast<std::size_t>(edits)) << c.what;
        }
    }
}

TEST(DedupeWorker, AReadTheListDoesNotAnswerEndsTheRunAndLeavesTheListAsItWas) {
    GuiThread gui;
    auto rows = std::make_shared<GuiRowList>(gui, repeatedRows(3000));
    rows->unansweredRead = 2;  // of six chunks
    DoneSignal done;
    DedupeWorker worker;
    ASSERT_TRUE(worker.start(rows, done.callback(), 500));
    ASSERT_EQ(done.future.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(done.future.get());
    const Rows after = gui.call([&] { return rows->list().rows(); });
    EXPECT_EQ(after.size(), 3000u);
    EXPECT_TRUE(after == repeatedRows(3000));
}

TEST(DedupeWorker, ASecondCommandWhileOneRunsIsIgnored) {
    GuiThread gui;
    auto rows = std::make_shared<GuiRowList>(gui, repeatedRows(100));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    rows->beforeCall = [released](int) { released.wait_for(20s); };
    DoneSignal first, again;
    DedupeWorker worker;
    ASSERT_TRUE(worker.start(rows, first.callback()));
    EXPECT_FALSE(worker.start(rows, [](bool) { ADD_FAILURE() << "a second run started"; }));
    release.set_value();
    ASSERT_EQ(first.future.wait_for(20s), std::future_status::ready);
    rows->beforeCall = nullptr;  // no call of the port is pending now
    EXPECT_TRUE(worker.start(rows, again.callback()));
    ASSERT_EQ(again.future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(gui.call([&] { return rows->list().count(); }), 100);
}

}  // namespace
