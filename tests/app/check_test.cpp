// The channel check in the window, against the check tests' loopback farm: the state column fills with each
// row's verdict, rows put in, removed or edited during a run keep their own state, a second press of Check
// stops the run, and Remove dead removes exactly the rows found dead.
#include "check_farm.h"
#include "window_fixture.h"

#include "app/commands.h"

#include "ui/list_view.h"
#include "ui/progress_bar.h"
#include "ui/tab_control.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QTreeView>

#include <chrono>
#include <fstream>
#include <iterator>

namespace mivuno::app::test {
namespace {

struct RowState {
    std::string name;
    std::string state;  // the state column's text
    std::string tip;    // its tool tip
    bool operator==(const RowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowState& r) {
    return out << "{" << r.name << ", " << r.state << ", " << r.tip << "}";
}

class WindowCheck : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override {
        // Silent channels end in a time-out soon; the rest answer at once or after a set delay.
        options.check.timeoutMs = 2500;
    }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_GT(check::testing::farm().http, 0);
        list().deleteAll();
        selectTab(1);
    }
    ui::ListView list() {
        return main().window().find<ui::TabControl>(ids::sourceTabs).find<ui::ListView>(ids::addressList);
    }
    QAbstractItemModel* model() { return qobject_cast<QTreeView*>(widget(ids::addressList))->model(); }
    void put(const std::vector<std::pair<std::string, std::string>>& rows, int at = 1 << 30) {
        std::vector<addrlist::Channel> in;
        for (const auto& [name, address] : rows) in.push_back({name, address});
        main().rows()->insertRows(at, std::move(in));
    }
    std::string url(const std::string& path) { return check::testing::farm().url(path); }
    std::string silent() { return "http://127.0.0.1:" + std::to_string(check::testing::farm().silent) + "/"; }
    std::vector<RowState> states() {
        std::vector<RowState> out;
        for (int r = 0; r < list().count(); ++r)
            out.push_back({list().text(r, 0, 1000), model()->index(r, 3).data().toString().toStdString(),
                           model()->index(r, 3).data(Qt::ToolTipRole).toString().toStdString()});
        return out;
    }
    int rowNamed(const std::string& name) {
        for (int r = 0; r < list().count(); ++r)
            if (list().text(r, 0, 1000) == name) return r;
        return -1;
    }
    bool waitForEnd() {
        return ui::test::turnEventsUntil([&] { return !main().checkRunning(); }, 15000);
    }
    ui::ProgressBar bar() { return main().window().find<ui::ProgressBar>(ids::checkProgress); }

    void expectOneCertificateQuestion(bool yes) {
        const check::testing::Farm& f = check::testing::farm();
        ASSERT_GT(f.https, 0);
        yes_ = yes;
        const std::string plaintext = "https://127.0.0.1:" + std::to_string(f.tls) + "/x";  // no TLS at all
        put({{"self-signed", f.secureUrl("/ts")}, {"plaintext", plaintext}, {"dead", url("/status/404")}});
        click(ids::checkButton);
        ASSERT_TRUE(ui::test::turnEventsUntil(
            [&] { return questions_.size() == 1 && !main().checkRunning(); }, 15000));
        EXPECT_EQ(questions_[0].text,
                  ansi("有频道的证书无法验证（可能是自签名证书）。是否接受这些证书并重新检查？"));
        EXPECT_EQ(questions_[0].caption, ansi("检测"));
        const std::vector<RowState> expected{
            yes ? RowState{"self-signed", "正常", "mpeg-ts"} : RowState{"self-signed", "失效", "tls"},
            {"plaintext", "失效", "tls"},
            {"dead", "失效", "http 404"}};
        EXPECT_EQ(states(), expected);
        // The next run keeps the answer.
        click(ids::checkButton);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(states(), expected);
        EXPECT_EQ(questions_.size(), 1u);
        EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    }
};

TEST_F(WindowCheck, TheStateColumnFillsAndRowsChangedMidRunKeepTheirOwnState) {
    put({{"fast ok", url("/ts")},
         {"fast dead", url("/status/404")},
         {"late ok", url("/delay.ts?ms=1500")},
         {"late dead", silent()},
         {"edited", url("/delay.ts?ms=1500&row=edited")}});
    click(ids::checkButton);
    ASSERT_TRUE(main().checkRunning());
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().maximum(), 5);

