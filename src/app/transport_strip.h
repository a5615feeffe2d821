// The transport strip under the tabs: play/pause, stop, seek, volume, mute and a status text for the device
// that was last pushed to, bound to that push's playback session (session/session.h). The session's worker
// does the push, confirms that it plays, polls and carries out the user's commands; what it learns is posted
// to the GUI thread, which it never waits for, so the GUI thread never waits on the device and can end a
// session at any time. The strip is disabled until a renderer took Play, for a Fling receiver, and once the
// device stops answering ("设备无响应").
#pragma once

#include "discovery/cast_device.h"
#include "platform/work_queue.h"
#include "session/session.h"
#include "ui/button.h"
#include "ui/fonts.h"
#include "ui/slider.h"
#include "ui/static_controls.h"
#include "ui/toggle_button.h"
#include "ui/window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mivuno::app {

// Makes the port of a pushed device; stop ends the call in flight. Null in the options: the cast library's
// (session::makeDevicePort).
using DevicePortMaker = std::function<std::unique_ptr<session::DevicePort>(
    std::shared_ptr<discovery::CastDevice> record, platform::StopSignal* stop)>;

struct StripOptions {
    // The pause between polls while nothing else happens.
    std::chrono::milliseconds pollInterval{1000};
    // Calls in a row (polls or the user's commands) without an answer after which the device counts as gone
    // and the strip is disabled.
    int missedAnswersLimit = 2;
    // How long after Play the session waits for evidence that the device plays before the strip says
    // "未能确认播放" (or "设备无响应" when it never answered). The window keeps 15 s; a test shortens it.
    std::chrono::milliseconds confirmLimit = session::ConfirmLimits::kDefaultLimit;
    // A local file the device has fetched nothing of by then is named ("设备没有取走文件…"). 5 s.
    std::chrono::milliseconds fetchLimit = session::ConfirmLimits::kDefaultFetchLimit;
};

// What the window does around a push beside the strip, on the GUI thread.
struct PushHandlers {
    std::function<void(const session::PushReport&)> offered;  // a local file is served at report.offered
    // The push call has ended (the device took Play, or the push failed: ok false); the push button may come
    // back.
    std::function<void(const session::PushReport&, bool ok)> ended;
    // The device took Play and never fetched the local file we serve (after the strip has said so).
    std::function<void(const session::PushReport&)> notFetched;
};

// The strip's controls, the session it is bound to, and what it shows. GUI thread only.
struct TransportStrip {
    StripOptions options;
    ui::ToggleButton playPause;
    ui::Button stop;
    ui::Slider seek;
    ui::StaticText progress;
    ui::Slider volume;
    ui::ToggleButton mute;
    ui::StaticText status;

    // Sessions let go of, joined here off the GUI thread (a call in flight stops at once, a push within its
    // deadline).
    platform::WorkQueue<std::unique_ptr<session::Session>> retired{
        8, [](std::unique_ptr<session::Session>& ended, const platform::StopToken&) { ended.reset(); }};
    // The push under way or the playback under control; null before the first push and after the end.
    std::unique_ptr<session::Session> session;
    unsigned generation = 0;   // of session: what an older session posts is dropped
    bool controlling = false;  // the session controls the device: the commands go to it
    std::optional<std::chrono::milliseconds> duration;  // as last polled, for the time shown while dragging
    // UTF-8: a second line under every status of this push while it goes directly (its own remark)
    std::string note;
    session::Way way = session::Way::direct;  // how the device gets this push's media
};

// Makes the strip's controls on the window in the small font (kStripTable), disabled, and connects them to
// the handlers below. GUI thread.
void makeTransportStrip(const std::shared_ptr<TransportStrip>& strip, const ui::Window& window,
                        const ui::WindowFonts& fonts);

// Starts the push that procedure makes (the session's choosing push, bridge_push.h) to record in a new
// session that the strip is bound to; the session it was bound to before ends. The strip is disabled with an
// empty status until the device took Play; note (UTF-8) stands under that status and every later one of this
// push. GUI thread.
void startPush(const std::shared_ptr<TransportStrip>& strip, std::shared_ptr<discovery::CastDevice> record,
               const DevicePortMaker& makePort, session::PushProcedure procedure, PushHandlers handlers,
               std::string note = {});

// The strip ends its session and waits for it (the window closes). GUI thread.
void endPlaybackControl(TransportStrip& strip);

// A fault's text with a plain reason in Chinese for the codes users meet ("714 Illegal MIME-type（设备不支持
// 这种格式）"); the text alone otherwise.
std::string explainedForUser(const cast::CallResult& result);

// The user's commands, GUI thread; each is queued for the session (nothing while the strip controls no
// device).
void handlePlayPause(TransportStrip& strip, bool play);
void handleStop(TransportStrip& strip);
void handleSeekMoved(TransportStrip& strip, int seconds);  // while dragging: only the time shown follows
void handleSeekChosen(TransportStrip& strip, int seconds);
void handleVolumeChosen(TransportStrip& strip, int volume);
void handleMute(TransportStrip& strip, bool mute);

}  // namespace mivuno::app
