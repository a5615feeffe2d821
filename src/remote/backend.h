// What the remote page needs of the program around it, as one abstract interface over plain values: the TVs
// found, the channel list, the media files, the push and the commands, and the state of what plays. The
// window and the command-line tool implement it over their sessions; the tests over a fake.
// Texts are UTF-8 unless a field says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivuno::remote {

struct DeviceInfo {
    std::string id;    // stable while the program runs (the page sends it back): the device's UDN, or address
    std::string name;  // friendly name
    std::string kind;  // "upnp", "fling" or "cast"
};

// The check's verdict on a channel, as the page shows it.
enum class Verdict { unchecked, ok, dead, skipped };

struct ChannelInfo {
    int number = 0;     // 1-based place in the list: the channel number the page shows and pushes by
    std::string name;   // ANSI (code page 936), as the list holds it: searched by its pinyin initials
    std::string group;  // ANSI (code page 936); empty when none
    int sources = 1;    // how many sources the channel has
    Verdict verdict = Verdict::unchecked;
};

// What a push asks to play: a channel by its number, or a media file by its path (absolute, inside the media
// folder: the remote server resolves what the page sends and refuses anything outside the folder).
struct PushTarget {
    enum class Kind { channel, file } kind = Kind::channel;
    int channel = 0;
    std::string file;
};

struct Control {
    enum class Kind { play, pause, stop, seek, volume, mute, next, previous } kind = Kind::play;
    std::int64_t positionMs = 0;  // seek
    int value = 0;                // volume: 0..100; mute: 0 or 1
};

enum class Way { none, direct, relay, transcode };

// The device being played, as last known.
struct PlaybackState {
    std::string device;  // its id; empty when nothing plays
    std::string deviceName;
    std::string state;  // "playing", "paused", "stopped", "pushing", "failed", ... (free text of the backend)
    std::string title;  // the channel's name or the file's, UTF-8
    int channel = 0;    // the channel's number; 0 for a file or nothing
    std::int64_t positionMs = -1;  // -1 when unknown
    std::int64_t durationMs = -1;  // -1 when unknown or live
    int volume = -1;               // 0..100, -1 when unknown
    bool muted = false;
    Way way = Way::none;
    std::string source;  // which of the channel's sources plays ("源1", or its address when it has no label)
    bool confirmed = false;  // true only on evidence that the device plays our media (never on a guess)
    bool operator==(const PlaybackState&) const = default;
};

// Whether a push or a command was taken. A refusal's text is shown on the page (UTF-8).
struct Outcome {
    bool accepted = false;
    std::string message;
};

// Every function may be called from any of the remote server's threads at once and should return soon: a
// push or command is queued on the caller's own worker, not carried out while the page waits.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual std::vector<DeviceInfo> devices() = 0;
    virtual std::vector<ChannelInfo> channels() = 0;
    // The media folder's files that may be pushed, as paths relative to the folder ("a.mp4", "sub/b.mkv").
    virtual std::vector<std::string> mediaFiles() = 0;

    virtual Outcome push(const std::string& device, const PushTarget& target) = 0;
    virtual Outcome control(const std::string& device, const Control& control) = 0;

    virtual PlaybackState state() = 0;

    // Calls onChange (from any thread, without holding anything the callee could wait on) after each change
    // of state(); it must return at once. Returns an id for unsubscribe. After unsubscribe returns, onChange
    // is never called again.
    using ChangeCallback = std::function<void()>;
    virtual std::uint64_t subscribe(ChangeCallback onChange) = 0;
    virtual void unsubscribe(std::uint64_t id) = 0;
};

}  // namespace mivuno::remote
