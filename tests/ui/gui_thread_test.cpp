// Calls from worker threads are carried out by the GUI thread while the worker waits for the result.
#include "ui/gui_thread.h"
#include "gui_wait.h"
#include "test_window.h"
#include "ui/message_box.h"
#include "wait_until.h"

#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mivuno::ui::test {
namespace {

class UiGuiThread : public TestWindow {
  protected:
    UiGuiThread() { showOnSetUp = false; }
};

TEST_F(UiGuiThread, OnTheGuiThreadATaskRunsDirectlyAlsoFromInsideATask) {
    ASSERT_TRUE(isGuiThread());
    auto outer = runOnGuiThread([] { return *runOnGuiThread([] { return 7; }) + 1; });
    EXPECT_EQ(outer, std::optional<int>(8));
    EXPECT_TRUE(runOnGuiThread([] {}));
}

// A posted task does not hold its worker: the GUI thread can join the worker before it runs the tasks,
// which then run in the order they were posted.
TEST_F(UiGuiThread, PostedTasksRunInOrderWithoutTheWorkerWaiting) {
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(postTaskToGuiThread([&ran, i] { ran.push_back(i); }));
    });
    worker.join();
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(turnEventsUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(UiGuiThread, WorkersGetTheIndexTheGuiThreadGaveTheirEntries) {
    ListBox list = deviceList();
    ASSERT_EQ(list.add("gui 0"), 0);
    ASSERT_EQ(list.add("gui 1"), 1);

    constexpr int kWorkers = 4;
    constexpr int kAddsEach = 25;
    std::vector<std::vector<std::pair<int, std::string>>> given(kWorkers);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            EXPECT_FALSE(isGuiThread());
            for (int i = 0; i < kAddsEach; ++i) {
                std::string text = "worker " + std::to_string(w) + " entry " + std::to_string(i);
                given[static_cast<std::size_t>(w)].emplace_back(list.add(text), text);
            }
            finished.fetch_add(1);
        });
    }
    const bool done = turnEventsUntil([&] { return finished.load() == kWorkers; });
    for (auto& t : workers) t.join();
    ASSERT_TRUE(done);

    std::set<int> indices;
    for (const auto& adds : given) {
        for (const auto& [index, text] : adds) {
            EXPECT_EQ(list.itemText(index), text);
            indices.insert(index);
        }
    }
    EXPECT_EQ(indices.size(), std::size_t{kWorkers * kAddsEach});
    EXPECT_EQ(*indices.begin(), 2);
    EXPECT_EQ(list.count(), 2 + kWorkers * kAddsEach);
    EXPECT_EQ(list.add("gui last"), 2 + kWorkers * kAddsEach);
}

TEST_F(UiGuiThread, AWorkerWaitsWhileTheGuiThreadIsBusy) {
    ListBox list = deviceList();
    std::atomic<int> result{-2};
    std::atomic<int> workerId{0};
    std::thread worker([&] {
        workerId = testkit::kernelThreadId();
        result.store(list.add("from worker"));
    });

    // The GUI thread does not turn its event loop: the worker waits, its call not carried out.
    EXPECT_TRUE(testkit::waitUntil([&] { return testkit::threadAsleep(workerId.load()); }, 5000));
    EXPECT_EQ(result.load(), -2);
    EXPECT_EQ(list.count(), 0);

    const bool done = turnEventsUntil([&] { return result.load() != -2; });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(list.itemText(0), "from worker");
}

TEST_F(UiGuiThread, EveryKindOfControlAnswersAWorker) {
    std::atomic<bool> finished{false};
    struct Seen {
        int row = -1;
        std::string cell;
        std::string editText;
        bool editEnabled = true;
        int tab = -2;
        std::shared_ptr<void> datum;
    } seen;
    auto datum = std::make_shared<int>(42);
    std::thread worker([&] {
        ListView rows = listView();
        seen.row = rows.insertRow(0, "name");
        rows.setText(seen.row, 1, "http://a/b");
        seen.cell = rows.text(seen.row, 1, 100);
        Edit e = edit();
        e.setEnabled(false);
        seen.editEnabled = e.isEnabled();
        seen.editText = e.text(2548);
        seen.tab = tabs().currentIndex();
        ListBox list = deviceList();
        list.setItemData(list.add("192.168.1.10:80"), datum);
        seen.datum = list.itemData(list.findPrefix("192.168.1.10"));
        finished.store(true);
    });
    const bool done = turnEventsUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(seen.row, 0);
    EXPECT_EQ(seen.cell, "http://a/b");
    EXPECT_FALSE(seen.editEnabled);
    EXPECT_EQ(seen.editText, "http://example/a.m3u8");
    EXPECT_EQ(seen.tab, 0);
    EXPECT_EQ(seen.datum, datum);
}

