#include "session/session.h"

#include "cast/device_habits.h"
#include "cast/media_offer.h"

#include <algorithm>

namespace mivuno::session {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kQueueLimit = 8;

// Leaves served and sincePlay unset: pushAndConfirm fills them after the poll returns, so both
// describe the moment it ended.
PlayPoll pollForConfirmation(DevicePort& port) {
    const DeviceStatus status = port.poll(false);
    PlayPoll poll;
    poll.result = status.result;
    poll.state = status.state;
    poll.position = status.position;
    poll.duration = status.duration;
    poll.uri = status.uri;
    return poll;
}

PushOutcome outcomeOf(PlayVerdict verdict) {
    switch (verdict) {
        case PlayVerdict::playing:
            return PushOutcome::playing;
        case PlayVerdict::refused:
            return PushOutcome::refused;
        case PlayVerdict::notFetched:
            return PushOutcome::notFetched;
        case PlayVerdict::unconfirmed:
            return PushOutcome::unconfirmed;
        case PlayVerdict::noAnswer:
            return PushOutcome::noAnswer;
        // pushAndConfirm leaves its loop only on another verdict, so this case just completes the
        // switch.
        case PlayVerdict::keepPolling:
            break;
    }
    return PushOutcome::stopped;
}

SessionEvent eventOf(SessionEvent::Kind kind, const PushReport* report = nullptr) {
    SessionEvent event;
    event.kind = kind;
    if (report) event.report = *report;
    return event;
}

// Only the latest seek or volume matters, so a waiting one can be dropped. Play, pause, stop and
// mute all stay queued, and a seek never displaces a volume.
bool replaces(const Command& waiting, const Command& newer) {
    return waiting.kind == newer.kind &&
           (newer.kind == Command::Kind::seek || newer.kind == Command::Kind::volume);
}

}  // namespace

bool StopWait::waitFor(milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    // The wait is negative when a poll outlasted the interval: with 500 ms between starts and a
    // 700 ms poll it is -200, raised to zero so the next poll starts at once. The predicate
    // absorbs spurious wakeups.
    changed_.wait_for(hold, std::max(wait, milliseconds::zero()), [this] { return stopped_; });
    return !stopped_;
}

void StopWait::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so a waiter cannot check the flag, miss the notification and sleep
        // on. Nothing clears it: later waits return false immediately.
        stopped_ = true;
    }
    changed_.notify_all();
}

bool StopWait::stopped() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stopped_;
}

