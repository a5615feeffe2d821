// Check and Remove dead: the channel check over the address list, with its verdicts in the list's state
// column, and the removal of the rows found dead. The check's delivery (check/check_delivery.h) carries its
// results in batches to the GUI thread and puts them on the rows they were for, found by row identity, so
// rows put in, removed or edited meanwhile keep their own state. The GUI thread never waits on the check.
#include "app/commands.h"
#include "app/control_table.h"
#include "check/check_delivery.h"
#include "ui/gui_thread.h"
#include "ui/message_box.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace mivuno::app {

ui::ListViewMark checkMark(const check::CheckResult& result) {
    switch (result.verdict) {
        case check::Verdict::ok:
            return {kMarkOk, ansi("正常"), check::detailText(result)};
        case check::Verdict::dead:
            break;
        case check::Verdict::skipped:
            return {kMarkSkipped, ansi("跳过"), check::detailText(result)};
    }
    return {kMarkDead, ansi("失效"), check::detailText(result)};
}

// Sources of rows, by their place in the row's channel.
using SourcesByRow = std::unordered_map<ui::RowId, std::vector<std::size_t>>;

// A channel check under way, and whether its end has reached the window. Every source of every row is
// checked; a row is alive once one of its sources is, dead (or skipped) once all have their verdicts.
struct CheckSession {
    struct RowTally {
        ui::RowId row = 0;
        std::size_t waiting = 0;  // sources without a verdict
        bool marked = false;
        bool alive = false;                                           // one of its sources was found alive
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
    std::optional<check::CheckDelivery> delivery;

    // Takes one verdict; the row's mark when it is settled by it.
    std::optional<std::pair<ui::RowId, ui::ListViewMark>> take(std::uint64_t job,
                                                               const check::CheckResult& r) {
        if (job >= sources.size()) return std::nullopt;
        const SourceOf at = sources[job];
        RowTally& t = tallies[at.tally];
        if (t.waiting > 0) --t.waiting;
        if (r.verdict == check::Verdict::dead) {
            deadSources[t.row].push_back(at.source);
            if (r.untrustedCertificate) certificateSources[t.row].push_back(at.source);
            if (!t.firstDead) t.firstDead = std::make_unique<check::CheckResult>(r);
        }
        if (r.verdict == check::Verdict::skipped && !t.firstSkipped)
            t.firstSkipped = std::make_unique<check::CheckResult>(r);
        if (t.marked) return std::nullopt;
        if (r.verdict == check::Verdict::ok) {
            t.alive = true;
            t.marked = true;
            return std::pair{t.row, checkMark(r)};
        }
        if (t.waiting > 0) return std::nullopt;
        t.marked = true;
        return std::pair{t.row, checkMark(t.firstDead ? *t.firstDead : t.firstSkipped ? *t.firstSkipped : r)};
    }
    // The sources of each row the check found dead, by their place in the row's channel, and those of them
    // that failed only on their TLS certificate.
    SourcesByRow deadSources, certificateSources;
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

namespace {

void offerInsecureRecheck(WindowParts& w);

// Starts a run over rows: every source of each, or only those only names for it (a row it does not name is
// left out). dead: what is known dead of the rows beforehand (the sources checked again are taken out of it).
// False when there was nothing to check or the run did not start (the user was told).
bool startCheckRun(WindowParts& w, std::vector<ui::IdentifiedRow> rows, const SourcesByRow* only,
                   SourcesByRow dead) {
    auto session = std::make_shared<CheckSession>();
    CheckSession* shared = session.get();
    std::vector<check::CheckJob> jobs;
    jobs.reserve(rows.size());
    // Each source with its own headers; a row without a source is checked by its empty address.
    for (ui::IdentifiedRow& r : rows) {
        const addrlist::Channel channel = rowChannel(std::move(r.texts));
        std::vector<addrlist::Source> sources = channel.sources();
        if (sources.empty()) sources.emplace_back();
        std::vector<std::size_t> picked;
        if (only) {
            const auto named = only->find(r.id);
            if (named == only->end()) continue;
            for (std::size_t s : named->second)
                if (s < sources.size()) picked.push_back(s);
        } else {
            for (std::size_t s = 0; s < sources.size(); ++s) picked.push_back(s);
        }
        if (picked.empty()) continue;
        if (auto known = dead.find(r.id); known != dead.end()) {
            std::erase_if(known->second, [&](std::size_t s) {
                return std::find(picked.begin(), picked.end(), s) != picked.end();
            });
        }
        session->tallies.push_back({r.id, picked.size(), false, false, nullptr, nullptr});
        for (std::size_t s : picked) {
            check::SourceToCheck what{std::move(sources[s].address), {}};
            for (const addrlist::Header& h : sources[s].headers) what.headers.push_back({h.name, h.value});
            jobs.emplace_back(session->sources.size(), std::move(what));
            session->sources.push_back({session->tallies.size() - 1, s});
        }
    }
    rows = {};
    if (jobs.empty()) return false;
    session->deadSources = std::move(dead);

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
                    if (auto mark = shared->take(id, result)) marks.push_back(std::move(*mark));
                ui::ListView v = view;
                ui::ProgressBar b = bar;
                v.setMarks(marks);
                b.setValue(batch.progress.done);
                if (batch.finished) {
                    b.setVisible(false);
                    shared->ended = true;
                    certificates = !shared->certificateSources.empty();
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
    SourcesByRow again = done->certificateSources;
    for (const CheckSession::RowTally& t : done->tallies)
        if (t.alive) again.erase(t.row);
    if (again.empty()) return;
    startCheckRun(w, w.addressList.readIdentifiedRows(0, std::numeric_limits<int>::max()), &again,
                  done->deadSources);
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
