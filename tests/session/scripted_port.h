// A scripted device port for the tests of the session and of the window's strip: a small renderer model
// (state, a position that advances one second per poll while it plays, up to 3 s, URI, duration, volume,
// mute) that the commands change, scripted answers for the push and the polls, a fault on a chosen call, and
// a gate that holds a chosen call until the test opens it or the session's stop is requested. Every call is
// recorded with the thread it came on. Any thread may use it.
#pragma once

#include "platform/stop_signal.h"
#include "session/device_port.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::session::test {

class ScriptedPort : public DevicePort {
  public:
    struct Model {
        cast::TransportState state = cast::TransportState::playing;
        std::optional<std::chrono::milliseconds> position = std::chrono::milliseconds(0);
        std::optional<std::chrono::milliseconds> duration = std::chrono::seconds(30);
        std::string uri;       // empty: the address pushed
        bool advances = true;  // the position grows by one second per poll while playing, up to 3 s
        std::optional<int> volume = 40;
        std::optional<bool> mute = false;
    };

    explicit ScriptedPort(platform::StopSignal* stop = nullptr) : stop_(stop) {}

    Model model;
    PortAbilities abilitiesGiven{true, true};
    cast::CallResult pushAnswer = cast::CallResult::done();
    int answersBeforeSilence = -1;  // polls answered before every call goes unanswered; < 0: never
    std::string faultOn;            // the call that answers with a 701 fault
    std::string gateOn;             // the call that waits at the gate

    PortAbilities abilities() const override { return abilitiesGiven; }

    PushCall push(const cast::MediaOffer& offer) override {
        std::unique_lock<std::mutex> hold(lock_);
        note("push");
        pushed_ = offer.address;
        return {pushAnswer, true};
    }
    DeviceStatus poll(bool withExtras) override {
        std::unique_lock<std::mutex> hold(lock_);
        note("poll");
        DeviceStatus status;
        if (answersBeforeSilence == 0) {
            status.result = {cast::CallOutcome::noAnswer, 0, "no answer"};
            return status;
        }
        if (answersBeforeSilence > 0) --answersBeforeSilence;
        if (model.advances && model.state == cast::TransportState::playing && model.position &&
            *model.position < std::chrono::seconds(3))
            *model.position += std::chrono::seconds(1);
        status.result = cast::CallResult::done();
        status.state = model.state;
        status.position = model.position;
        status.duration = model.duration;
        status.uri = model.uri.empty() ? pushed_ : model.uri;
        if (withExtras) {
            status.volume = model.volume;
            status.mute = model.mute;
        }
        return status;
    }
    cast::CallResult play() override {
        return call("play", [this] { model.state = cast::TransportState::playing; });
    }
    cast::CallResult pause() override {
        return call("pause", [this] { model.state = cast::TransportState::paused; });
    }
    cast::CallResult stop() override {
        return call("stop", [this] {
            model.state = cast::TransportState::stopped;
            model.position = std::chrono::seconds(0);
        });
    }
    cast::CallResult seek(std::chrono::milliseconds position) override {
        return call("seek " + std::to_string(position.count() / 1000), [&] {
            model.position = position;
            model.advances = false;
        });
    }
    VolumeRead volume() override {
        std::lock_guard<std::mutex> hold(lock_);
        note("volume?");
        return {cast::CallResult::done(), model.volume.value_or(0)};
    }
    cast::CallResult setVolume(int volume) override {
        return call("volume " + std::to_string(volume), [&] { model.volume = volume; });
    }
    cast::CallResult setMute(bool mute) override {
        return call(mute ? "mute on" : "mute off", [&] { model.mute = mute; });
    }

    // Lets the gated call go on.
    void open() {
        std::lock_guard<std::mutex> hold(lock_);
        gateOpen_ = true;
        changed_.notify_all();
    }
    // Waits (up to 5 s) until the gated call has arrived at the gate.
    bool waitAtGate() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [this] { return atGate_; });
    }
    // The calls made so far, polls left out unless asked.
    std::vector<std::string> calls(bool withPolls = false) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> out;
        for (const std::string& c : calls_)
            if (withPolls || c != "poll") out.push_back(c);
        return out;
    }
    // The calls other than the push and the polls, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> out = calls();
        out.erase(std::remove(out.begin(), out.end(), "push"), out.end());
        return out;
    }
    int polls() const {
        const std::vector<std::string> all = calls(true);
        return static_cast<int>(std::count(all.begin(), all.end(), "poll"));
    }
    // Changes the model or the script while a session runs.
    template <typename F>
    void change(F&& f) {
        std::lock_guard<std::mutex> hold(lock_);
        f(*this);
    }
    // True when some call came on that thread.
    bool calledOn(std::thread::id thread) const {
        std::lock_guard<std::mutex> hold(lock_);
        return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
    }
    int mostInFlight() const {
        std::lock_guard<std::mutex> hold(lock_);
        return mostInFlight_;
    }

  private:
    void note(const std::string& name) {
        calls_.push_back(name);
        if (std::find(threads_.begin(), threads_.end(), std::this_thread::get_id()) == threads_.end())
            threads_.push_back(std::this_thread::get_id());
    }

    template <typename Change>
    cast::CallResult call(const std::string& name, Change change) {
        std::unique_lock<std::mutex> hold(lock_);
        note(name);
        ++inFlight_;
        mostInFlight_ = std::max(mostInFlight_, inFlight_);
        if (!gateOn.empty() && name.rfind(gateOn, 0) == 0) {
            atGate_ = true;
            changed_.notify_all();
            // The gate waits on the test or the session's stop; the stop has no notice of its own, so it is
            // looked at every few milliseconds, for at most 5 s.
            for (int i = 0; i < 1000 && !gateOpen_ && !(stop_ && stop_->requested()); ++i)
                changed_.wait_for(hold, std::chrono::milliseconds(5));
            gateOn.clear();
            if (stop_ && stop_->requested()) {
                --inFlight_;
                return {cast::CallOutcome::noAnswer, 0, "stopped"};
            }
        }
        --inFlight_;
        if (answersBeforeSilence == 0) return {cast::CallOutcome::noAnswer, 0, "no answer"};
        if (name.rfind(faultOn, 0) == 0 && !faultOn.empty())
            return {cast::CallOutcome::refused, 701, "701 Transition not available"};
        change();
        return cast::CallResult::done();
    }

    platform::StopSignal* stop_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
    std::string pushed_;
    int inFlight_ = 0;
    int mostInFlight_ = 0;
    bool atGate_ = false;
    bool gateOpen_ = false;
};

}  // namespace mivuno::session::test
