// Check and Remove dead: the channel check over the address list, with its verdicts in the list's state
// column, and the removal of the rows found dead. The check's delivery (session/check_delivery.h) carries its
// results in batches to the GUI thread and puts them on the rows they were for, found by row identity, so
// rows put in, removed or edited meanwhile keep their own state. The GUI thread never waits on the check.
#include "app/commands.h"
#include "app/control_table.h"
#include "session/check_delivery.h"
#include "ui/gui_thread.h"

#include <limits>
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

// A channel check under way, and whether its end has reached the window.
struct CheckSession {
    bool ended = false;  // GUI thread only
    // Last: its end joins the worker whose carry sets the flag above.
    std::optional<session::CheckDelivery> delivery;
};

bool checkRunning(const WindowParts& w) {
    return w.checking && !w.checking->ended;
}

void toggleCheck(WindowParts& w) {
    // A second press stops the run; its end comes back through the delivery like a run's own end.
    if (checkRunning(w)) return w.checking->delivery->stop();
    std::vector<ui::IdentifiedRow> rows =
        w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max());
    if (rows.empty()) return showError(w.window, "地址列表为空");
    std::vector<check::CheckJob> jobs;
    jobs.reserve(rows.size());
    // A row is checked by its channel's first source, with that source's headers.
    for (ui::IdentifiedRow& r : rows) {
        const addrlist::Channel channel = rowChannel(std::move(r.texts));
        check::SourceToCheck what{std::string(channel.firstAddress()), {}};
        if (channel.sourceCount() > 0)
            for (const addrlist::Header& h : channel.sources().front().headers)
                what.headers.push_back({h.name, h.value});
        jobs.emplace_back(r.id, std::move(what));
    }
    rows = {};

    auto session = std::make_unique<CheckSession>();
    CheckSession* shared = session.get();
    // On the delivery's worker: one trip to the GUI thread per batch.
    session->delivery.emplace(
        [shared, view = w.addressList, bar = w.checkProgress](session::CheckBatch& batch) {
            std::vector<std::pair<ui::RowId, ui::ListViewMark>> marks;
            marks.reserve(batch.results.size());
            for (const auto& [id, result] : batch.results) marks.push_back({id, checkMark(result)});
            return ui::runTaskOnGuiThread([&] {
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
