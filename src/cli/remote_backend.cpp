/*
 * Turns calls from the remote page into jobs for one worker, and the session's events into the
 * playback state the page reads. Pushes, commands and searches are checked on the caller's thread,
 * queued, and carried out by handle(), which is what creates and drives the session and the
 * discovery run. Events come back through heard(), which changes state_ under lock_ and then tells
 * the subscribers. A generation number ties events to the session they came from, so a replaced or
 * ended session cannot change the state. stop() must end the worker before it touches what the
 * worker owned.
 */
#include "cli/remote_backend.h"

#include "cast/media_offer.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "remote/media_folder.h"
#include "server/media_server.h"
#include "session/device_ports.h"

#include <utility>

namespace mivuno::cli {
namespace {

using remote::Outcome;
using remote::PlaybackState;
using session::PushOutcome;
using session::SessionEvent;

// Pushes waiting at most; a newer push takes the place of one still waiting.
constexpr std::size_t kWaitingJobs = 64;

// Null marks a kind the hub does not push to; devices() leaves such a record out and hubDeviceId()
// gives it an empty id.
const char* kindName(discovery::DeviceKind kind) {
    switch (kind) {
        case discovery::kUpnpRenderer:
            return "upnp";
        case discovery::kFlingReceiver:
            return "fling";
        case discovery::kCastReceiver:
            return "cast";
        default:
            return nullptr;
    }
}

remote::Way wayOf(session::Way way) {
    switch (way) {
        case session::Way::relayed:
            return remote::Way::relay;
        case session::Way::transcoded:
            return remote::Way::transcode;
        case session::Way::direct:
            break;
    }
    return remote::Way::direct;
}

// The state's word (one the page names) for what the device reports; empty for a state it does not name.
const char* transportWord(cast::TransportState state) {
    // Never null, so callers test the first character: an empty word means that the word shown
    // before should stay.
    switch (state) {
        case cast::TransportState::playing:
            return "playing";
        case cast::TransportState::paused:
            return "paused";
        case cast::TransportState::stopped:
        case cast::TransportState::noMedia:
            return "stopped";
        case cast::TransportState::transitioning:
            return "buffering";
        case cast::TransportState::unknown:
            break;
    }
    return "";
}

// The state's word for how a push ended. One taken without evidence shows what the device last said (the
// state's confirmed stays false); a device that reports nothing (a Fling receiver) took it and plays.
const char* outcomeWord(const session::PushReport& report) {
    // For an unconfirmed push the device's last report decides: paused gives "paused", and an
    // unknown state gives "pushing", not "failed", because nothing was refused.
    switch (report.outcome) {
        case PushOutcome::playing:
        case PushOutcome::pushed:
            return "playing";
        case PushOutcome::unconfirmed:
            if (const char* word = transportWord(report.last.state); *word) return word;
            return "pushing";
        case PushOutcome::stopped:
            return "stopped";
        case PushOutcome::refused:
        case PushOutcome::notFetched:
        case PushOutcome::noAnswer:
        case PushOutcome::pushFailed:
        case PushOutcome::offerFailed:
            break;
    }
    return "failed";
}

// -1 stands for a time the device did not report, since 0 is a real position.
std::int64_t millisecondsOr(const std::optional<std::chrono::milliseconds>& time) {
    return time ? time->count() : -1;
}

// next and previous do not get this far from control(), which turns them into channel pushes; here
// they would fall through to play.
session::Command::Kind commandKind(remote::Control::Kind kind) {
    switch (kind) {
        case remote::Control::Kind::pause:
            return session::Command::Kind::pause;
        case remote::Control::Kind::stop:
            return session::Command::Kind::stop;
        case remote::Control::Kind::seek:
            return session::Command::Kind::seek;
        case remote::Control::Kind::volume:
            return session::Command::Kind::volume;
        case remote::Control::Kind::mute:
            return session::Command::Kind::mute;
        case remote::Control::Kind::play:
        case remote::Control::Kind::next:
        case remote::Control::Kind::previous:
            break;
    }
    return session::Command::Kind::play;
}

// The name the page shows: the friendly name, else the address.
std::string deviceName(const discovery::CastDeviceFields& f) {
    std::string name = platform::utf16ToUtf8(discovery::fieldText(f.friendlyName));
    return name.empty() ? std::string(discovery::fieldText(f.hostPort)) : name;
}

}  // namespace

std::string hubDeviceId(const discovery::CastDeviceFields& device) {
    const char* kind = kindName(device.kind);
    if (!kind) return {};
    return std::string(kind) + "://" + std::string(discovery::fieldText(device.hostPort));
}

// The worker is made last, in the body, because its thread calls handle() on this object and needs
// the other members to be ready.
HubBackend::HubBackend(HubOptions options)
    : options_(std::move(options)),
      devices_(std::make_shared<discovery::VectorDeviceList>()),
      offer_(std::make_shared<server::LocalFileOffer>(options_.offer)),
      sinks_(std::make_shared<upnp::SinkStore>()) {
    offer_->listLocalAddresses();
    worker_ = std::make_unique<platform::WorkQueue<Job>>(
        kWaitingJobs, [this](Job& job, const platform::StopToken&) { handle(job); });
}

HubBackend::~HubBackend() {
    stop();
}

void HubBackend::start() {
    // The exchange claims the flag in one step, so of two callers at once only one queues a
    // search. If the queue refuses the job, the flag is given back; otherwise no later call could
    // search again.
    if (options_.discover && !searching_.exchange(true) && !worker_->post(SearchJob{})) searching_ = false;
}

void HubBackend::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopped_) return;
        stopped_ = true;
        ++generation_;  // no event of the session counts from here on
    }
    // The job in hand ends first (a push's start, a search's start), then what it left is ended here.
    worker_->stop();
    // With the worker stopped, no job can use session_ or run_ any more, so they are ended here
    // without a lock. lock_ is already released: heard() takes it on the session's worker, and
    // waiting for that worker while holding it could deadlock.
    if (session_) session_->end();
    session_.reset();
    if (run_) {
        run_->stop();
        run_->stopAndJoin();
        run_.reset();
    }
    offer_->withdraw();
    server::waitForIdle(offer_->mediaServer(), 3000);
    subscribers_.clear();
}

