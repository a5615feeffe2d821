// The transport strip's binding to the playback session: the session's events, posted to the GUI thread,
// become what the strip shows; the strip's controls become the session's commands. The strip never calls the
// device and never waits for the session's worker.
#include "app/transport_strip.h"

#include "app/control_table.h"
#include "cast/media_time.h"
#include "session/device_ports.h"
#include "ui/gui_thread.h"

#include <algorithm>
#include <limits>

namespace mivuno::app {
namespace {

using cast::CallOutcome;
using cast::TransportState;
using session::PushOutcome;
using session::SessionEvent;

constexpr std::string_view kConfirmingText = "正在确认播放…";
constexpr std::string_view kUnresponsiveText = "设备无响应";
// The television asks its user to allow this device; the session waits for the answer.
constexpr std::string_view kAllowText = "请在电视上允许此设备";

void setStatusText(TransportStrip& strip, std::string_view utf8) {
    std::string text(utf8);
    // The note is of the device's own fetch: the bridge's stream needs none of it.
    if (!strip.note.empty() && strip.way == session::Way::direct)
        text += (text.empty() ? "" : "\n") + strip.note;
    strip.status.setText(ansi(text));
}

// Every control but the status text, which stays readable.
void setControlsEnabled(TransportStrip& strip, bool enabled) {
    for (ui::Control* c : std::initializer_list<ui::Control*>{&strip.playPause, &strip.stop, &strip.seek,
                                                              &strip.progress, &strip.volume, &strip.mute})
        c->setEnabled(enabled);
}

void showPlaying(TransportStrip& strip, bool playing) {
    strip.playPause.setChecked(playing);
    strip.playPause.setText(ansi(playing ? kPauseText : kPlayText));
}

// Whole seconds of a time, within what a slider holds (a duration past about 68 years is cut there).
int sliderSeconds(std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<int>::max()));
}

// "正在播放", with the way the media reaches the device when it goes through this machine.
std::string_view playingText(session::Way way) {
    switch (way) {
        case session::Way::relayed:
            return "正在播放（本机转发）";
        case session::Way::transcoded:
            return "正在播放（本机转码）";
        case session::Way::direct:
            break;
    }
    return "正在播放";
}

std::string_view stateText(TransportState state, session::Way way) {
    switch (state) {
        case TransportState::playing:
            return playingText(way);
        case TransportState::paused:
            return "已暂停";
        case TransportState::stopped:
            return "已停止";
        case TransportState::transitioning:
            return "正在缓冲";
        case TransportState::noMedia:
            return "没有媒体";
        case TransportState::unknown:
            break;
    }
    return {};
}

std::string_view chineseReason(int code) {
    switch (code) {
        case 701:
            return "设备暂时无法执行，可能仍在加载";
        case 704:
            return "设备无法播放这种格式";
        case 714:
            return "设备不支持这种格式";
        case 716:
            return "设备找不到媒体";
        case 718:
            return "设备已不认得这次播放，请重新推送";
        default:
            return {};
    }
}

// The strip lets go of its session: it ends at once and is joined off the GUI thread.
void letGo(TransportStrip& strip) {
    strip.controlling = false;
    ++strip.generation;
    if (!strip.session) return;
    strip.session->requestEnd();
    std::unique_ptr<session::Session> ended = std::move(strip.session);
    // When the queue cannot take it, the join happens here: the call in flight has been told to stop.
    if (!strip.retired.post(std::move(ended))) ended.reset();
}

void disable(TransportStrip& strip) {
    letGo(strip);
    setControlsEnabled(strip, false);
}

void command(TransportStrip& strip, session::Command command) {
    if (strip.session && strip.controlling) strip.session->command(command);
}

std::string outcomeText(const session::PushReport& report) {
    switch (report.outcome) {
        case PushOutcome::playing:
            return std::string(playingText(report.way));
        case PushOutcome::refused:
            if (report.reason == session::RefusalReason::fault)
                return "设备未能播放：" + explainedForUser(report.fault);
            if (report.reason == session::RefusalReason::foreignUri)
                return "设备未能播放：设备没有接受这个地址";
            return "设备未能播放";
        case PushOutcome::notFetched:
            return "设备没有取走文件 " + report.address + "：本机防火墙是否挡住了端口 " +
                   std::to_string(report.offered.port) + "？";
        case PushOutcome::unconfirmed:
            return "未能确认播放";
        case PushOutcome::noAnswer:
            return std::string(kUnresponsiveText);
        default:
            return {};
    }
}

