// The window's ports used from worker threads while the GUI thread turns its event loop: discovery's adds
// and attaches on the device list, and a de-duplication over the list view. The window stays hidden, so that
// nothing is painted (these tests also run under ThreadSanitizer).
#include "addrlist/dedupe.h"
#include "app/control_table.h"
#include "app/main_window.h"
#include "discovery/add_device.h"
#include "gui_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace mivuno::app {
namespace {

class Ports : public ::testing::Test {
  protected:
    void SetUp() override {
        MainWindowOptions options;
        options.listFilePath = "/nonexistent/tevaro.txt";
        options.localAddresses = [] { return server::LocalAddressList{"192.168.1.5"}; };
        window_ = MainWindow::create(options);
        ASSERT_TRUE(window_);
    }
    void TearDown() override { window_.reset(); }
    std::shared_ptr<MainWindow> window_;
};

TEST_F(Ports, DiscoveryThreadsListEachDeviceOnceWithItsRecord) {
    constexpr int kThreads = 4;
    constexpr int kDevices = 40;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kDevices; ++i) {
                const int d = (i + t * 7) % kDevices;
                discovery::addUpnpRenderer(*window_->devices(), "10.0.0." + std::to_string(d + 1) + ":80",
                                           "/description.xml");
            }
            ++done;
        });
    }
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return done.load() == kThreads; }, 20000));
    for (auto& w : workers) w.join();

    discovery::DeviceList& list = *window_->devices();
    ASSERT_EQ(list.count(), kDevices);
    std::map<std::string, int> seen;
    for (int i = 0; i < kDevices; ++i) {
        auto record = list.recordAt(i);
        ASSERT_TRUE(record);
        const std::string hostPort(discovery::fieldText(record->snapshot().hostPort));
        EXPECT_EQ(++seen[hostPort], 1);
        EXPECT_EQ(list.findPrefix(hostPort), i);
    }
}

TEST_F(Ports, AttachRefusesAnotherDevicesEntry) {
    discovery::DeviceList& list = *window_->devices();
    auto record = std::make_shared<discovery::CastDevice>();
    record->update([](discovery::CastDeviceFields& f) { discovery::copyField(f.hostPort, "10.0.0.1:80"); });
    // The list was reset and refilled between a worker's add and its attach.
    list.add("10.0.0.1:80");
    list.reset();
    list.add("10.0.0.2:80");
    EXPECT_FALSE(list.attach(0, record));
    EXPECT_FALSE(list.attach(1, record));
    EXPECT_EQ(list.recordAt(0), nullptr);
    const int own = list.add("10.0.0.1:80");
    EXPECT_TRUE(list.attach(own, record));
    auto twin = std::make_shared<discovery::CastDevice>();
    twin->update([&](discovery::CastDeviceFields& f) { f = record->snapshot(); });
    EXPECT_FALSE(list.attach(own, twin));
    EXPECT_EQ(list.recordAt(own), record);
}

TEST_F(Ports, DedupeRewritesTheListViewWhileTheWindowRuns) {
    addrlist::RowList& rows = *window_->rows();
    rows.deleteAll();
    std::vector<addrlist::Channel> many;
    for (int i = 0; i < 3000; ++i)
        many.emplace_back("n" + std::to_string(i % 300), "http://u/" + std::to_string(i % 300));
    rows.insertRows(0, many);
    std::atomic<int> result{-1};
    addrlist::DedupeWorker worker;
    ASSERT_TRUE(worker.start(
        window_->rows(), [&](bool rewritten) { result = rewritten ? 1 : 0; }, 256));
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return result.load() >= 0; }, 20000));
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(rows.count(), 300);

    // A change the window makes after a reading is seen by the revision.
    const std::uint64_t read = rows.revision();
    window_->command(ids::clearListButton);
    EXPECT_FALSE(rows.deleteAllIfUnchanged(read));
    rows.insertRow(0, "a", "http://a/");
    EXPECT_TRUE(rows.deleteAllIfUnchanged(rows.revision()));
    EXPECT_EQ(rows.count(), 0);
}

}  // namespace
}  // namespace mivuno::app
