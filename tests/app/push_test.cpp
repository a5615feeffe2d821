// Device selection, the push from each of its three sources with its messages, local-file mode by dialog and
// by drop, and the media server that serves the pushed file, on the real window offscreen.
#include "window_fixture.h"

#include "app/commands.h"

#include "platform/net.h"
#include "platform/text.h"
#include "ui/icon.h"
#include "ui/list_view.h"
#include "ui/static_controls.h"
#include "ui/tab_control.h"

#include <QTest>
#include <QTreeView>

namespace mivuno::app::test {
namespace {

using Via = CastCall::Via;

class Push : public WindowTest {
  protected:
    ui::ListView addressList() {
        return main().window().find<ui::TabControl>(ids::sourceTabs).find<ui::ListView>(ids::addressList);
    }
    std::shared_ptr<const ui::Icon> shownIcon() {
        return main().window().find<ui::StaticIcon>(ids::deviceIcon).icon();
    }
    std::string label(int id) { return control(id).text(1000); }
    // A renderer with its description read, on the test's second local network.
    void addSelectedRenderer() {
        addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"TV", nullptr});
        selectEntry(0);
    }
};

TEST_F(Push, MessagesWhenThereIsNothingToPushTo) {
    // Whatever the source: the empty list is named first.
    selectTab(1);
    ASSERT_TRUE(push());
    selectTab(0);
    ASSERT_TRUE(push());
    addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"TV", nullptr});
    ASSERT_TRUE(push());
    selectEntry(0);
    selectTab(1);
    ASSERT_TRUE(push());  // tab 1 without a selected row

    const std::vector<std::string> texts = {ansi("投屏设备列表为空"), ansi("投屏设备列表为空"),
                                            ansi("请选择投屏设备"), ansi("没有选定地址")};
    ASSERT_EQ(boxes_.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(boxes_[i].text, texts[i]);
        EXPECT_EQ(boxes_[i].caption, "ERROR");
        EXPECT_TRUE(boxes_[i].hasOwner);
    }
    EXPECT_TRUE(cast_->calls.empty());
}

TEST_F(Push, EntryWithoutRecordDoesNothing) {
    addDevice({discovery::kUpnpRenderer, "", "10.0.0.21:80", u"", nullptr}, false);
    selectEntry(0);
    ASSERT_TRUE(push());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(cast_->calls.empty());
    EXPECT_EQ(label(ids::deviceNameLabel), ansi("投屏设备列表"));
}

TEST_F(Push, TypedTextGoesAsItStands) {
    addSelectedRenderer();
    control(ids::addressEdit).setText("http://typed.example/live.m3u8\n");
    ASSERT_TRUE(push());
    control(ids::addressEdit).setText("");
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 2u);
    // The edit holds its line breaks as CR LF: the line break goes with the address.
    EXPECT_EQ(cast_->calls[0].address, "http://typed.example/live.m3u8\r\n");
    EXPECT_EQ(cast_->calls[0].via, Via::upnp);
    EXPECT_EQ(cast_->calls[0].hostPort, "10.0.0.20:49152");
    EXPECT_EQ(cast_->calls[1].address, "");
}

TEST_F(Push, ListRowOfLowestIndexOnTabOneEvenInLocalFileMode) {
    addSelectedRenderer();
    answerOpenDialogs(std::vector<std::string>{writeFile("a.mp4", "x").string()});
    click(ids::localButton);
    ASSERT_FALSE(control(ids::addressEdit).isEnabled());
    selectTab(1);
    addressList().setSelected(3, true);
    addressList().setSelected(1, true);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    EXPECT_EQ(cast_->calls[0].address, "http://b.example/2.m3u8");
}