PushReport pushAndConfirm(DevicePort& port, const PushRequest& request, const SessionOptions& options,
                          StopWait& wait, const SessionView& view,
                          const std::function<server::ServedCount(const std::string& deviceIp)>& sent) {
    PushReport report;
    cast::MediaOffer media;
    const LocalFile* local = std::get_if<LocalFile>(&request.media);
    if (local) {
        report.offered = local->offer->offer(
            server::OfferedDevice{local->deviceIp, local->localIp, local->webReceiver}, local->ansiPath,
            local->nativePath, local->subtitlePath, [&wait] { return wait.stopped(); });
        if (report.offered.status != server::OfferStatus::offered) {
            report.outcome = report.offered.status == server::OfferStatus::stopped ? PushOutcome::stopped
                                                                                   : PushOutcome::offerFailed;
            return report;
        }
        if (view) view(eventOf(SessionEvent::Kind::offered, &report));
        media = cast::localFileMediaOffer(report.offered, local->title);
        media.emptyMetadata = local->emptyMetadata;
    } else if (const auto* stream = std::get_if<ServedStream>(&request.media)) {
        media = stream->media;
    } else {
        media = std::get<cast::MediaOffer>(request.media);
    }
    report.address = media.address;
    report.served = local != nullptr || std::holds_alternative<ServedStream>(request.media);
    if (wait.stopped()) return report;

    // A stream we serve counts what is sent from this push on (the bridge's bytes are not reset by an offer).
    const ServedStream* stream = std::get_if<ServedStream>(&request.media);
    const auto streamSent = [&] {
        return sent ? sent(stream->deviceIp)
                    : server::servedTo(stream->offer->mediaServer(), stream->deviceIp);
    };
    const server::ServedCount before = stream ? streamSent() : server::ServedCount{};
    report.push = port.push(media);
    Clock::time_point playAccepted = Clock::now();
    if (!report.push.result.ok()) {
        report.outcome = wait.stopped() ? PushOutcome::stopped : PushOutcome::pushFailed;
        return report;
    }
    if (!request.confirm || !port.abilities().polls) {
        report.outcome = PushOutcome::pushed;
        return report;
    }
    if (view) view(eventOf(SessionEvent::Kind::confirming, &report));

    // What the server sends the device counts from the offer of this file, which comes right before the push.
    const bool served = local != nullptr || stream != nullptr;
    const auto servedCount = [&]() -> server::ServedCount {
        if (stream) {
            server::ServedCount now = streamSent();
            now.bytes = now.bytes >= before.bytes ? now.bytes - before.bytes : now.bytes;
            now.fileSize = -1;  // a stream has no size: the evidence is kServedEvidence bytes
            return now;
        }
        if (!served) return {};
        return sent ? sent(local->deviceIp) : server::servedTo(local->offer->mediaServer(), local->deviceIp);
    };
    PlayConfirmation confirmation(media.address, served, options.confirm);
    Clock::time_point next = Clock::now();
    PlayVerdict verdict = PlayVerdict::keepPolling;
    bool asking = false;                                             // the device asks its user to allow us
    cast::TransportState lastState = cast::TransportState::unknown;  // the last answered poll's
    while (verdict == PlayVerdict::keepPolling) {
        if (!wait.waitFor(std::chrono::duration_cast<milliseconds>(next - Clock::now()))) return report;
        next = Clock::now() + options.confirmInterval;
        PlayPoll poll = pollForConfirmation(port);
        if (wait.stopped()) return report;
        if (served) poll.served = servedCount();
        poll.sincePlay = std::chrono::duration_cast<milliseconds>(Clock::now() - playAccepted);
        verdict = confirmation.feed(poll);
        report.last = poll;
        report.elapsed = poll.sincePlay;
        if (!poll.result.ok()) continue;
        if (poll.state == cast::TransportState::playing || confirmation.anyServed()) report.fetched = true;
        if (poll.state == cast::TransportState::stopped && !report.firstStopped)
            report.firstStopped = poll.sincePlay;
        if (verdict != PlayVerdict::keepPolling) break;
        if (asking && cast::answeredAllow(lastState, poll.state)) {
            // The user answered on the television: Play once more, and the evidence is looked for anew from
            // that Play.
            asking = false;
            report.allowed = true;
            const cast::CallResult play = port.play();
            if (wait.stopped()) return report;
            if (play.outcome == cast::CallOutcome::refused) {
                report.outcome = PushOutcome::refused;
                report.reason = RefusalReason::fault;
                report.fault = play;
                return report;
            }
            playAccepted = Clock::now();
            confirmation = PlayConfirmation(media.address, served, options.confirm);
            report.firstStopped.reset();
            lastState = cast::TransportState::unknown;
            next = playAccepted;
            continue;
        }
        if (!asking && !report.allowed && cast::asksToAllow(poll.state, poll.sincePlay, report.fetched)) {
            asking = true;
            confirmation.waitUntil(poll.sincePlay + cast::kAllowWait);
            if (view) view(eventOf(SessionEvent::Kind::askingToAllow, &report));
        }
        lastState = poll.state;
    }
    report.outcome = outcomeOf(verdict);
    report.reason = confirmation.reason();
    report.fault = confirmation.fault();
    return report;
}

Session::Session(PortMaker makePort, SessionOptions options, SessionView view)
    : options_(options), view_(std::move(view)), port_(makePort(&stop_)) {
    // Created last in the constructor, because the handlers can run on the worker as soon as it
    // exists and they use port_ and the other members.
    queue_ = std::make_unique<platform::WorkQueue<Item>>(
        kQueueLimit, [this](Item& item, const platform::StopToken&) { handle(item); },
        [this](const platform::StopToken&) { idle(); }, options_.pollInterval);
}

Session::~Session() {
    end();
}

PushProcedure plainPush(PushRequest request) {
    return [request = std::move(request)](DevicePort& port, const SessionOptions& options, StopWait& wait,
                                          const SessionView& view, SourceSeek*&) {
        return pushAndConfirm(port, request, options, wait, view);
    };
}

void Session::push(PushProcedure procedure) {
    if (pushed_.exchange(true)) return;
    queue_->post(PushItem{std::move(procedure)});
}

bool Session::attach() {
    if (!port_ || !port_->abilities().polls || pushed_.exchange(true)) return false;
    controlling_.store(true);
    return true;
}

void Session::command(Command command) {
    if (!controlling_.load()) return;
    // Counted before posting, so a poll in flight cannot finish unaware of a command that is
    // already waiting.
    ++commandsPosted_;
    queue_->postReplacing(Item{command}, [&command](const Item& waiting) {
        const Command* c = std::get_if<Command>(&waiting);
        return c && replaces(*c, command);
    });
}

void Session::end() {
    // Signals first, then joins: otherwise the join would have to sit through the confirmation
    // wait or the device call in progress.
    requestEnd();
    queue_->stop();
}

void Session::requestEnd() {
    ended_.store(true);
    controlling_.store(false);
    // Stopped before the signal is raised: when a push fails because of that signal,
    // pushAndConfirm already finds wait.stopped() true and reports stopped, not pushFailed.
    wait_.stop();
    stop_.request();
}

void Session::tell(const SessionEvent& event) {
    if (!ended_.load() && view_) view_(event);
}

void Session::handle(Item& item) {
    if (ended_.load()) return;
    if (auto* push = std::get_if<PushItem>(&item)) return handlePush(*push);
    handleCommand(std::get<Command>(item));
}

