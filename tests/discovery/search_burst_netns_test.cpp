// A Search loses no answer: 400 renderers on one address answer the first M-SEARCH in the same instant (and
// ignore its repeats), and every one is listed. Runs in a private network namespace without any capability
// (the CTest entry drops them with setpriv), so only what any user may get (SO_RCVBUF up to rmem_max) helps.
#include "discovery/discovery_run.h"
#include "discovery/ssdp_message.h"
#include "discovery/vector_device_list.h"

#include "fake_responder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace mivuno::discovery {
namespace {

// The capabilities this process holds, from /proc/self/status; nullopt when it cannot be read.
std::optional<std::string> effectiveCapabilities() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
    return std::nullopt;
}

TEST(SearchBurst, RunsWithoutCapabilities) {
    EXPECT_EQ(effectiveCapabilities(), "0000000000000000");
}

TEST(SearchBurst, FourHundredAnswersAtOnceAreAllListed) {
    constexpr int kDevices = 400;
    std::vector<std::string> answers;
    // Each at a port of 127.0.0.1 where nothing listens: every description fetch fails at once.
    for (int i = 0; i < kDevices; ++i)
        answers.push_back(
            testing::answerFor("http://127.0.0.1:" + std::to_string(20000 + i) + "/description.xml"));
    testing::FakeResponder responder(kSsdpGroup, kSsdpPort, true, false, answers);
    ASSERT_TRUE(responder.bound());

    auto list = std::make_shared<VectorDeviceList>();
    DiscoveryPorts ports;
    ports.devices = list;
    DiscoveryOptions options;
    options.searchWindowMs = 1500;
    options.ssdpListen = false;
    options.mdns = false;
    options.description = {300, 300};
    auto run = startDiscovery(ports, options);
    ASSERT_TRUE(run->waitEnded(10000));
    EXPECT_TRUE(responder.answered());

    std::set<std::string> texts;
    for (const auto& e : list->entries()) texts.insert(e.text);
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(kDevices));
    EXPECT_EQ(list->count(), kDevices);  // each once
    EXPECT_TRUE(texts.count("127.0.0.1:20000"));
    EXPECT_TRUE(texts.count("127.0.0.1:20399"));
}

}  // namespace
}  // namespace mivuno::discovery