// A double click pushes its row; then Page Down and Page Up push the next and previous rows through the same
// push, and stop at the ends. A row whose source needs headers says that the device cannot send them, and the
// device is told the address alone.
TEST_F(Push, ZappingThroughTheListPushesRowAfterRow) {
    addSelectedRenderer();
    selectTab(1);
    auto* view = qobject_cast<QTreeView*>(widget(ids::addressList));
    ASSERT_TRUE(view);
    auto waitPushed = [&](std::size_t calls) {
        return ui::test::turnEventsUntil(
            [&] { return cast_->calls.size() == calls && !window_->pushRunning(); }, 15000);
    };
    // Page Down before any row was pushed is the view's own paging.
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_TRUE(cast_->calls.empty());
    auto doubleClick = [&](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    ASSERT_FALSE(view->visualRect(view->model()->index(1, 0)).isEmpty());
    doubleClick(1);
    ASSERT_TRUE(waitPushed(1));
    EXPECT_EQ(cast_->calls[0].address, "http://b.example/2.m3u8");
    for (auto [key, address] : {std::pair{Qt::Key_PageDown, "http://c.example/3.m3u8"},
                                std::pair{Qt::Key_PageDown, "http://d.example/4.m3u8"},
                                std::pair{Qt::Key_PageUp, "http://c.example/3.m3u8"}}) {
        const std::size_t before = cast_->calls.size();
        QTest::keyClick(view, key);
        ASSERT_TRUE(waitPushed(before + 1)) << address;
        EXPECT_EQ(cast_->calls.back().address, address);
    }
    QTest::keyClick(view, Qt::Key_PageDown);
    ASSERT_TRUE(waitPushed(5));
    QTest::keyClick(view, Qt::Key_PageDown);  // past the end: no push starts (a push starts at the key)
    EXPECT_FALSE(window_->pushRunning());
    EXPECT_EQ(cast_->calls.size(), 5u);
    EXPECT_EQ(addressList().firstSelected(), 3);

    addrlist::Channel headed;
    headed.setName("H2");
    headed.addSource(addrlist::Source{"http://h.example/2.m3u8", {{"Referer", "http://r/", {}}}, {}, {}});
    main().rows()->insertRow(0, headed);
    doubleClick(0);
    ASSERT_TRUE(waitPushed(6));
    EXPECT_EQ(cast_->calls.back().address, "http://h.example/2.m3u8");
    const std::string status = main().window().find<ui::StaticText>(ids::playbackStatusText).text(1000);
    EXPECT_NE(status.find(ansi(std::string(kHeadersNotSentText).c_str())), std::string::npos) << status;
}

TEST_F(Push, EachKindReachesItsOwnCast) {
    addDevice({discovery::kFlingReceiver, "10.0.0.40", "10.0.0.40:8009", u"Den", nullptr});
    addDevice({4, "10.0.0.41", "10.0.0.41:80", u"Odd", nullptr});
    control(ids::addressEdit).setText("http://x.example/a.m3u8");
    selectEntry(0);
    ASSERT_TRUE(push());
    selectEntry(1);
    ASSERT_TRUE(push());  // a kind of its own: nothing is sent
    ASSERT_EQ(cast_->calls.size(), 1u);
    EXPECT_EQ(cast_->calls[0].via, Via::fling);
    EXPECT_EQ(cast_->calls[0].address, "http://x.example/a.m3u8");
    EXPECT_TRUE(boxes_.empty());
}

// A Cast receiver is pushed to as the other kinds are: through its device port.
TEST_F(Push, ACastReceiverIsPushedToThroughItsPort) {
    addDevice({discovery::kCastReceiver, "10.0.0.42", "10.0.0.42:8009", u"Cast", nullptr, 8009});
    control(ids::addressEdit).setText("http://x.example/a.mp4");
    selectEntry(0);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    EXPECT_EQ(cast_->calls[0].hostPort, "10.0.0.42:8009");
    EXPECT_EQ(cast_->calls[0].address, "http://x.example/a.mp4");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Push, SelectionShowsNameIconAndTheAddressTheNextLocalPushCarries) {
    auto own = ui::iconFromImageBytes(pngBytes(Qt::red));
    ASSERT_TRUE(own);
    addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"客厅电视",
               std::make_shared<WindowIcon>(own)});
    // Its description has not arrived: no name, no icon, no ip yet (the address follows its hostPort).
    addDevice({discovery::kUpnpRenderer, "", "10.0.0.22:1400", u"", nullptr});
    addDevice({discovery::kFlingReceiver, "192.168.1.77", "192.168.1.77:8009", u"Den", nullptr});
    addDevice({discovery::kUpnpRenderer, "172.16.0.9", "172.16.0.9:80", u"Far", nullptr});

    selectEntry(0);
    EXPECT_EQ(label(ids::deviceNameLabel), ansi("客厅电视"));
    EXPECT_EQ(shownIcon(), own);
    EXPECT_EQ(label(ids::addressLabel), "10.0.0.7");

    selectEntry(1);
    EXPECT_EQ(label(ids::deviceNameLabel), "");
    EXPECT_EQ(shownIcon()->image(), ui::loadIcon(kFallbackIcon)->image());
    EXPECT_EQ(label(ids::addressLabel), "10.0.0.7");

    // A Fling receiver shows its own artwork, and the address of its /24 as a renderer would.
    selectEntry(2);
    EXPECT_EQ(label(ids::deviceNameLabel), "Den");
    EXPECT_EQ(shownIcon()->image(), ui::loadIcon(kFlingIcon)->image());
    EXPECT_EQ(label(ids::addressLabel), "192.168.1.5");

    // On no local /24: the address pushes keep using.
    selectEntry(3);
    EXPECT_EQ(label(ids::addressLabel), "192.168.1.5");
    EXPECT_EQ(main().currentServerAddress(), "192.168.1.5");
}

