// A backend for the remote server's tests and the browser test's host: a few TVs and channels held in
// memory, pushes and commands recorded, and a state that the test (or the push) changes, told to every
// subscriber.
#pragma once

#include "remote/backend.h"
#include "remote/subscribers.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mivuno::remote::testing {

// Two TVs ("tv-1" 客厅电视 upnp, "tv-2" Bedroom Cast cast), the common channels in this order (ANSI names):
// 1 CCTV-1 综合 (央视), 2 湖南卫视 (卫视), 3 东方卫视 (卫视), 4 北京卫视 (卫视), 5 浙江卫视 (卫视),
// 6 凤凰中文 (港澳), with verdicts and source counts of each kind, and the files "clip.mp4" and
// "sub/show.mkv".
class FakeBackend : public Backend {
  public:
    FakeBackend();

    std::vector<DeviceInfo> devices() override;
    std::vector<ChannelInfo> channels() override;
    std::vector<std::string> mediaFiles() override;
    Outcome push(const std::string& device, const PushTarget& target) override;
    Outcome control(const std::string& device, const Control& control) override;
    PlaybackState state() override;
    std::uint64_t subscribe(ChangeCallback onChange) override;
    void unsubscribe(std::uint64_t id) override;

    // Sets the state and tells every subscriber.
    void setState(const PlaybackState& state);
    void setMediaFiles(std::vector<std::string> files);

    struct Pushed {
        std::string device;
        PushTarget target;
    };
    std::vector<Pushed> pushes();
    std::vector<Control::Kind> controls();
    std::size_t subscribers();

  private:
    void changed();

    std::mutex lock_;
    std::vector<DeviceInfo> devices_;
    std::vector<ChannelInfo> channels_;
    std::vector<std::string> files_;
    PlaybackState state_;
    std::vector<Pushed> pushes_;
    std::vector<Control::Kind> controls_;
    Subscribers subscribers_;
};

}  // namespace mivuno::remote::testing
