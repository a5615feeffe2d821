// Check and Remove dead: the channel check over the address list, with its verdicts in the list's state
// column, and the removal of the rows found dead. The check runs on its own thread; a courier thread takes
// its results in batches (one trip to the GUI thread per ~100 ms, however many channels answered) and puts
// them on the rows they were for, found by row identity, so rows put in, removed or edited meanwhile keep
// their own state. The GUI thread never waits on either thread.
#include "app/commands.h"
#include "check/channel_check.h"
#include "platform/thread.h"
#include "ui/gui_thread.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

namespace mivuno::app {

namespace {

// How long the courier gathers results before it carries them to the GUI thread.
constexpr std::chrono::milliseconds kDeliveryPeriod{100};

int markKindOf(check::Verdict verdict) {
    switch (verdict) {
        case check::Verdict::ok:
            return kMarkOk;
        case check::Verdict::dead:
            return kMarkDead;
        case check::Verdict::skipped:
            return kMarkSkipped;
    }
    return kMarkDead;
}

}  // namespace

// What the check's thread hands over, and what the courier takes (both under lock).
struct CheckSession {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<ui::RowId, check::CheckResult>> pending;
    check::CheckProgress progress;
    bool finished = false;
    // GUI thread only: set when the courier has carried the end of the run to the window.
    bool ended = false;
    // Last, so that it is destroyed first: its destructor waits for the check's thread, whose last call may
    // still be leaving the lock above.
    check::ChannelCheck check;
};

namespace {

struct Courier {
    std::shared_ptr<CheckSession> session;
    ui::ListView view;
    ui::ProgressBar bar;
};

// The courier's whole run: every kDeliveryPeriod, or at once when the run ends, the results gathered so far
// go to the GUI thread in one call. Ends after the run's end has been carried over, or when the GUI thread is
// gone.
void deliver(const Courier& c) {
    for (bool finished = false; !finished;) {
        std::vector<std::pair<ui::RowId, check::CheckResult>> batch;
        check::CheckProgress progress;
        {
            std::unique_lock<std::mutex> hold(c.session->lock);
            c.session->changed.wait_for(hold, kDeliveryPeriod, [&] { return c.session->finished; });
            batch.swap(c.session->pending);
            progress = c.session->progress;
            finished = c.session->finished;
        }
        std::vector<std::pair<ui::RowId, ui::ListViewMark>> marks;
        marks.reserve(batch.size());
        for (auto& [id, result] : batch)
            marks.push_back(
                {id,
                 {markKindOf(result.verdict), check::verdictName(result.verdict), std::move(result.detail)}});
        const bool carried = ui::runTaskOnGuiThread([&] {
            ui::ListView view = c.view;
            ui::ProgressBar bar = c.bar;
            view.setMarks(marks);
            bar.setValue(progress.done);
            if (finished) {
                bar.setVisible(false);
                c.session->ended = true;
            }
        });
        if (!carried) return;
    }
}

}  // namespace

bool checkRunning(const WindowParts& w) {
    return w.checking && !w.checking->ended;
}

void toggleCheck(WindowParts& w) {
    // A second press stops the run; its end comes back through the courier like a run's own end.
    if (checkRunning(w)) return w.checking->check.stop();
    std::vector<ui::IdentifiedRow> rows =
        w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max());
    if (rows.empty()) return showError(w.window, "地址列表为空");
    std::vector<check::CheckJob> jobs;
    jobs.reserve(rows.size());
    for (ui::IdentifiedRow& r : rows) jobs.push_back({r.id, std::move(r.texts[1])});
    rows = {};

    auto session = std::make_shared<CheckSession>();
    // The callbacks hold the session's hand-over part only through this pointer, never the check itself,
    // which must not be destroyed on its own thread.
    CheckSession* shared = session.get();
    check::CheckCallbacks callbacks;
    callbacks.result = [shared](std::uint64_t id, const check::CheckResult& result) {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->pending.emplace_back(id, result);
    };
    callbacks.progress = [shared](const check::CheckProgress& progress) {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->progress = progress;
    };
    callbacks.finished = [shared](bool, const check::CheckProgress& progress) {
        // Told under the lock: once the courier sees the end it may let the session go.
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->progress = progress;
        shared->finished = true;
        shared->changed.notify_all();
    };

    w.addressList.clearMarks();
    w.checkProgress.setMaximum(static_cast<int>(jobs.size()));
    if (!session->check.start(std::move(jobs), w.options.check, std::move(callbacks)))
        return showError(w.window, "检测未能启动");
    Courier courier{session, w.addressList, w.checkProgress};
    if (!platform::startDetached([courier] { deliver(courier); })) {
        // Without a courier nothing would show the results: the run is ended at once.
        session->check.stop();
        session->check.wait();
        return showError(w.window, "检测未能启动");
    }
    w.checking = std::move(session);
    w.checkProgress.setVisible(w.addressList.isVisible());
}

void stopCheck(WindowParts& w) {
    // The courier holds the session until the run has ended, so the check is destroyed on the courier's
    // thread, never here.
    if (w.checking) w.checking->check.stop();
    w.checking.reset();
}

void removeDeadChannels(WindowParts& w) {
    if (w.rows->removeRowsMarked(kMarkDead) > 0) saveList(w);
}

}  // namespace mivuno::app