// Reads what the media server answers to a GET from 127.0.0.1 (it binds every local address).
std::string fetch(std::uint16_t port) {
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::tcpSocket();
    if (!platform::connectTo(socket, "127.0.0.1", port, 2000)) return {};
    platform::setReceiveTimeout(socket, 2000);
    platform::sendAll(socket, "GET /any HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string reply;
    char buffer[4096];
    for (;;) {
        platform::IoResult r = platform::receiveSome(socket, buffer, sizeof buffer);
        if (!r.ok()) break;
        reply.append(buffer, r.bytes);
    }
    return reply;
}

std::string bodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

TEST_F(Push, LocalFileIsServedUnderTheDevicesAddressAndRestartsTheServerOnce) {
    // A name with a space, Chinese and a character code page 936 cannot carry.
    const std::string content = "the clip's bytes";
    const std::string path = writeFile("clip 片 🎬.mp4", content).string();
    answerOpenDialogs(std::vector<std::string>{path});
    addSelectedRenderer();
    click(ids::localButton);
    ASSERT_EQ(openRequests_.size(), 1u);
    EXPECT_EQ(openRequests_[0].filterIndex, 0);
    ASSERT_EQ(openRequests_[0].filters.size(), 2u);
    // Every extension the media-type table lets a user push.
    EXPECT_EQ(openRequests_[0].filters[0].pattern,
              "*.mp4;*.m4v;*.mkv;*.webm;*.mov;*.avi;*.ts;*.m2ts;*.flv;*.mpg;*.mpeg;*.mp3;*.m4a;*.flac;*.jpg;"
              "*.jpeg;*.png");
    EXPECT_EQ(openRequests_[0].filters[1].pattern, "*.*");
    EXPECT_FALSE(openRequests_[0].several);
    EXPECT_FALSE(control(ids::addressEdit).isEnabled());
    EXPECT_EQ(editText(), platform::utf8ToAnsi(path));
    const std::uint16_t firstPort = server::mediaServerPort(main().mediaServer());
    ASSERT_NE(firstPort, 0);

    ASSERT_TRUE(push());
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 2u);
    // The device is on 10.0.0.0/24: the server came back there once, on the new listener's port.
    EXPECT_EQ(main().serverRestarts(), 1);
    EXPECT_EQ(main().currentServerAddress(), "10.0.0.7");
    const std::uint16_t port = server::mediaServerPort(main().mediaServer());
    ASSERT_NE(port, 0);
    const std::string expected =
        "http://10.0.0.7:" + std::to_string(port) + "/clip%20%E7%89%87%20%F0%9F%8E%AC.mp4";
    EXPECT_EQ(cast_->calls[0].address, expected);
    EXPECT_EQ(cast_->calls[1].address, expected);
    EXPECT_EQ(bodyOf(fetch(port)), content);
    EXPECT_EQ(label(ids::addressLabel), "10.0.0.7");

    // A device on no local /24 keeps the address of the last push.
    addDevice({discovery::kUpnpRenderer, "172.16.0.9", "172.16.0.9:80", u"Far", nullptr});
    selectEntry(1);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 3u);
    EXPECT_EQ(cast_->calls[2].address, expected);
    EXPECT_EQ(main().serverRestarts(), 1);
}

