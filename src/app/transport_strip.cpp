// The transport strip's handlers, its worker and what it shows. The worker is the only caller of the
// playback port; the GUI thread only queues commands and shows results, so a device that takes its time or
// never answers holds the worker alone.
#include "app/transport_strip.h"

#include "app/control_table.h"
#include "cast/media_time.h"
#include "platform/thread.h"
#include "ui/gui_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

namespace mivuno::app {

struct StripCommand {
    enum class Kind { play, pause, stop, seek, volume, mute } kind;
    int value = 0;  // seek: seconds; volume: 0..100; mute: 0 or 1
};

// One device's playback under the strip's control: the port, the commands the user queued and the end. The
// GUI thread queues and ends; the worker takes. A session that has ended, or that the strip no longer holds,
// shows nothing.
class StripSession {
  public:
    // Commands queued and not yet taken are limited to this many; a further one is dropped (a user clicking
    // faster than a slow device answers). A seek or a volume replaces the one still waiting.
    static constexpr std::size_t kQueueLimit = 8;

    StripSession(std::shared_ptr<PlaybackPort> port, std::weak_ptr<TransportStrip> strip,
                 StripOptions options)
        : port_(std::move(port)), strip_(std::move(strip)), options_(std::move(options)) {}

    void queue(StripCommand command) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (ended_) return;
            const bool replaces =
                command.kind == StripCommand::Kind::seek || command.kind == StripCommand::Kind::volume;
            auto same = std::find_if(queue_.begin(), queue_.end(),
                                     [&](const StripCommand& c) { return c.kind == command.kind; });
            if (replaces && same != queue_.end()) {
                *same = command;
            } else if (queue_.size() < kQueueLimit) {
                queue_.push_back(command);
            } else {
                return;
            }
            ++queued_;
        }
        wake_.notify_all();
    }

    void end() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
            queue_.clear();
        }
        wake_.notify_all();
    }

    // The worker's whole run: the push's confirmation, then polls and commands until the session ends or
    // the device stops answering.
    void run() {
        const PushOutcome outcome = port_->confirmPush();
        if (!show([outcome](TransportStrip& strip) { showOutcome(strip, outcome); })) return;
        if (outcome == PushOutcome::noAnswer) return;
        int missed = 0;
        // The state the last answered poll read. The status text follows the state once it changes after the
        // push's outcome was shown, or after a call without an answer; the first poll only notes it.
        std::optional<TransportState> polledState;
        bool pollNow = true;  // the first poll right after the confirmation
        for (;;) {
            std::optional<StripCommand> command;
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (!pollNow)
                    wake_.wait_for(hold, options_.pollInterval, [&] { return ended_ || !queue_.empty(); });
                if (ended_) return;
                if (!queue_.empty()) {
                    command = queue_.front();
                    queue_.pop_front();
                }
            }
            CallResult result;
            if (command) {
                result = perform(*command);
                if (!show([result](TransportStrip& strip) { showCommandResult(strip, result); })) return;
                pollNow = true;  // show the command's effect without waiting a whole interval
            } else {
                const unsigned queuedBefore = queuedCount();
                const PlaybackStatus status = port_->poll();
                result = status.result;
                // A command queued while the poll ran may change what it read: leave the controls to the
                // poll that follows that command.
                const bool current = queuedCount() == queuedBefore;
                bool announce = false;
                if (result.answer == Answer::answered) {
                    announce = (polledState && *polledState != status.state) || missed > 0;
                    polledState = status.state;
                }
                if (!show([&status, current, announce](TransportStrip& strip) {
                        showStatus(strip, status, current, announce);
                    }))
                    return;
                pollNow = false;
            }
            missed = result.answer == Answer::noAnswer ? missed + 1 : 0;
            if (missed >= options_.missedAnswersLimit) {
                show([](TransportStrip& strip) { showUnresponsive(strip); });
                return;
            }
        }
    }

  private:
    unsigned queuedCount() {
        std::lock_guard<std::mutex> hold(lock_);
        return queued_;
    }

    CallResult perform(const StripCommand& command) {
        switch (command.kind) {
            case StripCommand::Kind::play:
                return port_->play();
            case StripCommand::Kind::pause:
                return port_->pause();
            case StripCommand::Kind::stop:
                return port_->stop();
            case StripCommand::Kind::seek:
                return port_->seek(std::chrono::seconds(command.value));
            case StripCommand::Kind::volume:
                return port_->setVolume(command.value);
            case StripCommand::Kind::mute:
                return port_->setMute(command.value != 0);
        }
        return {};
    }

    // Runs change on the GUI thread while the strip still holds this session; false when it no longer does
    // (the worker then ends).
    bool show(const std::function<void(TransportStrip&)>& change) {
        const std::optional<bool> shown = ui::runOnGuiThread([&]() -> bool {
            const std::shared_ptr<TransportStrip> strip = strip_.lock();
            if (!strip || strip->session.get() != this) return false;
            change(*strip);
            return true;
        });
        return shown.value_or(false);
    }

    static void showOutcome(TransportStrip& strip, PushOutcome outcome);
    static void showCommandResult(TransportStrip& strip, const CallResult& result);
    static void showStatus(TransportStrip& strip, const PlaybackStatus& status, bool current, bool announce);
    static void showUnresponsive(TransportStrip& strip);

    const std::shared_ptr<PlaybackPort> port_;
    const std::weak_ptr<TransportStrip> strip_;
    const StripOptions options_;
    std::mutex lock_;  // guards queue_, queued_ and ended_
    std::condition_variable wake_;
    std::deque<StripCommand> queue_;
    unsigned queued_ = 0;  // commands queued so far (wraps harmlessly: only compared for change)
    bool ended_ = false;
};

