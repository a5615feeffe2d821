// The window's device entries: the duplicate test of discovery over the device list takes only an entry whose
// text is exactly the device's host:port, a local file goes to a device at our address on its side, and a
// device added by address is saved in the devices file (under a temporary XDG_CONFIG_HOME) and asked at once
// by unicast (loopback only: nothing multicasts here).
#include "window_fixture.h"

#include "discovery/add_device.h"
#include "platform/files.h"
#include "platform/net.h"
#include "server/media_server.h"
#include "ui/text_prompt.h"

#include "unicast_device.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace mivuno::app::test {
namespace {

using DeviceEntries = WindowTest;

TEST_F(DeviceEntries, OnlyAnEntryOfExactlyTheHostPortCountsAsListed) {
    discovery::DeviceList& list = *main().devices();
    const struct {
        const char* listed;
        bool attached;  // the entry has its record (a discovery thread attaches it right after the add)
        const char* found;
        bool added;
    } cases[] = {
        {"10.0.0.1:40000", true, "10.0.0.1:4000", true},  {"10.0.0.1:4000", true, "10.0.0.1:40000", true},
        {"10.0.0.1:4000", true, "10.0.0.1:400", true},    {"10.0.0.1:4000", true, "10.0.0.1:4000", false},
        {"10.0.0.1:4000", false, "10.0.0.1:4000", false}, {"10.0.0.12:80", true, "10.0.0.1:80", true},
    };
    for (const auto& c : cases) {
        list.reset();
        addDevice({discovery::kUpnpRenderer, "", c.listed, u"", nullptr}, c.attached);
        const auto record = discovery::addUpnpRenderer(list, c.found, "/d.xml");
        EXPECT_EQ(record != nullptr, c.added) << c.listed << " then " << c.found;
        EXPECT_EQ(list.count(), c.added ? 2 : 1) << c.listed << " then " << c.found;
        EXPECT_EQ(list.findExact(c.found), c.added ? 1 : 0) << c.listed << " then " << c.found;
    }
}

TEST_F(DeviceEntries, TheAddDeviceButtonLiesUnderTheIconOnBothTabs) {
    QWidget* button = widget(ids::addDeviceButton);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->parentWidget(), main().window().widget());
    EXPECT_EQ(button->geometry(), QRect(220, 90, 80, 30));
    EXPECT_EQ(control(ids::addDeviceButton).text(100), ansi("添加设备"));
    EXPECT_EQ(button->font(), ui::makeWindowFonts().small);
    EXPECT_TRUE(button->isVisible());
    selectTab(1);
    EXPECT_TRUE(button->isVisible());
}