TEST_F(Push, PastedPathWithoutFolderIsTheWholeName) {
    answerOpenDialogs(std::vector<std::string>{writeFile("a.mp4", "x").string()});
    addSelectedRenderer();
    click(ids::localButton);
    control(ids::addressEdit).setText("movie 1.mkv");  // as Paste would put it
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    const std::uint16_t port = server::mediaServerPort(main().mediaServer());
    EXPECT_EQ(cast_->calls[0].address, "http://10.0.0.7:" + std::to_string(port) + "/movie%201.mkv");
}

TEST_F(Push, LocalAddressesAreListedAgainWhileThereAreNone) {
    window_.reset();
    auto lists = std::make_shared<std::vector<server::LocalAddressList>>(
        std::vector<server::LocalAddressList>{{}, {}, {"10.0.0.7"}});
    MainWindowOptions options;
    options.devicePorts = cast_->maker();
    options.listFilePath = listFile_.string();
    options.localAddresses = [lists] {
        server::LocalAddressList next = lists->front();
        if (lists->size() > 1) lists->erase(lists->begin());
        return next;
    };
    window_ = MainWindow::create(options);
    ASSERT_TRUE(window_);
    window_->show();
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return window_->window().isVisible(); }));
    answerOpenDialogs(std::vector<std::string>{writeFile("a.mp4", "x").string()});
    addSelectedRenderer();
    click(ids::localButton);

    // Still none: said, and nothing is sent with an empty host.
    ASSERT_TRUE(push());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, ansi("没有可用的本机网络地址"));
    EXPECT_EQ(boxes_[0].caption, "ERROR");
    EXPECT_TRUE(cast_->calls.empty());

    // The network has come up.
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    const std::uint16_t port = server::mediaServerPort(main().mediaServer());
    EXPECT_EQ(cast_->calls[0].address, "http://10.0.0.7:" + std::to_string(port) + "/a.mp4");
    EXPECT_EQ(label(ids::addressLabel), "10.0.0.7");
}

using LocalFileMode = Push;

TEST_F(LocalFileMode, CancelStartsTheServerAndChangesNothing) {
    answerOpenDialogs(std::nullopt);
    const std::string before = editText();
    click(ids::localButton);
    EXPECT_TRUE(server::mediaServerStarted(main().mediaServer()));
    EXPECT_EQ(editText(), before);
    EXPECT_TRUE(control(ids::addressEdit).isEnabled());
}

TEST_F(LocalFileMode, DropTakesTheFirstPushableFileInDropOrder) {
    const std::string text = writeFile("notes.txt", "x").string();
    const std::string subtitle = writeFile("talk.srt", "x").string();
    const std::string photo = writeFile("photo.jpg", "x").string();
    const std::string capitals = writeFile("HOLIDAY.MP4", "x").string();
    const std::string other = writeFile("other.mkv", "x").string();
    const std::string before = editText();

    // A subtitle is served beside its video, never pushed on its own.
    drop({text, subtitle});
    EXPECT_TRUE(server::mediaServerStarted(main().mediaServer()));
    EXPECT_EQ(editText(), before);
    EXPECT_TRUE(control(ids::addressEdit).isEnabled());

    drop({text, capitals, other});
    EXPECT_EQ(editText(), capitals);
    EXPECT_FALSE(control(ids::addressEdit).isEnabled());

    // Audio and images are pushed as videos are: the media-type table decides.
    drop({subtitle, photo, other});
    EXPECT_EQ(editText(), photo);

    // Onto the disabled edit again, and onto the device list: the window takes them all the same.
    drop({other});
    EXPECT_EQ(editText(), other);
    drop({capitals}, QPoint(60, 60));
    EXPECT_EQ(editText(), capitals);
}

}  // namespace
}  // namespace mivuno::app::test
