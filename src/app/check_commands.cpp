// Check and Remove dead: the channel check over the address list, with its verdicts in the list's state
// column, and the removal of the rows found dead. The check's delivery (session/check_delivery.h) carries its
// results in batches to the GUI thread and puts them on the rows they were for, found by row identity, so
// rows put in, removed or edited meanwhile keep their own state. The GUI thread never waits on the check.
#include "app/commands.h"
#include "app/control_table.h"
#include "session/check_delivery.h"
#include "ui/gui_thread.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace mivuno::app {

ui::ListViewMark checkMark(const check::CheckResult& result) {
    switch (result.verdict) {
        case check::Verdict::ok:
            return {kMarkOk, ansi("正常"), result.detail};
        case check::Verdict::dead:
            break;
        case check::Verdict::skipped:
            return {kMarkSkipped, ansi("跳过"), result.detail};
    }
    return {kMarkDead, ansi("失效"), result.detail};
}

// A channel check under way, and whether its end has reached the window. Every source of every row is
// checked; a row is alive once one of its sources is, dead (or skipped) once all have their verdicts.
struct CheckSession {
    struct RowTally {
        ui::RowId row = 0;
        std::size_t waiting = 0;  // sources without a verdict
        bool marked = false;
        std::unique_ptr<check::CheckResult> firstDead, firstSkipped;  // kept only when they come
    };
    struct SourceOf {
        std::size_t tally;  // index into tallies
        std::size_t source;
    };
    // GUI thread only, all of them.
    bool ended = false;
    std::vector<RowTally> tallies;
    std::vector<SourceOf> sources;  // by job id
    // Last: its end joins the worker whose carry sets the flags above.
    std::optional<session::CheckDelivery> delivery;

    // Takes one verdict; the row's mark when it is settled by it.
    std::optional<std::pair<ui::RowId, ui::ListViewMark>> take(std::uint64_t job,
                                                               const check::CheckResult& r) {
        if (job >= sources.size()) return std::nullopt;
        const SourceOf at = sources[job];
        RowTally& t = tallies[at.tally];
        if (t.waiting > 0) --t.waiting;
        if (r.verdict == check::Verdict::dead) {
            deadSources[t.row].push_back(at.source);
            if (!t.firstDead) t.firstDead = std::make_unique<check::CheckResult>(r);
        }
        if (r.verdict == check::Verdict::skipped && !t.firstSkipped)
            t.firstSkipped = std::make_unique<check::CheckResult>(r);
        if (t.marked) return std::nullopt;
        if (r.verdict == check::Verdict::ok) {
            t.marked = true;
            return std::pair{t.row, checkMark(r)};
        }
        if (t.waiting > 0) return std::nullopt;
        t.marked = true;
        return std::pair{t.row, checkMark(t.firstDead ? *t.firstDead : t.firstSkipped ? *t.firstSkipped : r)};
    }
    // The sources of each row the check found dead, by their place in the row's channel.
    std::unordered_map<ui::RowId, std::vector<std::size_t>> deadSources;
};

std::size_t firstLiveSource(const WindowParts& w, ui::RowId row, std::size_t sources) {
    if (!w.checking) return 0;
    const auto found = w.checking->deadSources.find(row);
    if (found == w.checking->deadSources.end()) return 0;
    for (std::size_t s = 0; s < sources; ++s)
        if (std::find(found->second.begin(), found->second.end(), s) == found->second.end()) return s;
    return 0;  // every source was found dead: the first is tried again
}

bool checkRunning(const WindowParts& w) {
    return w.checking && !w.checking->ended;
}

void toggleCheck(WindowParts& w) {
    // A second press stops the run; its end comes back through the delivery like a run's own end.
    if (checkRunning(w)) return w.checking->delivery->stop();
    std::vector<ui::IdentifiedRow> rows =
        w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max());
    if (rows.empty()) return showError(w.window, "地址列表为空");
    auto session = std::make_unique<CheckSession>();
    CheckSession* shared = session.get();
    std::vector<check::CheckJob> jobs;
    jobs.reserve(rows.size());
    // Each source with its own headers; a row without a source is checked by its empty address.
    for (ui::IdentifiedRow& r : rows) {
        const addrlist::Channel channel = rowChannel(std::move(r.texts));
        std::vector<addrlist::Source> sources = channel.sources();
        if (sources.empty()) sources.emplace_back();
        session->tallies.push_back({r.id, sources.size(), false, nullptr, nullptr});
        for (std::size_t s = 0; s < sources.size(); ++s) {
            check::SourceToCheck what{std::move(sources[s].address), {}};
            for (const addrlist::Header& h : sources[s].headers) what.headers.push_back({h.name, h.value});
            jobs.emplace_back(session->sources.size(), std::move(what));
            session->sources.push_back({session->tallies.size() - 1, s});
        }
    }
    rows = {};

    // On the delivery's worker: one trip to the GUI thread per batch.
    session->delivery.emplace(
        [shared, view = w.addressList, bar = w.checkProgress](session::CheckBatch& batch) {
            return ui::runTaskOnGuiThread([&] {
                std::vector<std::pair<ui::RowId, ui::ListViewMark>> marks;
                for (const auto& [id, result] : batch.results)
                    if (auto mark = shared->take(id, result)) marks.push_back(std::move(*mark));
                ui::ListView v = view;
                ui::ProgressBar b = bar;
                v.setMarks(marks);
                b.setValue(batch.progress.done);
                if (batch.finished) {
                    b.setVisible(false);
                    shared->ended = true;
                }
            });
        });

    w.addressList.clearMarks();
    w.checkProgress.setMaximum(static_cast<int>(jobs.size()));
    if (!session->delivery->start(std::move(jobs), w.options.check))
        return showError(w.window, "检测未能启动");
    w.checking = std::move(session);
    w.checkProgress.setVisible(w.addressList.isVisible());
}

void stopCheck(WindowParts& w) {
    w.checking.reset();
}

void removeDeadChannels(WindowParts& w) {
    if (w.rows->removeRowsMarked(kMarkDead) > 0) saveList(w);
}

}  // namespace mivuno::app
