/*
 * Answers the backend calls from memory: push and control check the device, record what they were
 * asked and change one playback state, which state() hands out as a copy. One mutex guards the
 * lists, the records and that state. The calls that change the state release the mutex before they
 * tell the subscribers, since a callback that asks for the state would otherwise block on it.
 * setMediaFiles tells nobody.
 */
#include "fake_backend.h"

#include "platform/text.h"

#include <algorithm>

namespace mivuno::remote::testing {

FakeBackend::FakeBackend() {
    devices_ = {{"tv-1", "客厅电视", "upnp"}, {"tv-2", "Bedroom Cast", "cast"}};
    struct Row {
        const char* name;
        const char* group;
        int sources;
        Verdict verdict;
    };
    const Row rows[] = {
        {"CCTV-1 综合", "央视", 2, Verdict::ok},     {"湖南卫视", "卫视", 1, Verdict::ok},
        {"东方卫视", "卫视", 3, Verdict::dead},      {"北京卫视", "卫视", 1, Verdict::skipped},
        {"浙江卫视", "卫视", 1, Verdict::unchecked}, {"凤凰中文", "港澳", 1, Verdict::ok},
    };
    // Numbers start at 1 and follow the order of the rows, and push relies on it: channel 3 is
    // channels_[2].
    int number = 1;
    for (const Row& r : rows)
        channels_.push_back(
            {number++, platform::utf8ToAnsi(r.name), platform::utf8ToAnsi(r.group), r.sources, r.verdict});
    files_ = {"clip.mp4", "sub/show.mkv"};
}

std::vector<DeviceInfo> FakeBackend::devices() {
    std::lock_guard<std::mutex> hold(lock_);
    return devices_;
}

std::vector<ChannelInfo> FakeBackend::channels() {
    std::lock_guard<std::mutex> hold(lock_);
    return channels_;
}

std::vector<std::string> FakeBackend::mediaFiles() {
    std::lock_guard<std::mutex> hold(lock_);
    return files_;
}

Outcome FakeBackend::push(const std::string& device, const PushTarget& target) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto tv =
            std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.id == device; });
        if (tv == devices_.end()) return {false, "no such TV"};
        // Recorded once the TV is found and before the channel number is checked, so pushes() also
        // holds a push that ends in "no such channel".
        pushes_.push_back({device, target});
        // Built apart from state_, so a refused channel number leaves the shown state as it was.
        // Nothing of the playback before, such as volume or position, is carried over.
        PlaybackState next;
        next.device = device;
        next.deviceName = tv->name;
        next.state = "playing";
        next.way = Way::direct;
        if (target.kind == PushTarget::Kind::channel) {
            if (target.channel < 1 || target.channel > static_cast<int>(channels_.size()))
                return {false, "no such channel"};
            next.channel = target.channel;
            // The list holds ANSI names while the state's title is UTF-8, hence the way back
            // through ansiToUtf8.
            next.title = platform::ansiToUtf8(channels_[static_cast<std::size_t>(target.channel - 1)].name);
            next.source = "源1";
        } else {
            // "sub/show.mkv" has its slash at 3, so the title starts at 4: "show.mkv". Without a
            // slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
            next.title = target.file.substr(target.file.rfind('/') + 1);
            next.way = Way::relay;
        }
        state_ = next;
    }
    changed();
    return {true, ""};
}

Outcome FakeBackend::control(const std::string& device, const Control& control) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Being in the device list is not enough: the command must name the device of the current
        // state. A refused command is not recorded.
        if (device != state_.device) return {false, "nothing plays there"};
        controls_.push_back(control.kind);
        switch (control.kind) {
            case Control::Kind::pause:
                state_.state = "paused";
                break;
            case Control::Kind::play:
                state_.state = "playing";
                break;
            case Control::Kind::stop:
                state_.state = "stopped";
                break;
            case Control::Kind::volume:
                state_.volume = control.value;
                break;
            case Control::Kind::mute:
                state_.muted = control.value != 0;
                break;
            case Control::Kind::seek:
                state_.positionMs = control.positionMs;
                break;
            // Recorded and told to the subscribers, but the channel shown stays the same.
            case Control::Kind::next:
            case Control::Kind::previous:
                break;
        }
    }
    changed();
    return {true, ""};
}

PlaybackState FakeBackend::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

std::uint64_t FakeBackend::subscribe(ChangeCallback onChange) {
    return subscribers_.add(std::move(onChange));
}

void FakeBackend::unsubscribe(std::uint64_t id) {
    subscribers_.remove(id);
}

void FakeBackend::setState(const PlaybackState& state) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = state;
    }
    changed();
}

void FakeBackend::setMediaFiles(std::vector<std::string> files) {
    std::lock_guard<std::mutex> hold(lock_);
    files_ = std::move(files);
}

std::vector<FakeBackend::Pushed> FakeBackend::pushes() {
    std::lock_guard<std::mutex> hold(lock_);
    return pushes_;
}

std::vector<Control::Kind> FakeBackend::controls() {
    std::lock_guard<std::mutex> hold(lock_);
    return controls_;
}

std::size_t FakeBackend::subscribers() {
    return subscribers_.count();
}

void FakeBackend::changed() {
    subscribers_.tell();
}

}  // namespace mivuno::remote::testing