    // The fast rows' verdicts come while the others are still under way.
    ASSERT_TRUE(
        ui::test::turnEventsUntil([&] { return list().markKind(rowNamed("fast dead")) == kMarkDead; }));
    ASSERT_TRUE(main().checkRunning());
    EXPECT_EQ(states()[1], (RowState{"fast dead", "失效", "http 404"}));
    // Meanwhile: rows come in at the top (as an import puts them), the dead row goes, a row is edited.
    put({{"imported", url("/ts?imported")}}, 0);
    click(ids::removeDeadButton);
    ASSERT_TRUE(list().setText(rowNamed("edited"), 1, url("/ts?now-another")));

    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(states(), (std::vector<RowState>{{"imported", "", ""},
                                               {"fast ok", "正常", "mpeg-ts"},
                                               {"late ok", "正常", "mpeg-ts"},
                                               {"late dead", "失效", "time-out"},
                                               {"edited", "", ""}}));

    // Remove dead takes exactly the rows found dead, and the list is saved without them.
    click(ids::removeDeadButton);
    EXPECT_EQ(states(), (std::vector<RowState>{{"imported", "", ""},
                                               {"fast ok", "正常", "mpeg-ts"},
                                               {"late ok", "正常", "mpeg-ts"},
                                               {"edited", "", ""}}));
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !main().savingList(); }));
    std::ifstream file(dir_ / "data" / "mivuno" / "tevaro.txt", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("late ok,"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("dead"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(ansi("失效")), std::string::npos) << saved;
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
}

// A source that answers but cannot keep up with its own bitrate is 卡顿, alive (Remove dead keeps it); the
// tool tip of a checked source gives its resolution and throughput beside its kind.
TEST_F(WindowCheck, ASlowSourceIsStutteringAndTheTipTellsTheQuality) {
    put({{"slow", url("/rank/slow.m3u8")}, {"hd", url("/rank/fast.m3u8")}, {"dead", url("/status/404")}});
    click(ids::checkButton);
    ASSERT_TRUE(waitForEnd());
    const std::vector<RowState> got = states();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(list().markKind(0), kMarkSlow);
    struct Want {
        const char* name;
        const char* state;
        const char* tipStart;
    } want[] = {
        {"slow", "卡顿", "hls · 1080p · "}, {"hd", "正常", "hls · 720p · "}, {"dead", "失效", "http 404"}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].state, want[i].state);
        EXPECT_EQ(got[i].tip.rfind(want[i].tipStart, 0), 0u) << got[i];
        if (i < 2) {
            EXPECT_EQ(got[i].tip.substr(got[i].tip.size() - 3), "B/s") << got[i];
        }
    }
    click(ids::removeDeadButton);
    EXPECT_EQ(list().count(), 2);
}

// Every source is checked with its own headers: a channel is alive when one source is, and a push of it
// then goes to its first source not found dead.
TEST_F(WindowCheck, ARowIsAliveWhenOneOfItsSourcesIsAndIsPushedByIt) {
    main().rows()->deleteAll();
    addrlist::Channel both("both", url("/status/404"));
    both.addSource(addrlist::Source{url("/ts?second"), {{"User-Agent", "Player/1", {}}}, "B", {}});
    addrlist::Channel none("none", url("/status/404"));
    none.addSource(addrlist::Source{url("/status/410"), {}, {}, {}});
    main().rows()->insertRows(0, {both, none});
    click(ids::checkButton);
    EXPECT_EQ(bar().maximum(), 4);  // a step per source
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(states(), (std::vector<RowState>{{"both", "正常", "mpeg-ts"}, {"none", "失效", "http 404"}}));

    addDevice({discovery::kUpnpRenderer, "10.0.0.20", "10.0.0.20:49152", u"TV", nullptr});
    selectEntry(0);
    selectTab(1);
    list().setSelected(0, true);
    ASSERT_TRUE(push());
    ASSERT_EQ(cast_->calls.size(), 1u);
    EXPECT_EQ(cast_->calls[0].address, url("/ts?second"));
}