void showOutcome(TransportStrip& strip, const SessionEvent& event) {
    const PushOutcome outcome = event.report.outcome;
    if (outcome == PushOutcome::pushed || outcome == PushOutcome::pushFailed ||
        outcome == PushOutcome::offerFailed || outcome == PushOutcome::stopped) {
        // Nothing to control: a Fling receiver, or a push that did not reach the device's Play.
        disable(strip);
        return;
    }
    strip.way = event.report.way;
    setStatusText(strip, outcomeText(event.report));
    if (!event.controlling) {
        disable(strip);
        return;
    }
    // The device answers: the strip controls it from now on, and the next poll fills in what it shows.
    strip.controlling = true;
    setControlsEnabled(strip, true);
    showPlaying(strip, outcome == PushOutcome::playing);
}

void showCommandResult(TransportStrip& strip, const cast::CallResult& result) {
    if (result.outcome == CallOutcome::refused) setStatusText(strip, "操作失败：" + explainedForUser(result));
    if (result.outcome == CallOutcome::noAnswer) setStatusText(strip, kUnresponsiveText);
}

void showStatus(TransportStrip& strip, const SessionEvent& event) {
    const session::DeviceStatus& status = event.status;
    if (status.result.outcome == CallOutcome::refused) {
        setStatusText(strip, "查询状态失败：" + explainedForUser(status.result));
        return;
    }
    if (!status.result.ok()) return;
    if (event.announce) {
        if (const std::string_view text = stateText(status.state, strip.way); !text.empty())
            setStatusText(strip, text);
    }
    if (!event.current) return;

    showPlaying(strip, status.state == TransportState::playing);
    strip.duration = status.duration;
    const bool seekable = status.duration && status.duration->count() > 0;
    strip.seek.setEnabled(seekable);
    strip.seek.setRange(0, seekable ? sliderSeconds(*status.duration) : 0);
    if (status.position) strip.seek.setValue(sliderSeconds(*status.position));
    // While the user drags, the time shown follows the handle (handleSeekMoved).
    if (!strip.seek.isDragging())
        strip.progress.setText(cast::formatProgress(status.position, status.duration));

    // A device without RenderingControl, or one that faulted on it, leaves them unknown: disabled.
    strip.volume.setEnabled(status.volume.has_value());
    if (status.volume) strip.volume.setValue(*status.volume);
    strip.mute.setEnabled(status.mute.has_value());
    if (status.mute) strip.mute.setChecked(*status.mute);
}

// One event of the session bound to the strip, on the GUI thread.
void show(TransportStrip& strip, const PushHandlers& handlers, const SessionEvent& event) {
    switch (event.kind) {
        case SessionEvent::Kind::offered:
            if (handlers.offered) handlers.offered(event.report);
            break;
        case SessionEvent::Kind::confirming:
            setStatusText(strip, kConfirmingText);
            if (handlers.ended) handlers.ended(event.report, true);
            break;
        case SessionEvent::Kind::askingToAllow:
            setStatusText(strip, kAllowText);
            break;
        case SessionEvent::Kind::outcome: {
            const PushOutcome outcome = event.report.outcome;
            // A push confirmed has told the window already, at its Play.
            const bool confirmed = outcome != PushOutcome::pushed && outcome != PushOutcome::pushFailed &&
                                   outcome != PushOutcome::offerFailed && outcome != PushOutcome::stopped;
            showOutcome(strip, event);
            if (!confirmed && handlers.ended) handlers.ended(event.report, outcome == PushOutcome::pushed);
            if (outcome == PushOutcome::notFetched && handlers.notFetched) handlers.notFetched(event.report);
            break;
        }
        case SessionEvent::Kind::status:
            showStatus(strip, event);
            break;
        case SessionEvent::Kind::command:
            showCommandResult(strip, event.call);
            break;
        case SessionEvent::Kind::unresponsive:
            setStatusText(strip, kUnresponsiveText);
            disable(strip);
            break;
    }
}

}  // namespace

std::string explainedForUser(const cast::CallResult& result) {
    if (result.outcome != CallOutcome::refused) return result.text;
    const std::string_view reason = chineseReason(result.code);
    return reason.empty() ? result.text : result.text + "（" + std::string(reason) + "）";
}