// A worker's calls are served inside a modal loop on the GUI thread, as a window system serves messages sent
// to a window while a message box is up: whether the GUI thread opened the box itself or a worker's call did.
class GuiThreadModal : public UiGuiThread, public ::testing::WithParamInterface<bool> {};

TEST_P(GuiThreadModal, CallsAreServedWhileABoxIsUp) {
    const bool openedByWorker = GetParam();
    std::atomic<int> index{-2};
    std::atomic<bool> closed{false};
    std::atomic<bool> boxReturned{false};
    std::thread helper;
    // Should the helper never be served, the box is closed after a while so that the test fails, not hangs.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    fallback.start(5000);
    whenModalShows([&](QWidget*) {
        helper = std::thread([&] {
            index.store(deviceList().add("added under the box"));
            closed.store(runOnGuiThread([] {
                             QWidget* modal = QApplication::activeModalWidget();
                             if (modal) modal->close();
                             return modal != nullptr;
                         }).value_or(false));
        });
    });
    if (openedByWorker) {
        std::thread opener([&] {
            messageBox(window, "a box", std::string("caption"));
            boxReturned.store(true);
        });
        EXPECT_TRUE(turnEventsUntil([&] { return boxReturned.load(); }));
        opener.join();
    } else {
        messageBox(window, "a box", std::string("caption"));
    }
    if (helper.joinable()) helper.join();
    EXPECT_EQ(index.load(), 0);
    EXPECT_TRUE(closed.load());
}

INSTANTIATE_TEST_SUITE_P(Ui, GuiThreadModal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "AWorker" : "TheGuiThread";
                         });

// At the end of the process the GUI thread leaves its loop for good: a worker inside a call must be let go at
// once, and later calls must not wait.
TEST_F(UiGuiThread, EndingReleasesWaitingWorkersAndLaterCallsReturnAtOnce) {
    ListBox list = deviceList();
    std::atomic<int> first{-2};
    std::atomic<int> blockedId{0};
    std::thread blocked([&] {
        blockedId = testkit::kernelThreadId();
        first.store(list.add("never added"));
    });
    // Ended once the worker waits inside its call.
    EXPECT_TRUE(testkit::waitUntil([&] { return testkit::threadAsleep(blockedId.load()); }, 5000));

    endGuiCalls();
    blocked.join();  // returns without the GUI thread turning its loop
    EXPECT_EQ(first.load(), -1);

    std::thread late([&] {
        EXPECT_EQ(list.add("late"), -1);
        EXPECT_EQ(list.count(), 0);
        EXPECT_FALSE(runOnGuiThread([] {}));
    });
    late.join();
    EXPECT_EQ(list.count(), 0);

    startGuiCalls();  // for the tests that follow
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 0);
}

// The end of a window: the GUI thread joins a worker that keeps calling it; while it joins, the worker's
// calls are refused at once, and afterwards calls are served again.
TEST_F(UiGuiThread, AJoinInsideRefusedCallsNeverWaitsForTheGuiThreadAndTheWayOpensAgain) {
    ListBox list = deviceList();
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::thread worker([&] {
        while (!stop.load())
            if (list.add("worker") >= 0) ++served;
    });
    ASSERT_TRUE(turnEventsUntil([&] { return served.load() > 0; }));
    bool refusedMeanwhile = false;
    refuseGuiCallsWhile([&] {
        stop.store(true);
        worker.join();
        std::thread late([&] { refusedMeanwhile = !runOnGuiThread([] {}); });
        late.join();
    });
    EXPECT_TRUE(refusedMeanwhile);
    EXPECT_EQ(list.count(), served.load());

    std::atomic<int> after{-2};
    std::thread again([&] { after.store(list.add("after")); });
    EXPECT_TRUE(turnEventsUntil([&] { return after.load() != -2; }));
    again.join();
    EXPECT_EQ(after.load(), served.load());
}

}  // namespace
}  // namespace mivuno::ui::test