TEST_F(WindowCheck, ASecondPressStopsTheRunAndANewRunStartsAfresh) {
    for (int i = 0; i < 6; ++i) put({{"silent " + std::to_string(i), silent() + std::to_string(i)}});
    put({{"fast ok", url("/ts")}});
    click(ids::checkButton);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return list().markKind(rowNamed("fast ok")) == kMarkOk; }));
    // Stopped long before the silent channels' time-out: they get no state.
    QElapsedTimer took;
    took.start();
    click(ids::checkButton);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !main().checkRunning(); }, 2000));
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_FALSE(bar().isVisible());
    const std::vector<RowState> after = states();
    EXPECT_EQ(after.back(), (RowState{"fast ok", "正常", "mpeg-ts"}));
    for (std::size_t i = 0; i + 1 < after.size(); ++i) EXPECT_EQ(after[i].state, "") << after[i].name;

    // A new run clears the old states and checks every row again.
    click(ids::checkButton);
    ASSERT_TRUE(main().checkRunning());
    EXPECT_EQ(states().back().state, "");
    ASSERT_TRUE(waitForEnd());
    for (const RowState& r : states()) EXPECT_EQ(r.state, r.name == "fast ok" ? "正常" : "失效") << r.name;
}

// Sources that fail only on their certificate bring one question at the end of a run; yes checks them again
// accepting any certificate, and either answer holds for the window's later runs without asking again.
TEST_F(WindowCheck, CertificatesThatCannotBeVerifiedAreCheckedAgainWhenAccepted) {
    expectOneCertificateQuestion(true);
}

TEST_F(WindowCheck, CertificatesRefusedOnceAreNotAskedAboutAgain) {
    expectOneCertificateQuestion(false);
}

TEST_F(WindowCheck, TabZeroHidesTheBarWhileARunGoesOn) {
    put({{"silent", silent()}});
    click(ids::checkButton);
    ASSERT_TRUE(bar().isVisible());
    selectTab(0);
    EXPECT_FALSE(bar().isVisible());
    selectTab(1);
    EXPECT_TRUE(bar().isVisible());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(states(), (std::vector<RowState>{{"silent", "失效", "time-out"}}));
}

// Channels that wait on a silent peer far longer than the test runs.
class WindowCheckLong : public WindowCheck {
  protected:
    void configure(MainWindowOptions& options) override { options.check.timeoutMs = 600'000; }
};

// Closing the window while the check's channels wait on a silent peer ends the window at once: the check is
// stopped and its threads and the delivery's worker are joined, none waiting for the GUI thread that joins.
TEST_F(WindowCheckLong, ClosingWhileChannelsWaitOnASilentPeerEndsTheWindowAtOnce) {
    put({{"multicast", "udp://@239.1.1.1:1234"}, {"silent", silent()}, {"silent too", silent() + "b"}});
    click(ids::checkButton);
    // The skipped channel's verdict has come: the silent ones are inside their network calls.
    ASSERT_TRUE(
        ui::test::turnEventsUntil([&] { return list().markKind(rowNamed("multicast")) == kMarkSkipped; }));
    EXPECT_EQ(states()[0], (RowState{"multicast", "跳过", "multicast"}));
    EXPECT_TRUE(main().checkRunning());
    const auto start = std::chrono::steady_clock::now();
    window_.reset();
    // A bound far below the channels' own time-out: the window did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace mivuno::app::test