void makeTransportStrip(const std::shared_ptr<TransportStrip>& strip, const ui::Window& window,
                        const ui::WindowFonts& fonts) {
    for (const StripControlRow& row : kStripTable) {
        const std::string text = ansi(row.text);
        ui::Control made;
        switch (row.type) {
            case StripControlType::toggleButton:
                made = ui::addToggleButton(window, row.id, text, row.where);
                break;
            case StripControlType::button:
                made = ui::addButton(window, row.id, text, row.where);
                break;
            case StripControlType::slider:
                made = ui::addSlider(window, row.id, row.where, 0,
                                     row.id == ids::volumeSlider ? kVolumeSliderMax : 0);
                break;
            case StripControlType::staticText:
                made = ui::addStaticText(window, row.id, text, row.where);
                break;
        }
        made.setFont(fonts.small);
    }
    TransportStrip& s = *strip;
    s.playPause = window.find<ui::ToggleButton>(ids::playPauseButton);
    s.stop = window.find<ui::Button>(ids::stopButton);
    s.seek = window.find<ui::Slider>(ids::seekSlider);
    s.progress = window.find<ui::StaticText>(ids::progressText);
    s.volume = window.find<ui::Slider>(ids::volumeSlider);
    s.mute = window.find<ui::ToggleButton>(ids::muteButton);
    s.status = window.find<ui::StaticText>(ids::playbackStatusText);
    setControlsEnabled(s, false);

    // The handlers hold the strip weakly: a control's notice after the window's end does nothing.
    const std::weak_ptr<TransportStrip> weak = strip;
    auto on = [weak](auto handler) {
        return [weak, handler](auto... value) {
            if (auto held = weak.lock()) handler(*held, value...);
        };
    };
    s.playPause.onToggled(on([](TransportStrip& t, bool play) { handlePlayPause(t, play); }));
    s.stop.onClicked(on([](TransportStrip& t) { handleStop(t); }));
    s.seek.onMoved(on([](TransportStrip& t, int seconds) { handleSeekMoved(t, seconds); }));
    s.seek.onChosen(on([](TransportStrip& t, int seconds) { handleSeekChosen(t, seconds); }));
    s.volume.onChosen(on([](TransportStrip& t, int volume) { handleVolumeChosen(t, volume); }));
    s.mute.onToggled(on([](TransportStrip& t, bool mute) { handleMute(t, mute); }));
}

void startPush(const std::shared_ptr<TransportStrip>& strip, std::shared_ptr<discovery::CastDevice> record,
               const DevicePortMaker& makePort, session::PushProcedure procedure, PushHandlers handlers,
               std::string note) {
    TransportStrip& s = *strip;
    disable(s);
    s.note = std::move(note);
    s.way = session::Way::direct;
    setStatusText(s, "");
    session::SessionOptions options;
    options.confirm.limit = s.options.confirmLimit;
    options.confirm.fetchLimit = s.options.fetchLimit;
    options.pollInterval = s.options.pollInterval;
    options.missedAnswersLimit = s.options.missedAnswersLimit;
    const unsigned generation = s.generation;
    const std::weak_ptr<TransportStrip> weak = strip;
    auto shared = std::make_shared<PushHandlers>(std::move(handlers));
    // The session's events reach the strip while it is still bound to this session.
    session::SessionView view = [weak, generation, shared](const SessionEvent& event) {
        ui::postTaskToGuiThread([weak, generation, shared, event] {
            const std::shared_ptr<TransportStrip> held = weak.lock();
            if (held && held->generation == generation) show(*held, *shared, event);
        });
    };
    session::PortMaker maker = [record, makePort](platform::StopSignal* stop) {
        return makePort ? makePort(record, stop) : session::makeDevicePort(record, stop);
    };
    s.session = std::make_unique<session::Session>(std::move(maker), options, std::move(view));
    s.session->push(std::move(procedure));
}

void endPlaybackControl(TransportStrip& strip) {
    strip.controlling = false;
    ++strip.generation;
    if (strip.session) strip.session->end();
    strip.session.reset();
    strip.retired.stop();
}

void handlePlayPause(TransportStrip& strip, bool play) {
    if (!strip.controlling) return;
    // The button says at once what a press will do next; the poll after the command shows what the device
    // does.
    showPlaying(strip, play);
    command(strip, {play ? session::Command::Kind::play : session::Command::Kind::pause});
}

void handleStop(TransportStrip& strip) {
    command(strip, {session::Command::Kind::stop});
}

void handleSeekMoved(TransportStrip& strip, int seconds) {
    if (!strip.controlling) return;
    strip.progress.setText(cast::formatProgress(std::chrono::seconds(seconds), strip.duration));
}

void handleSeekChosen(TransportStrip& strip, int seconds) {
    command(strip, {session::Command::Kind::seek, std::chrono::seconds(std::max(0, seconds))});
}

void handleVolumeChosen(TransportStrip& strip, int volume) {
    command(strip, {session::Command::Kind::volume, {}, std::clamp(volume, 0, kVolumeSliderMax)});
}

void handleMute(TransportStrip& strip, bool mute) {
    command(strip, {session::Command::Kind::mute, {}, mute ? 1 : 0});
}

}  // namespace mivuno::app