void Session::handlePush(PushItem& item) {
    if (!port_) {
        PushReport none;
        none.outcome = PushOutcome::pushFailed;
        none.push.result = {cast::CallOutcome::failed, 0, "nothing can be pushed to this kind of device"};
        tell(eventOf(SessionEvent::Kind::outcome, &none));
        return;
    }
    const SessionView view = [this](const SessionEvent& e) { tell(e); };
    procedure_ = std::move(item.procedure);
    PushReport report = procedure_(*port_, options_, wait_, view, sourceSeek_);
    if (report.outcome == PushOutcome::stopped) return;
    const bool controls =
        port_->abilities().polls &&
        (report.outcome == PushOutcome::playing || report.outcome == PushOutcome::refused ||
         report.outcome == PushOutcome::notFetched || report.outcome == PushOutcome::unconfirmed ||
         report.outcome == PushOutcome::pushed);
    controlling_.store(controls);
    SessionEvent event = eventOf(SessionEvent::Kind::outcome, &report);
    event.controlling = controls;
    tell(event);
    if (controls && options_.follows) pollAndShow(true);
}

void Session::handleCommand(const Command& command) {
    if (!controlling_.load()) return;
    SessionEvent event = eventOf(SessionEvent::Kind::command);
    cast::CallResult result;
    switch (command.kind) {
        case Command::Kind::play:
            result = port_->play();
            break;
        case Command::Kind::pause:
            result = port_->pause();
            break;
        case Command::Kind::stop:
            result = port_->stop();
            break;
        case Command::Kind::seek:
            result = seek(command.position);
            break;
        case Command::Kind::volume:
            result = port_->setVolume(std::clamp(command.value, 0, 100));
            break;
        case Command::Kind::mute:
            result = port_->setMute(command.value != 0);
            break;
        case Command::Kind::status:
            event.status = port_->poll(true);
            result = event.status.result;
            break;
        case Command::Kind::readVolume: {
            const VolumeRead read = port_->volume();
            result = read.result;
            if (result.ok()) event.status.volume = read.volume;
            break;
        }
    }
    if (ended_.load()) return;
    event.command = command;
    event.call = result;
    tell(event);
    missed_ = result.outcome == cast::CallOutcome::noAnswer ? missed_ + 1 : 0;
    if (missed_ >= options_.missedAnswersLimit) {
        controlling_.store(false);
        tell(eventOf(SessionEvent::Kind::unresponsive));
        return;
    }
    // The command's effect shows without waiting a whole period.
    if (options_.follows) pollAndShow(false);
}

cast::CallResult Session::seek(milliseconds position) {
    if (!sourceSeek_) return port_->seek(position);
    if (!sourceSeek_->seekSource(position))
        return {cast::CallOutcome::failed, 0, "the stream could not be restarted at that time"};
    seekTarget_ = position;
    seekBaseline_.reset();
    seekPlayed_ = milliseconds(0);
    return cast::CallResult::done();
}

// The device plays the stream from the seek's target on: the position shown is the source's. The device's
// first position after the seek is its baseline, whether it counts on from before the seek, from zero or
// from the target; one that starts counting anew later keeps what was shown so far.
void Session::showSourcePosition(DeviceStatus& status) {
    if (!seekTarget_ || !status.position) return;
    const milliseconds device = *status.position;
    // Seek to 60000: a first poll at 5000 sets the baseline to 5000 and shows 60000; 7000 shows
    // 62000. If the device then restarts at 500, the baseline becomes 500 - 2000 = -1500, so 62000
    // still shows and 1500 gives 63000.
    if (!seekBaseline_ || device < *seekBaseline_) seekBaseline_ = device - seekPlayed_;
    seekPlayed_ = device - *seekBaseline_;
    status.position = *seekTarget_ + seekPlayed_;
}

void Session::idle() {
    if (options_.follows && controlling_.load() && !ended_.load()) pollAndShow(false);
}

void Session::pollAndShow(bool afterOutcome) {
    const unsigned postedBefore = commandsPosted_.load();
    DeviceStatus status = port_->poll(true);
    if (ended_.load()) return;
    showSourcePosition(status);
    // A command queued while the poll ran may change what it read: the poll after that command shows it.
    const bool current = commandsPosted_.load() == postedBefore;
    bool announce = false;
    if (status.result.ok()) {
        announce = !afterOutcome && ((polledState_ && *polledState_ != status.state) || missed_ > 0);
        polledState_ = status.state;
    }
    SessionEvent event = eventOf(SessionEvent::Kind::status);
    event.status = status;
    event.current = current;
    event.announce = announce;
    tell(event);
    missed_ = status.result.outcome == cast::CallOutcome::noAnswer ? missed_ + 1 : 0;
    if (missed_ >= options_.missedAnswersLimit) {
        controlling_.store(false);
        tell(eventOf(SessionEvent::Kind::unresponsive));
    }
}

}  // namespace mivuno::session
