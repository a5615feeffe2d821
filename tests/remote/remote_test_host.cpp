// The browser test's host: the remote server with the fake backend on 127.0.0.1, driven through its standard
// streams. It prints "port N" once it listens, then one line for each push and command the backend takes
// ("push tv-1 channel 2", "control tv-1 pause"), and reads commands from its input:
//   state DEVICE STATE TITLE   the fake's state changes (TITLE to the end of the line), confirmed, transcoded
//   (end of input)             the server stops and the host ends
// Usage: remote_test_host TOKEN MEDIA-FOLDER
#include "fake_backend.h"

#include "remote/remote_server.h"

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

using mivuno::remote::Control;
using mivuno::remote::Outcome;
using mivuno::remote::PushTarget;

const char* controlName(Control::Kind kind) {
    static const char* const names[] = {"play",   "pause", "stop", "seek",
                                        "volume", "mute",  "next", "previous"};
    return names[static_cast<int>(kind)];
}

// The fake, with every push and command it takes told on standard output.
class ReportingBackend : public mivuno::remote::testing::FakeBackend {
  public:
    Outcome push(const std::string& device, const PushTarget& target) override {
        const Outcome outcome = FakeBackend::push(device, target);
        if (outcome.accepted) {
            report("push " + device + " " +
                   (target.kind == PushTarget::Kind::channel ? "channel " + std::to_string(target.channel)
                                                             : "file " + target.file));
        }
        return outcome;
    }
    Outcome control(const std::string& device, const Control& control) override {
        const Outcome outcome = FakeBackend::control(device, control);
        if (outcome.accepted) report("control " + device + " " + controlName(control.kind));
        return outcome;
    }

  private:
    void report(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock_);
        std::cout << line << std::endl;
    }
    std::mutex lock_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: remote_test_host TOKEN MEDIA-FOLDER\n";
        return 2;
    }
    ReportingBackend backend;
    mivuno::remote::RemoteServerOptions options;
    options.addresses = {"127.0.0.1"};
    options.token = argv[1];
    options.mediaFolder = argv[2];
    mivuno::remote::RemoteServer server(backend, options);
    if (!server.start()) {
        std::cerr << "remote_test_host: the server did not start\n";
        return 1;
    }
    std::cout << "port " << server.port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb != "state") continue;
        mivuno::remote::PlaybackState state;
        words >> state.device >> state.state;
        std::getline(words >> std::ws, state.title);
        state.deviceName = state.device;
        state.way = mivuno::remote::Way::transcode;
        state.confirmed = true;
        backend.setState(state);
    }
    server.stop();
    return 0;
}
