// The transport strip under the tabs: play/pause, stop, seek, volume, mute and a status text for the UPnP
// renderer that was last pushed to. After a push whose Play went out it confirms that the device plays, then
// polls it every second; both, and every change the user asks for, run on the strip's own worker through the
// playback port, one call at a time, so the GUI thread never waits on the device. The worker shows what it
// learns through the GUI-thread helper. The strip is disabled until such a push, for a Fling receiver, and
// once the device stops answering ("设备无响应").
#pragma once

#include "app/playback_port.h"
#include "cast/play_confirmation.h"
#include "ui/button.h"
#include "ui/fonts.h"
#include "ui/slider.h"
#include "ui/static_controls.h"
#include "ui/toggle_button.h"
#include "ui/window.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace mivuno::app {

struct StripOptions {
    PlaybackPortMaker makePort;  // null: the cast library (libraryPlaybackPort)
    // The pause between the end of one poll and the start of the next.
    std::chrono::milliseconds pollInterval{1000};
    // Calls in a row (polls or the user's commands) without an answer after which the device counts as gone
    // and the strip is disabled.
    int missedAnswersLimit = 2;
    // How long the cast library's port waits after a push for proof that the device plays before the strip
    // says "未能确认播放" (or "设备无响应" when it never answered). The window keeps the library's 15 s; a
    // test against a loopback renderer shortens it. Not used with makePort.
    std::chrono::milliseconds confirmLimit = cast::PlayConfirmation::kDefaultLimit;
};

class StripSession;

// The strip's controls and what it shows. GUI thread only; a worker reaches it through the functions below,
// which carry their work there.
struct TransportStrip {
    StripOptions options;
    ui::ToggleButton playPause;
    ui::Button stop;
    ui::Slider seek;
    ui::StaticText progress;
    ui::Slider volume;
    ui::ToggleButton mute;
    ui::StaticText status;

    // The playback under control, null while the strip is disabled.
    std::shared_ptr<StripSession> session;
    std::optional<std::chrono::milliseconds> duration;  // as last polled, for the time shown while dragging
    std::string note;  // UTF-8: a second line under every status while this push lasts (its own remark)
};

// Makes the strip's controls on the window in the small font (kStripTable), disabled, and connects them to
// the handlers below. GUI thread.
void makeTransportStrip(const std::shared_ptr<TransportStrip>& strip, const ui::Window& window,
                        const ui::WindowFonts& fonts);

// A push begins: the strip lets go of the device it controlled and is disabled with an empty status, and
// note (UTF-8) under it and every later status of this push. GUI thread.
void playbackPushStarted(TransportStrip& strip, std::string note = {});

// On the push worker, once a push to this UPnP renderer has sent its Play: makes the device's playback port
// and starts the strip's worker, which confirms the push and then polls. Nothing when the window is gone, or
// when no port can be made for the device.
void startPlaybackControl(const std::shared_ptr<TransportStrip>& strip,
                          const discovery::CastDeviceFields& device);

// The strip lets go of its device (the window closes). GUI thread.
void endPlaybackControl(TransportStrip& strip);

// The user's commands, GUI thread; each is queued for the worker (nothing while the strip controls no
// device).
void handlePlayPause(TransportStrip& strip, bool play);
void handleStop(TransportStrip& strip);
void handleSeekMoved(TransportStrip& strip, int seconds);  // while dragging: only the time shown follows
void handleSeekChosen(TransportStrip& strip, int seconds);
void handleVolumeChosen(TransportStrip& strip, int volume);
void handleMute(TransportStrip& strip, bool mute);

}  // namespace mivuno::app