// The fixture's local addresses are 192.168.1.5 and 10.0.0.7: by the /24 rule a device on 127.0.0.1 would
// get 192.168.1.5, which it may not reach.
TEST_F(DeviceEntries, ALocalFileGoesToADeviceAtOurAddressOnTheInterfaceItWasFoundOn) {
    auto record =
        addDevice({discovery::kUpnpRenderer, "127.0.0.1", "127.0.0.1:49152", u"TV", nullptr, 49152, "/ctl"});
    record->update(
        [](discovery::CastDeviceFields& f) { ASSERT_TRUE(discovery::copyField(f.localIp, "127.0.0.1")); });
    addDevice({discovery::kUpnpRenderer, "10.0.0.9", "10.0.0.9:80", u"Other", nullptr, 80, "/ctl"});
    selectEntry(1);
    EXPECT_EQ(control(ids::addressLabel).text(100), "10.0.0.7");
    selectEntry(0);
    EXPECT_EQ(control(ids::addressLabel).text(100), "127.0.0.1");

    answerOpenDialogs(std::vector<std::string>{writeFile("clip.mp4", "clip bytes").string()});
    click(ids::localButton);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    const std::uint16_t port = server::mediaServerPort(main().mediaServer());
    ASSERT_NE(port, 0);
    EXPECT_EQ(cast_->calls[0].address, "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4");
    EXPECT_EQ(main().currentServerAddress(), "127.0.0.1");
    // The device can fetch it there.
    platform::Socket client = platform::tcpSocket();
    ASSERT_TRUE(platform::connectTo(client, "127.0.0.1", port, 2000));
    ASSERT_TRUE(platform::sendAll(client, "GET /clip.mp4 HTTP/1.0\r\n\r\n").ok());
    platform::setReceiveTimeout(client, 2000);
    std::string reply;
    char buffer[4096];
    for (int i = 0; i < 20; ++i) {  // bounded: the server closes after an HTTP/1.0 answer
        const platform::IoResult got = platform::receiveSome(client, buffer, sizeof buffer);
        if (!got.ok() || got.bytes == 0) break;
        reply.append(buffer, got.bytes);
    }
    EXPECT_EQ(reply.substr(0, 5), "HTTP/");
    EXPECT_EQ(reply.substr(9, 3), "200");
    EXPECT_EQ(reply.substr(reply.size() - 10), "clip bytes");
    EXPECT_TRUE(boxes_.empty());
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AddDevice : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override { shortDiscovery(options); }
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        WindowTest::SetUp();
        useConfig(dir_ / "config");
    }
    void TearDown() override {
        // Every run the test started has ended (bounded), so that no fake peer goes away under one.
        EXPECT_TRUE(discoveryEnded());
        ui::setTextPromptHook({});
        WindowTest::TearDown();
        if (oldConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    void useConfig(const std::filesystem::path& folder) {
        config_ = folder;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    std::filesystem::path devicesFile() const { return config_ / "mivuno" / "devices"; }
    // Types text into the next prompts (nullopt: cancel), recording each request.
    void answerPrompts(std::optional<std::string> text) {
        ui::setTextPromptHook([this, text](const ui::TextPromptRequest& request) {
            prompts_.push_back(request);
            return text;
        });
    }
    // The entry of exactly text once its description has been read (bounded); null when it never was.
    std::shared_ptr<discovery::CastDevice> describedEntry(const std::string& text) {
        std::shared_ptr<discovery::CastDevice> found;
        ui::test::turnEventsUntil(
            [&] {
                const int index = main().devices()->findExact(text);
                auto record = index < 0 ? nullptr : main().devices()->recordAt(index);
                if (record && !record->snapshot().friendlyName.empty()) found = record;
                return found != nullptr;
            },
            8000);
        return found;
    }

    std::optional<std::string> oldConfig_;
    std::filesystem::path config_;
    std::vector<ui::TextPromptRequest> prompts_;
};

TEST_F(AddDevice, KeepsTheAddressAndListsTheDeviceAtOnceBesideTheListedOnes) {
    UnicastDevice saved("Saved TV");
    const discovery::testing::FakeDevice& device = saved.device;
    const discovery::testing::UnicastResponder& responder = saved.responder;
    ASSERT_TRUE(responder.bound());
    addDevice({discovery::kFlingReceiver, "10.9.9.9", "10.9.9.9:8009", u"Den", nullptr});

    answerPrompts(" " + responder.target() + " ");
    click(ids::addDeviceButton);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].title, ansi("添加设备"));
    EXPECT_EQ(prompts_[0].text, "");
    EXPECT_EQ(readText(devicesFile()), responder.target() + "\n");
    // The Search button is not the unicast run's: it stays as it was.
    EXPECT_TRUE(control(ids::searchButton).isEnabled());

    const auto record = describedEntry(device.hostPort());
    ASSERT_TRUE(record);
    EXPECT_EQ(discovery::fieldText(record->snapshot().friendlyName), u"Saved TV");
    EXPECT_EQ(discovery::fieldText(record->snapshot().localIp), "127.0.0.1");
    EXPECT_EQ(responder.hosts(), saved.searchHosts());
    EXPECT_EQ(main().devices()->findExact("10.9.9.9:8009"), 0);
    EXPECT_EQ(main().devices()->count(), 2);
    EXPECT_TRUE(boxes_.empty());

    // Added again: saved once, asked again.
    const int heard = responder.searches();
    click(ids::addDeviceButton);
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return responder.searches() > heard; }, 3000));
    EXPECT_EQ(readText(devicesFile()), responder.target() + "\n");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(AddDevice, ABadAddressIsShownAndNothingIsSavedOrAsked) {
    const std::string texts[] = {
        "", "  ", "tv", "192.168.1.300", "192.168.1.2:70000", "http://192.168.1.2/", ansi("设备")};
    for (const std::string& text : texts) {
        boxes_.clear();
        answerPrompts(text);
        click(ids::addDeviceButton);
        ASSERT_EQ(boxes_.size(), 1u) << text;
        EXPECT_EQ(boxes_[0].text,
                  ansi("设备地址无效：请输入 IP 或 IP:端口，例如 192.168.1.20 或 192.168.1.20:1900"))
            << text;
        EXPECT_EQ(boxes_[0].caption, "Error");
        EXPECT_TRUE(boxes_[0].hasOwner);
    }
    EXPECT_FALSE(std::filesystem::exists(devicesFile()));
    EXPECT_TRUE(main().discoveryRuns().empty());
}

TEST_F(AddDevice, CancelChangesNothing) {
    answerPrompts(std::nullopt);
    click(ids::addDeviceButton);
    EXPECT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(std::filesystem::exists(devicesFile()));
    EXPECT_TRUE(main().discoveryRuns().empty());
}

// A devices file that cannot be written or is full: the box says the device is not saved, and it is asked
// this once all the same.
TEST_F(AddDevice, AnAddressTheFileCannotTakeIsShownAndAskedOnce) {
    discovery::testing::UnicastResponder responder(discovery::testing::answerFor("http://127.0.0.1:9/d.xml"));
    ASSERT_TRUE(responder.bound());
    answerPrompts(responder.target());

    // The config folder is a file: the devices file's folder cannot be made.
    writeFile("blocker", "x");
    useConfig(dir_ / "blocker");
    click(ids::addDeviceButton);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, ansi("无法写入设备文件 " + (dir_ / "blocker/mivuno/devices").string() + "：" +
                                   responder.target() + " 未保存，只搜索这一次"));
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return responder.searches() > 0; }, 3000));

    // 256 saved already.
    useConfig(dir_ / "full");
    std::string full;
    for (int i = 0; i < 256; ++i)
        full += "10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100) + "\n";
    std::filesystem::create_directories(devicesFile().parent_path());
    std::ofstream(devicesFile(), std::ios::binary) << full;
    const int heard = responder.searches();
    click(ids::addDeviceButton);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text,
              ansi("已保存的设备已满（最多 256 个）：" + responder.target() + " 未保存，只搜索这一次"));
    EXPECT_EQ(readText(devicesFile()), full);
    EXPECT_TRUE(ui::test::turnEventsUntil([&] { return responder.searches() > heard; }, 3000));
}

}  // namespace
}  // namespace mivuno::app::test