namespace {

constexpr std::string_view kConfirmingText = "正在确认播放…";
constexpr std::string_view kUnresponsiveText = "设备无响应";

void setStatusText(TransportStrip& strip, std::string_view utf8) {
    std::string text(utf8);
    if (!strip.note.empty()) text += (text.empty() ? "" : "\n") + strip.note;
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

std::string_view stateText(TransportState state) {
    switch (state) {
        case TransportState::playing:
            return "正在播放";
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

void disable(TransportStrip& strip) {
    if (strip.session) strip.session->end();
    strip.session.reset();
    setControlsEnabled(strip, false);
}

void queue(TransportStrip& strip, StripCommand command) {
    if (strip.session) strip.session->queue(command);
}

}  // namespace

void StripSession::showOutcome(TransportStrip& strip, PushOutcome outcome) {
    switch (outcome) {
        case PushOutcome::playing:
            setStatusText(strip, "正在播放");
            break;
        case PushOutcome::refused:
            setStatusText(strip, "设备未能播放");
            break;
        case PushOutcome::unconfirmed:
            setStatusText(strip, "未能确认播放");
            break;
        case PushOutcome::noAnswer:
            setStatusText(strip, kUnresponsiveText);
            disable(strip);
            return;
    }
    // The device answers: the strip controls it from now on, and the next poll fills in what it shows.
    setControlsEnabled(strip, true);
    showPlaying(strip, outcome == PushOutcome::playing);
}

void StripSession::showCommandResult(TransportStrip& strip, const CallResult& result) {
    if (result.answer == Answer::fault) setStatusText(strip, "操作失败：" + result.faultText);
    if (result.answer == Answer::noAnswer) setStatusText(strip, kUnresponsiveText);
}

void StripSession::showStatus(TransportStrip& strip, const PlaybackStatus& status, bool current,
                              bool announce) {
    if (status.result.answer == Answer::fault) {
        setStatusText(strip, "查询状态失败：" + status.result.faultText);
        return;
    }
    if (status.result.answer != Answer::answered) return;
    if (announce) {
        if (const std::string_view text = stateText(status.state); !text.empty()) setStatusText(strip, text);
    }
    if (!current) return;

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

void StripSession::showUnresponsive(TransportStrip& strip) {
    setStatusText(strip, kUnresponsiveText);
    disable(strip);
}

void makeTransportStrip(const std::shared_ptr<TransportStrip>& strip, const ui::Window& window,
                        const ui::WindowFonts& fonts) {
    for (const StripControlSpec& spec : kStripTable) {
        const std::string text = ansi(spec.text);
        ui::Control made;
        switch (spec.type) {
            case StripControlType::toggleButton:
                made = ui::addToggleButton(window, spec.id, text, spec.where);
                break;
            case StripControlType::button:
                made = ui::addButton(window, spec.id, text, spec.where);
                break;
            case StripControlType::slider:
                made = ui::addSlider(window, spec.id, spec.where, 0,
                                     spec.id == ids::volumeSlider ? kVolumeSliderMax : 0);
                break;
            case StripControlType::staticText:
                made = ui::addStaticText(window, spec.id, text, spec.where);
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

void playbackPushStarted(TransportStrip& strip, std::string note) {
    disable(strip);
    strip.note = std::move(note);
    setStatusText(strip, "");
}

void startPlaybackControl(const std::shared_ptr<TransportStrip>& strip,
                          const discovery::CastDeviceFields& device) {
    if (device.kind != discovery::kUpnpRenderer) return;
    // The options are read on the GUI thread, where the strip lives; making the port itself does not block.
    const std::optional<StripOptions> options = ui::runOnGuiThread([&] { return strip->options; });
    if (!options) return;
    std::shared_ptr<PlaybackPort> port =
        options->makePort ? options->makePort(device) : libraryPlaybackPort(device, options->confirmLimit);
    if (!port) return;
    std::shared_ptr<StripSession> session;
    ui::runOnGuiThread([&] {
        session = std::make_shared<StripSession>(port, strip, *options);
        strip->session = session;
        setStatusText(*strip, kConfirmingText);
    });
    if (!session) return;
    if (!platform::startDetached([session] { session->run(); })) {
        ui::runOnGuiThread([&] {
            if (strip->session == session) {
                disable(*strip);
                setStatusText(*strip, "");
            }
        });
    }
}

void endPlaybackControl(TransportStrip& strip) {
    disable(strip);
}

void handlePlayPause(TransportStrip& strip, bool play) {
    if (!strip.session) return;
    // The button says at once what a press will do next; the poll after the command shows what the device
    // does.
    showPlaying(strip, play);
    queue(strip, {play ? StripCommand::Kind::play : StripCommand::Kind::pause});
}

void handleStop(TransportStrip& strip) {
    queue(strip, {StripCommand::Kind::stop});
}

void handleSeekMoved(TransportStrip& strip, int seconds) {
    if (!strip.session) return;
    strip.progress.setText(cast::formatProgress(std::chrono::seconds(seconds), strip.duration));
}

void handleSeekChosen(TransportStrip& strip, int seconds) {
    queue(strip, {StripCommand::Kind::seek, std::max(0, seconds)});
}

void handleVolumeChosen(TransportStrip& strip, int volume) {
    queue(strip, {StripCommand::Kind::volume, std::clamp(volume, 0, kVolumeSliderMax)});
}

void handleMute(TransportStrip& strip, bool mute) {
    queue(strip, {StripCommand::Kind::mute, mute ? 1 : 0});
}

}  // namespace mivuno::app
