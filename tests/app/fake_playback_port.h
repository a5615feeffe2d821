// A playback port for the strip's tests: a small model of a renderer (state, position that advances one
// second per poll while it plays, duration, volume, mute) that the commands change, with scripted ways to
// fail (a fault on a call, no answer from some poll on, a confirmation outcome). Every call is recorded, with
// whether it came on the GUI thread (it never should). Any thread may use it.
#pragma once

#include "app/playback_port.h"
#include "ui/gui_thread.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::app::test {

class FakePlaybackPort : public PlaybackPort {
  public:
    struct Model {
        TransportState state = TransportState::playing;
        std::optional<std::chrono::milliseconds> position = std::chrono::seconds(0);
        std::optional<std::chrono::milliseconds> duration = std::chrono::seconds(30);
        std::optional<int> volume = 40;  // nullopt: no RenderingControl
        std::optional<bool> mute = false;
        bool advances = true;  // the position grows by one second per poll while playing, up to 3 s
    };

    PushOutcome outcome = PushOutcome::playing;
    Model model;
    int answersBeforeSilence = -1;  // polls answered before every call goes unanswered; < 0: never silent
    std::string faultOn;            // the call ("pause", "seek" ...) that answers with faultText
    std::string faultText = "701 Transition not available";

    PlaybackStatus poll() override {
        std::lock_guard<std::mutex> hold(lock_);
        note("poll");
        PlaybackStatus status;
        if (silent()) return status;
        if (answersBeforeSilence > 0) --answersBeforeSilence;
        if (model.advances && model.state == TransportState::playing && model.position &&
            *model.position < std::chrono::seconds(3))
            *model.position += std::chrono::seconds(1);
        status.result.answer = Answer::answered;
        status.state = model.state;
        status.position = model.position;
        status.duration = model.duration;
        status.volume = model.volume;
        status.mute = model.mute;
        return status;
    }
    CallResult play() override {
        return call("play", [this] { model.state = TransportState::playing; });
    }
    CallResult pause() override {
        return call("pause", [this] { model.state = TransportState::paused; });
    }
    CallResult stop() override {
        return call("stop", [this] {
            model.state = TransportState::stopped;
            model.position = std::chrono::seconds(0);
        });
    }
    CallResult seek(std::chrono::seconds position) override {
        return call("seek " + std::to_string(position.count()), [this, position] {
            model.position = position;
            model.advances = false;
        });
    }
    CallResult setVolume(int volume) override {
        return call("volume " + std::to_string(volume), [this, volume] { model.volume = volume; });
    }
    CallResult setMute(bool mute) override {
        return call(mute ? "mute on" : "mute off", [this, mute] { model.mute = mute; });
    }
    PushOutcome confirmPush() override {
        std::lock_guard<std::mutex> hold(lock_);
        note("confirm");
        return outcome;
    }

    // Changes the model or the script while the strip runs.
    template <typename F>
    void change(F&& f) {
        std::lock_guard<std::mutex> hold(lock_);
        f(*this);
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // The calls other than polls, in order.
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> out;
        for (const std::string& c : calls_)
            if (c != "poll" && c != "confirm") out.push_back(c);
        return out;
    }
    int polls() {
        std::lock_guard<std::mutex> hold(lock_);
        int n = 0;
        for (const std::string& c : calls_) n += c == "poll";
        return n;
    }
    bool calledOnGuiThread() {
        std::lock_guard<std::mutex> hold(lock_);
        return onGuiThread_;
    }

  private:
    bool silent() const { return answersBeforeSilence == 0; }
    void note(std::string name) {
        onGuiThread_ = onGuiThread_ || ui::isGuiThread();
        calls_.push_back(std::move(name));
    }
    template <typename F>
    CallResult call(std::string name, F&& apply) {
        std::lock_guard<std::mutex> hold(lock_);
        const bool faults = !faultOn.empty() && name.rfind(faultOn, 0) == 0;
        note(std::move(name));
        if (silent()) return {};
        if (faults) return {Answer::fault, faultText};
        apply();
        return {Answer::answered, {}};
    }

    std::mutex lock_;
    std::vector<std::string> calls_;
    bool onGuiThread_ = false;
};

}  // namespace mivuno::app::test
