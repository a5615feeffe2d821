// A device port that takes every push as played without sending anything: the screenshot tool and the
// GUI-thread bench put it in the cast library's place to show or measure the window and its strip on their
// own. The device plays at `at` of `duration`, its position reaching `at` over the confirmation's first
// polls, so that the push is confirmed on evidence. With an inner port, every later call (the strip's polls
// and commands) goes to it: the bench's silent device.
#pragma once

#include "session/cast_receiver_port.h"
#include "session/device_port.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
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
        return {cast::CallResult::done(), true};
    }
    session::DeviceStatus poll(bool withExtras) override {
        if (inner_ && withExtras) return inner_->poll(withExtras);
        std::lock_guard<std::mutex> hold(lock_);
        if (position_ < at_) position_ += std::chrono::seconds(1);
        session::DeviceStatus status;
        status.result = cast::CallResult::done();
        status.state = cast::TransportState::playing;
        status.position = position_;
        status.duration = duration_;
        status.uri = uri_;
        if (withExtras) {
            status.volume = 40;
            status.mute = false;
        }
        return status;
    }
    cast::CallResult play() override { return inner_ ? inner_->play() : cast::CallResult::done(); }
    cast::CallResult pause() override { return inner_ ? inner_->pause() : cast::CallResult::done(); }
    cast::CallResult stop() override { return inner_ ? inner_->stop() : cast::CallResult::done(); }
    cast::CallResult seek(std::chrono::milliseconds to) override {
        return inner_ ? inner_->seek(to) : cast::CallResult::done();
    }
    session::VolumeRead volume() override {
        return inner_ ? inner_->volume() : session::VolumeRead{cast::CallResult::done(), 40};
    }
    cast::CallResult setVolume(int volume) override {
        return inner_ ? inner_->setVolume(volume) : cast::CallResult::done();
    }
    cast::CallResult setMute(bool mute) override {
        return inner_ ? inner_->setMute(mute) : cast::CallResult::done();
    }

  private:
    std::unique_ptr<session::DevicePort> inner_;
    const std::chrono::milliseconds at_;
    const std::chrono::milliseconds duration_;
    std::mutex lock_;
    std::chrono::milliseconds position_;
    std::string uri_;
};

// A Cast receiver that takes every LOAD and plays it, sending nothing: its media status is a receiver's
// (playerState PLAYING, currentTime in seconds advancing one a poll up to at, media.duration, the volume
// level 0..1), read by the session's own reading of a receiver's status, as the receiver's port reads it.
class CastPlayedPort : public session::DevicePort {
  public:
    explicit CastPlayedPort(double at = 725, double duration = 5880) : at_(at), duration_(duration) {
        media_.currentTime = at - 2;
    }

    session::PortAbilities abilities() const override { return {true, true}; }
    session::PushCall push(const cast::MediaOffer& offer) override {
        std::lock_guard<std::mutex> hold(lock_);
        media_.mediaSessionId = 1;
        media_.playerState = "PLAYING";
        media_.contentId = offer.address;
        media_.duration = duration_;
        return {cast::CallResult::done(), true};
    }
    session::DeviceStatus poll(bool withExtras) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (media_.playerState == "PLAYING" && media_.currentTime < at_) media_.currentTime += 1;
        session::DeviceStatus status;
        status.result = cast::CallResult::done();
        const std::optional<castv2::CastMediaStatus> media =
            media_.mediaSessionId ? std::optional(media_) : std::nullopt;
        status.state = session::transportStateOfCast(media);
        if (media) {
            status.position = std::chrono::milliseconds(static_cast<long long>(media_.currentTime * 1000));
            status.duration = std::chrono::milliseconds(static_cast<long long>(duration_ * 1000));
            status.uri = media_.contentId;
        }
        if (withExtras) {
            status.volume = static_cast<int>(level_ * 100 + 0.5);
            status.mute = muted_;
        }
        return status;
    }
    cast::CallResult play() override { return state("PLAYING"); }
    cast::CallResult pause() override { return state("PAUSED"); }
    cast::CallResult stop() override { return state("IDLE"); }
    cast::CallResult seek(std::chrono::milliseconds to) override {
        std::lock_guard<std::mutex> hold(lock_);
        media_.currentTime = static_cast<double>(to.count()) / 1000.0;
        return cast::CallResult::done();
    }
    session::VolumeRead volume() override {
        std::lock_guard<std::mutex> hold(lock_);
        return {cast::CallResult::done(), static_cast<int>(level_ * 100 + 0.5)};
    }
    cast::CallResult setVolume(int volume) override {
        std::lock_guard<std::mutex> hold(lock_);
        level_ = volume / 100.0;
        return cast::CallResult::done();
    }
    cast::CallResult setMute(bool mute) override {
        std::lock_guard<std::mutex> hold(lock_);
        muted_ = mute;
        return cast::CallResult::done();
    }

  private:
    cast::CallResult state(const char* playerState) {
        std::lock_guard<std::mutex> hold(lock_);
        media_.playerState = playerState;
        return cast::CallResult::done();
    }

    const double at_;
    const double duration_;
    std::mutex lock_;
    castv2::CastMediaStatus media_;
    double level_ = 0.55;
    bool muted_ = false;
};

}  // namespace mivuno::testkit