std::vector<remote::DeviceInfo> HubBackend::devices() {
    std::vector<remote::DeviceInfo> out;
    for (const discovery::VectorDeviceList::Entry& entry : devices_->entries()) {
        if (!entry.record) continue;
        const discovery::CastDeviceFields f = entry.record->snapshot();
        const char* kind = kindName(f.kind);
        // A renderer is listed once its description named its AVTransport: before, nothing can be pushed.
        if (!kind || (f.kind == discovery::kUpnpRenderer && discovery::fieldText(f.controlPath).empty()))
            continue;
        out.push_back({hubDeviceId(f), deviceName(f), kind});
    }
    // A refresh: the page asks for the list again after the last search's window closed.
    start();
    // The list was built before the search was queued, so what that search finds appears in a
    // later call.
    return out;
}

std::vector<remote::ChannelInfo> HubBackend::channels() {
    std::vector<remote::ChannelInfo> out;
    out.reserve(options_.channels.size());
    // Numbers are positions counted from 1, as pushChannel() expects: the first channel is 1 and
    // is read back as channels[0].
    int number = 1;
    for (const addrlist::Channel& c : options_.channels) {
        remote::ChannelInfo info;
        info.number = number++;
        info.name = std::string(c.name());
        info.group = std::string(c.group());
        info.sources = static_cast<int>(c.sources().size());
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<std::string> HubBackend::mediaFiles() {
    if (options_.mediaFolder.empty()) return {};
    return remote::MediaFolder(options_.mediaFolder).list();
}

std::shared_ptr<discovery::CastDevice> HubBackend::recordOf(const std::string& id) {
    // An empty id must be turned away here, because a record of an unsupported kind also has an
    // empty id and would match.
    if (id.empty()) return nullptr;
    for (const discovery::VectorDeviceList::Entry& entry : devices_->entries())
        if (entry.record && hubDeviceId(entry.record->snapshot()) == id) return entry.record;
    return nullptr;
}

Outcome HubBackend::pushChannel(const std::string& device, int number) {
    std::shared_ptr<discovery::CastDevice> record = recordOf(device);
    if (!record) return {false, "no such TV"};
    // The lower bound is tested before the cast, as a negative number would become a huge size.
    // With 3 channels, 0 and 4 are refused; control() relies on this when it steps past either end
    // of the list.
    if (number < 1 || static_cast<std::size_t>(number) > options_.channels.size())
        return {false, "no such channel"};
    const addrlist::Channel& channel = options_.channels[static_cast<std::size_t>(number - 1)];
    const std::vector<addrlist::Source> sources = channel.sources();
    if (sources.empty()) return {false, "the channel has no source"};
    // The first source: the device is told its address alone, the bridge sends its headers.
    const addrlist::Source& first = sources.front();
    const cast::MediaOffer offer = cast::ansiAddressOffer(first.address, channel.name());
    session::AddressSource source{offer.address, offer.title,
                                  platform::ansiToUtf8(addrlist::headerValue(first.headers, "User-Agent")),
                                  platform::ansiToUtf8(addrlist::headerValue(first.headers, "Referer"))};
    PushJob job{record, {}, std::move(source)};
    job.shown.title = platform::ansiToUtf8(channel.name());
    job.shown.channel = number;
    job.shown.source = platform::ansiToUtf8(first.label.empty() ? first.address : first.label);
    // Only a waiting push may be replaced; waiting commands and searches are left alone. Success
    // means that the job was queued, and how the push went is seen later in the state.
    if (!worker_->postReplacing(std::move(job),
                                [](const Job& waiting) { return std::holds_alternative<PushJob>(waiting); }))
        return {false, "the hub is ending"};
    return {true, ""};
}

// Channels go to pushChannel(); a file is queued here in the same way, with its base name as the
// title and no channel number.
Outcome HubBackend::push(const std::string& device, const remote::PushTarget& target) {
    if (target.kind == remote::PushTarget::Kind::channel) return pushChannel(device, target.channel);
    std::shared_ptr<discovery::CastDevice> record = recordOf(device);
    if (!record) return {false, "no such TV"};
    // The remote server has resolved the name to a real path inside the media folder.
    session::FileSource file{platform::utf8ToAnsi(target.file),
                             target.file,
                             {},
                             std::string(discovery::fieldText(record->snapshot().localIp))};
    PushJob job{record, {}, std::move(file)};
    job.shown.title = std::string(platform::pathName(target.file));
    if (!worker_->postReplacing(std::move(job),
                                [](const Job& waiting) { return std::holds_alternative<PushJob>(waiting); }))
        return {false, "the hub is ending"};
    return {true, ""};
}

Outcome HubBackend::control(const std::string& device, const remote::Control& control) {
    int channel = 0;
    {
        // The lock covers only the check and the copy of the channel. state_.device is set when a
        // push starts, so while a push to another TV still waits in the queue, commands for that
        // TV are refused.
        std::lock_guard<std::mutex> hold(lock_);
        if (state_.device.empty() || device != state_.device) return {false, "nothing plays on that TV"};
        channel = state_.channel;
    }
    if (control.kind == remote::Control::Kind::next || control.kind == remote::Control::Kind::previous) {
        if (channel == 0) return {false, "no channel plays"};
        // Steps from the channel shown, without wrapping: from channel 1, previous asks for 0,
        // gets "no such channel", and the current playback goes on.
        return pushChannel(device, channel + (control.kind == remote::Control::Kind::next ? 1 : -1));
    }
    // Position and value are copied whatever the kind is; a pause simply carries values it has no
    // use for.
    session::Command command{commandKind(control.kind)};
    command.position = std::chrono::milliseconds(control.positionMs);
    command.value = control.value;
    if (!worker_->post(CommandJob{command})) return {false, "the hub is ending"};
    return {true, ""};
}

// Returns a copy taken under the lock, so the reader never sees an event half applied.
PlaybackState HubBackend::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

std::uint64_t HubBackend::subscribe(ChangeCallback onChange) {
    return subscribers_.add(std::move(onChange));
}

void HubBackend::unsubscribe(std::uint64_t id) {
    subscribers_.remove(id);
}

// Runs on the hub's worker, one job after another, which is why session_ and run_ need no lock
// here.
void HubBackend::handle(Job& job) {
    if (auto* push = std::get_if<PushJob>(&job)) return startPush(*push);
    if (auto* command = std::get_if<CommandJob>(&job)) {
        // The session takes it once the push's outcome is known, and drops it when it controls no more.
        if (session_) session_->command(command->command);
        return;
    }
    search();
}

void HubBackend::startPush(PushJob& job) {
    // One session at a time: the one before ends (its call in flight stops, what it served with it) first.
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Raised before the old session ends, so that events it sends while ending are dropped and
        // do not show up as the new push's state.
        ++generation_;
    }
    if (session_) session_->end();
    session_.reset();

    const discovery::CastDeviceFields device = job.record->snapshot();
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // stop() may have been called while the old session was ending. Leaving here starts
        // nothing new, and stop() finds session_ empty.
        if (stopped_) return;
        // A number of the new session's own: if the old one ran as 3, the step above made it 4 and
        // this one makes it 5.
        generation = ++generation_;
        // Replaces the whole state, so position, volume, mute and confirmation of the previous
        // playback do not carry over to this device.
        state_ = job.shown;
        state_.device = hubDeviceId(device);
        state_.deviceName = deviceName(device);
        state_.state = "pushing";
    }
    // Told after the lock is released, since a subscriber that calls state() from its callback
    // would otherwise block on lock_.
    subscribers_.tell();

    session::ChoosingPush push =
        session::choosingPush(std::move(job.source), offer_, std::string(discovery::fieldText(device.ip)),
                              media::Choice::automatic);
    push.probe = options_.probe;
    session::PortMaker maker =
        options_.ports ? options_.ports(job.record) : session::devicePortMaker(job.record);
    // The callback holds its generation by value, so it keeps the number of this session after
    // generation_ has moved on.
    session_ = std::make_unique<session::Session>(
        std::move(maker), options_.session,
        [this, generation](const SessionEvent& event) { heard(generation, event); });
    session_->push(session::choosingProcedure(device, std::move(push), sinks_));
}

