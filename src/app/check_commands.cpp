// Check and Remove dead: the channel check over the address list, with its verdicts in the list's state
// column, and the removal of the rows found dead. The check's delivery (check/check_delivery.h) carries its
// results in batches to the GUI thread and puts them on the rows they were for, found by row identity, so
// rows put in, removed or edited meanwhile keep their own state. The GUI thread never waits on the check.
#include "app/commands.h"
#include "app/control_table.h"
#include "check/check_delivery.h"
#include "check/check_tally.h"
#include "check/source_rank.h"
#include "ui/gui_thread.h"
#include "ui/message_box.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace mivuno::app {

// The tool tip of a source found alive: its kind, and its quality where that is known ("hls · 1080p · 2.1
// MB/s").
std::string aliveTip(const check::CheckResult& result) {
    const std::string quality = check::qualityText(result);
    return quality.empty() ? check::detailText(result) : check::detailText(result) + " · " + quality;
}

ui::ListViewMark checkMark(const check::CheckResult& result) {
    switch (result.verdict) {
        case check::Verdict::ok:
            return {kMarkOk, ansi("正常"), ansi(aliveTip(result))};
        case check::Verdict::slow:
            return {kMarkSlow, ansi("卡顿"), ansi(aliveTip(result))};
        case check::Verdict::dead:
            break;
        case check::Verdict::skipped:
            return {kMarkSkipped, ansi("跳过"), check::detailText(result)};
    }
    return {kMarkDead, ansi("失效"), check::detailText(result)};
}

// A channel check under way, and whether its end has reached the window. Every source of every row is
// checked; a row is alive once one of its sources is, dead (or skipped) once all have their verdicts.
struct CheckSession {
    explicit CheckSession(check::PlacesByChannel knownDead) : tally(std::move(knownDead)) {}
    // GUI thread only, both of them.
    bool ended = false;
    check::CheckTally tally;  // channels by row identity
    // Last: its end joins the worker whose carry sets the fields above.
    std::optional<check::CheckDelivery> delivery;
};

std::size_t firstLiveSource(const WindowParts& w, ui::RowId row, std::size_t sources) {
    if (!w.checking) return 0;
    const check::PlacesByChannel& dead = w.checking->tally.deadSources();
    const auto found = dead.find(row);
    if (found == dead.end()) return 0;
    for (std::size_t s = 0; s < sources; ++s)
        if (std::find(found->second.begin(), found->second.end(), s) == found->second.end()) return s;
    return 0;  // every source was found dead: the first is tried again
}

bool checkRunning(const WindowParts& w) {
    return w.checking && !w.checking->ended;
}

namespace {

void offerInsecureRecheck(WindowParts& w);

// Starts a run over rows: every source of each, or only those only names for it (a row it does not name is
// left out). dead: what is known dead of the rows beforehand (the sources checked again are taken out of it).
// False when there was nothing to check or the run did not start (the user was told).
bool startCheckRun(WindowParts& w, std::vector<ui::IdentifiedRow> rows, const check::PlacesByChannel* only,
                   check::PlacesByChannel dead) {
    auto session = std::make_shared<CheckSession>(std::move(dead));
    CheckSession* shared = session.get();
    // Each source with its own headers; a row without a source is checked by its empty address.
    for (ui::IdentifiedRow& r : rows) {
        const addrlist::Channel channel = rowChannel(std::move(r.texts));
        std::vector<addrlist::Source> sources = channel.sources();
        if (sources.empty()) sources.emplace_back();
        check::SourcePlaces places;
        if (only) {
            const auto named = only->find(r.id);
            if (named == only->end()) continue;
            places = named->second;
        } else {
            for (std::size_t s = 0; s < sources.size(); ++s) places.push_back(s);
        }
        session->tally.addChannel(r.id, sources, places);
    }
    rows = {};
    std::vector<check::CheckJob> jobs = session->tally.takeJobs();
    if (jobs.empty()) return false;

    // On the delivery's worker: one trip to the GUI thread per batch. At the end, when sources failed only on
    // their certificate, the question comes in a task of its own: the worker does not wait for the user.
    const std::weak_ptr<CheckSession> weak = session;
    WindowParts* parts = &w;
    session->delivery.emplace(
        [shared, weak, parts, view = w.addressList, bar = w.checkProgress](check::CheckBatch& batch) {
            bool certificates = false;
            const bool ran = ui::runTaskOnGuiThread([&] {
                std::vector<std::pair<ui::RowId, ui::ListViewMark>> marks;
                for (const auto& [id, result] : batch.results)
                    if (auto settled = shared->tally.take(id, result))
                        marks.emplace_back(settled->channel, checkMark(settled->shown));
                ui::ListView v = view;
                ui::ProgressBar b = bar;
                v.setMarks(marks);
                b.setValue(batch.progress.done);
                if (batch.finished) {
                    b.setVisible(false);
                    shared->ended = true;
                    certificates = shared->tally.anyUntrusted();
                }
            });
            if (ran && certificates) {
                // The window owns the session: while the session is the window's current one, the window is
                // there.
                ui::postTaskToGuiThread([weak, parts] {
                    const std::shared_ptr<CheckSession> held = weak.lock();
                    if (held && parts->checking == held && !parts->closing->load())
                        offerInsecureRecheck(*parts);
                });
            }
            return ran;
        });

    w.checkProgress.setMaximum(static_cast<int>(jobs.size()));
    w.checkProgress.setValue(0);
    if (!session->delivery->start(std::move(jobs), w.options.check)) {
        showError(w.window, "检测未能启动");
        return false;
    }
    w.checking = std::move(session);
    w.checkProgress.setVisible(w.addressList.isVisible());
    return true;
}

// Asks once per window whether certificates that could not be verified are accepted; when they are, every
// later check accepts them, and the sources of the finished run that failed only on theirs, in rows not
// found alive, are checked again.
void offerInsecureRecheck(WindowParts& w) {
    if (w.certificatesAsked || w.options.check.insecure) return;
    w.certificatesAsked = true;
    const std::shared_ptr<CheckSession> done = w.checking;
    if (!ui::askYesNo(w.window,
                      ansi("有频道的证书无法验证（可能是自签名证书）。是否接受这些证书并重新检查？"),
                      ansi("检测")))
        return;
    w.options.check.insecure = true;
    // A check started while the box was open has the answer already.
    if (w.checking != done || checkRunning(w)) return;
    const check::PlacesByChannel again = done->tally.untrustedOfNotAlive();
    if (again.empty()) return;
    startCheckRun(w, w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max()), &again,
                  done->tally.deadSources());
}

}  // namespace

void toggleCheck(WindowParts& w) {
    // A second press stops the run; its end comes back through the delivery like a run's own end.
    if (checkRunning(w)) return w.checking->delivery->stop();
    std::vector<ui::IdentifiedRow> rows =
        w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max());
    if (rows.empty()) return showError(w.window, "地址列表为空");
    w.addressList.clearMarks();
    startCheckRun(w, std::move(rows), nullptr, {});
}

void stopCheck(WindowParts& w) {
    w.checking.reset();
}

void removeDeadChannels(WindowParts& w) {
    if (w.rows->removeRowsMarked(kMarkDead) > 0) saveList(w);
}

}  // namespace mivuno::app
