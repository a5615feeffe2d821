// A device port that takes every push as played without sending anything: the screenshot tool and the
// GUI-thread bench put it in the cast library's place to show or measure the window and its strip on their
// own. The device plays at `at` of `duration`, its position reaching `at` over the confirmation's first
// polls, so that the push is confirmed on evidence. With an inner port, every later call (the strip's polls
// and commands) goes to it: the bench's silent device.
#pragma once

#include "session/device_port.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace mivuno::testkit {

class PlayedPort : public session::DevicePort {
  public:
    explicit PlayedPort(std::unique_ptr<session::DevicePort> inner = nullptr,
                        std::chrono::milliseconds at = std::chrono::seconds(83),
                        std::chrono::milliseconds duration = std::chrono::minutes(45))
        : inner_(std::move(inner)), at_(at), duration_(duration), position_(at - std::chrono::seconds(2)) {}

    session::PortAbilities abilities() const override {
        return inner_ ? inner_->abilities() : session::PortAbilities{};
    }
    session::PushCall push(const cast::MediaOffer& offer) override {
        std::lock_guard<std::mutex> hold(lock_);
        uri_ = offer.address;
        return {session::CallResult::done(), true, false};
    }
    session::DeviceStatus poll(bool withExtras) override {
        if (inner_ && withExtras) return inner_->poll(withExtras);
        std::lock_guard<std::mutex> hold(lock_);
        if (position_ < at_) position_ += std::chrono::seconds(1);
        session::DeviceStatus status;
        status.result = session::CallResult::done();
        status.state = session::TransportState::playing;
        status.position = position_;
        status.duration = duration_;
        status.uri = uri_;
        if (withExtras) {
            status.volume = 40;
            status.mute = false;
        }
        return status;
    }
    session::CallResult play() override { return inner_ ? inner_->play() : session::CallResult::done(); }
    session::CallResult pause() override { return inner_ ? inner_->pause() : session::CallResult::done(); }
    session::CallResult stop() override { return inner_ ? inner_->stop() : session::CallResult::done(); }
    session::CallResult seek(std::chrono::milliseconds to) override {
        return inner_ ? inner_->seek(to) : session::CallResult::done();
    }
    session::VolumeRead volume() override {
        return inner_ ? inner_->volume() : session::VolumeRead{session::CallResult::done(), 40};
    }
    session::CallResult setVolume(int volume) override {
        return inner_ ? inner_->setVolume(volume) : session::CallResult::done();
    }
    session::CallResult setMute(bool mute) override {
        return inner_ ? inner_->setMute(mute) : session::CallResult::done();
    }

  private:
    std::unique_ptr<session::DevicePort> inner_;
    const std::chrono::milliseconds at_;
    const std::chrono::milliseconds duration_;
    std::mutex lock_;
    std::chrono::milliseconds position_;
    std::string uri_;
};

}  // namespace mivuno::testkit