void HubBackend::search() {
    // The run before stays in run_ after its window closes; it is stopped and joined here before a
    // new one takes its place.
    if (run_) {
        run_->stop();
        run_->stopAndJoin();
        run_.reset();
    }
    discovery::DiscoveryPorts ports;
    ports.devices = devices_;
    // Clearing the flag lets the next start(), such as the one in devices(), queue another search.
    ports.searchEnded = [this] { searching_ = false; };
    run_ = discovery::startDiscovery(ports, options_.discovery);
}

void HubBackend::heard(unsigned generation, const SessionEvent& event) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Compared under the same lock that startPush() and stop() raise the number under, so an
        // event either lands before the change or is dropped.
        if (generation != generation_) return;
        PlaybackState& s = state_;
        switch (event.kind) {
            case SessionEvent::Kind::offered:
                // Changes nothing the page shows, so it returns without telling the subscribers.
                return;
            case SessionEvent::Kind::confirming:
                s.state = "pushing";
                s.way = wayOf(event.report.way);
                break;
            case SessionEvent::Kind::outcome:
                s.state = outcomeWord(event.report);
                s.way = wayOf(event.report.way);
                // Only the confirmation's evidence (a position moving on our address, or our bytes sent).
                s.confirmed = event.report.outcome == PushOutcome::playing;
                break;
            case SessionEvent::Kind::status: {
                const session::DeviceStatus& status = event.status;
                // A poll that ran while a command waited may show the device from before it.
                if (!status.result.ok() || !event.current) return;
                if (const char* word = transportWord(status.state); *word) s.state = word;
                s.positionMs = millisecondsOr(status.position);
                s.durationMs = millisecondsOr(status.duration);
                // A volume or mute the device left out keeps its last known value, while a missing
                // position or duration becomes -1.
                if (status.volume) s.volume = *status.volume;
                if (status.mute) s.muted = *status.mute;
                break;
            }
            case SessionEvent::Kind::command:
                // A failed command leaves the state as it was. After a successful one, volume and
                // mute are taken from the command itself and show without waiting for the next
                // poll.
                if (!event.call.ok()) return;
                if (event.command.kind == session::Command::Kind::volume) s.volume = event.command.value;
                if (event.command.kind == session::Command::Kind::mute) s.muted = event.command.value != 0;
                break;
            case SessionEvent::Kind::unresponsive:
                s.state = "unresponsive";
                break;
            case SessionEvent::Kind::askingToAllow:
                // The television asks its user to allow this device before it fetches anything.
                s.state = "asking";
                break;
        }
    }
    // Reached only by events that were applied; the inner block has released lock_, so callbacks
    // may read the state.
    subscribers_.tell();
}

}  // namespace mivuno::cli
