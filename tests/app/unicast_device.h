// A fake renderer asked by its own address: its description (with the given name) on a loopback HTTP port,
// and a responder on 127.0.0.1 that joins no group and answers every M-SEARCH sent to it with its location.
#pragma once

#include "fake_device.h"
#include "fake_responder.h"

#include <set>
#include <string>

namespace mivuno::app::test {

inline discovery::testing::FakeDeviceBehaviour describedAs(const std::string& name) {
    discovery::testing::FakeDeviceBehaviour behaviour;
    behaviour.description = "<root><device><friendlyName>" + name + "</friendlyName></device></root>";
    return behaviour;
}

struct UnicastDevice {
    explicit UnicastDevice(const std::string& name)
        : device(describedAs(name)),
          responder(discovery::testing::answerFor("http://" + device.hostPort() + "/description.xml")) {}
    discovery::testing::FakeDevice device;
    discovery::testing::UnicastResponder responder;

    // The HOST lines a unicast search to it carries: its own address, and the group's (the second form of
    // each search, for stacks that answer only that).
    std::set<std::string> searchHosts() const { return {responder.target(), "239.255.255.250:1900"}; }
};

}  // namespace mivuno::app::test
