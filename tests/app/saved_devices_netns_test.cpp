// Inside a private network namespace (every Search multicasts): each Search asks the devices saved in the
// devices file (under a temporary XDG_CONFIG_HOME) by unicast, so a device that answers no multicast search
// is listed every time.
#include "window_fixture.h"

#include "unicast_device.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace mivuno::app::test {
namespace {

class SavedDevices : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override { shortDiscovery(options); }
    void SetUp() override {
        WindowTest::SetUp();
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    // A Search, and every thread of every run ended (bounded).
    bool search() {
        click(ids::searchButton);
        return discoveryEnded() && control(ids::searchButton).isEnabled();
    }
};

TEST_F(SavedDevices, EverySearchAsksThemByUnicast) {
    // Joins no group: only a search sent to its own address reaches it.
    UnicastDevice saved("Saved");
    const discovery::testing::FakeDevice& device = saved.device;
    const discovery::testing::UnicastResponder& responder = saved.responder;
    ASSERT_TRUE(responder.bound());
    std::filesystem::create_directories(dir_ / "config" / "mivuno");
    std::ofstream(dir_ / "config" / "mivuno" / "devices") << "# added by address\n"
                                                          << responder.target() << "\nnot an address\n";

    int heard = 0;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(search());
        EXPECT_EQ(main().devices()->count(), 1);
        const int index = main().devices()->findExact(device.hostPort());
        ASSERT_EQ(index, 0);
        const auto record = main().devices()->recordAt(index);
        ASSERT_TRUE(record);
        EXPECT_EQ(discovery::fieldText(record->snapshot().friendlyName), u"Saved");
        EXPECT_EQ(discovery::fieldText(record->snapshot().localIp), "127.0.0.1");
        EXPECT_GT(responder.searches(), heard);
        heard = responder.searches();
        EXPECT_EQ(responder.hosts(), saved.searchHosts());
    }
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace mivuno::app::test
