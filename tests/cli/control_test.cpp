// push (its judged replies and the wait for playback) and the control verbs, run as a user runs them against
// scripted loopback renderers: arguments, exit statuses, the lines on stdout and stderr, what the renderer
// got.
#include "cli_run.h"
#include "renderer_replies.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

using namespace mivuno;
using clitest::CliRun;
using clitest::runCli;
using testkit::Script;
using testkit::ScriptedServer;
using upnp::testing::actionReply;
using upnp::testing::faultReply;
using upnp::testing::poll;
using upnp::testing::positionReply;
using upnp::testing::takesPush;
using upnp::testing::transportReply;

namespace {

// The port comes from the running server, so the address can only be built once the ScriptedServer
// exists. It names the control path itself, and the scripts here begin straight with replies to
// actions.
std::string device(const ScriptedServer& renderer) {
    return "upnp://" + renderer.hostPort() + "/upnp/control/rendertransport1";
}

// Stops the server before reading what it received, so call this after runCli and after the last
// use of the renderer. The result has one entry per request in order of arrival, so a repeated
// action shows up as a repeated name.
std::vector<std::string> actions(ScriptedServer& renderer) {
    renderer.stop();
    std::vector<std::string> out;
    for (const auto& r : renderer.received()) out.push_back(upnp::testing::actionOf(r.bytes));
    return out;
}

// An empty part is found in every text, so an expectation of "" would pass whatever was printed.
// Tests that want silence compare with EXPECT_EQ instead.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The confirmation decides push's exit status: 0 playing, 1 refused, 3 unconfirmed or no answer. Playing
// takes an advancing position on our address; a duration, even one left from the previous media, proves
// nothing.
TEST(CliPushWait, ExitStatusFollowsTheConfirmation) {
    // Must stay equal to the address pushed in the loop below: the polls report it as the device's
    // current media, and a different one is expected to end as in holdsAnotherAddress.
    const std::string ours = "http://10.0.0.2/clip.mp4";
    Script plays;
    // The arguments are state, position, duration and the address held. Here the position goes 0,
    // 1, 2 seconds on our address, which is the evidence that gives status 0.
    poll(plays, "TRANSITIONING", "0:00:00", "0:00:00", ours);
    poll(plays, "PLAYING", "0:00:01", "0:00:30", ours);
    poll(plays, "PLAYING", "0:00:02", "0:00:30", ours);
    Script refuses;
    // One TRANSITIONING and then STOPPED counts as a refusal. In the next test eight TRANSITIONING
    // polls come before the STOPPED, and there push sends Play again instead of failing.
    poll(refuses, "TRANSITIONING", "0:00:00", "0:00:00", ours);
    poll(refuses, "STOPPED", "0:00:00", "0:00:00", ours);
    poll(refuses, "STOPPED", "0:00:00", "0:00:00", ours);
    Script neverAdvances;
    // The state says PLAYING but the position stays at 0:00:00, so the wait has to run out. Ten
    // equal polls keep replies coming during the one second that --wait 1 allows.
    for (int i = 0; i < 10; ++i) poll(neverAdvances, "PLAYING", "0:00:00", "0:00:00", ours);
    Script staleDuration;
    // Differs from neverAdvances only in the duration, 0:00:05 instead of 0:00:00, and must end
    // the same way, with status 3.
    for (int i = 0; i < 10; ++i) poll(staleDuration, "PLAYING", "0:00:00", "0:00:05", ours);
    Script foreign;
    // The position does advance, from 3 to 4 seconds, but on the previous media. A check of the
    // position alone would call this playing; the address turns it into status 1.
    poll(foreign, "PLAYING", "0:00:03", "0:00:20", "http://10.0.0.2/previous.mp4");
    poll(foreign, "PLAYING", "0:00:04", "0:00:20", "http://10.0.0.2/previous.mp4");
    struct Case {
        const char* name;
        Script confirm;  // the second connection: the polls
        std::vector<std::string> options;
        int status;
        std::string err;  // a part of stderr
    } cases[] = {
        {"plays", plays, {}, 0, "mivuno-cli push: playing (seen "},
        {"theStaleDurationTrap",
         staleDuration,
         {"--wait", "1"},
         3,
         "mivuno-cli push: playback not confirmed within 1 s (last seen: PLAYING, 0:00:00 / 0:00:05)\n"},
        {"holdsAnotherAddress",
         foreign,
         {},
         1,
         "error: the device did not take our address: it holds http://10.0.0.2/previous.mp4\n"},
        {"refusesAfterTransitioning", refuses, {}, 1, "error: the device did not play (STOPPED "},
        {"reportsPlayingButNeverAdvances",
         neverAdvances,
         {"--wait", "1"},
         3,
         "mivuno-cli push: playback not confirmed within 1 s (last seen: PLAYING, 0:00:00 / 0:00:00)\n"},
        {"faultWhilePolling",
         Script().answer(faultReply(716, "Resource not found")),
         {},
         1,
         "error: 716 Resource not found (the TV cannot reach the media)\n"},
        {"neverAnswers",
         Script().silent(),
         {"--wait", "1"},
         3,
         "mivuno-cli push: the device did not answer GetTransportInfo and GetPositionInfo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One script per connection, in order: the first takes the push, the second answers the
        // polls. Swapping them would hand poll replies to Stop and SetAVTransportURI.
        ScriptedServer renderer({takesPush(), c.confirm});
        std::vector<std::string> args = {"push", device(renderer), "http://10.0.0.2/clip.mp4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(has(run.err, c.err)) << run.err;
        // Even the success message belongs on stderr; push leaves stdout empty in each of these
        // cases.
        EXPECT_EQ(run.out, "");
    }
}

// A television that asks its user to allow this device (TRANSITIONING, fetching nothing): push says so on
// stderr, and once the television answered (STOPPED) it sends Play again and waits for the evidence.
TEST(CliPushWait, ATelevisionAskingToAllowIsSentPlayAgain) {
    const std::string ours = "http://10.0.0.2/clip.mp4";
    Script asks;
    // Long enough in TRANSITIONING for push to print its request to allow the device, yet without
    // failing or sending Play early.
    for (int i = 0; i < 8; ++i) poll(asks, "TRANSITIONING", "0:00:00", "0:00:00", ours);
    // Replies are handed out in order, so the one for the second Play has to follow the STOPPED
    // poll directly. One place earlier or later, a poll would receive the Play reply.
    poll(asks, "STOPPED", "0:00:00", "0:00:00", ours).answer(actionReply("Play"));
    poll(asks, "PLAYING", "0:00:00", "0:00:30", ours);
    poll(asks, "PLAYING", "0:00:01", "0:00:30", ours);
    ScriptedServer renderer({takesPush(), asks});
    const CliRun run = runCli({"push", device(renderer), ours, "--via", "direct"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "mivuno-cli push: allow this device on the TV\n")) << run.err;
    EXPECT_TRUE(has(run.err, "mivuno-cli push: playing (seen ")) << run.err;
    std::vector<std::string> expected = {"Stop", "SetAVTransportURI", "Play"};
    // Each poll is two requests. Eight TRANSITIONING polls and one STOPPED make nine pairs, then
    // comes the second Play, then two pairs for the PLAYING polls: 3 + 18 + 1 + 4 = 26 actions.
    for (int i = 0; i < 9; ++i) expected.insert(expected.end(), {"GetTransportInfo", "GetPositionInfo"});
    expected.push_back("Play");
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {"GetTransportInfo", "GetPositionInfo"});
    // Comparing the whole list also shows that the retry is a bare Play: no second Stop or
    // SetAVTransportURI goes with it.
    EXPECT_EQ(actions(renderer), expected);
}

TEST(CliPushWait, NoWaitReturnsAfterPlay) {
    // The second connection would never answer. If --no-wait polled after all, the run would meet
    // that silence and the polls would appear among the actions.
    ScriptedServer renderer({takesPush(), Script().silent()});
    const CliRun run = runCli({"push", device(renderer), "http://10.0.0.2/clip.mp4", "--no-wait"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(actions(renderer), (std::vector<std::string>{"Stop", "SetAVTransportURI", "Play"}));
}

// The replies to the push itself: a refusal reported with its code and no Play after it, a renderer still
// loading given its Play again, an HTTP error and silence never counted as done.
TEST(CliPushWait, JudgedPushReplies) {
    const std::string illegal = faultReply(714, "Illegal MIME-type");
    const std::string loading = faultReply(701, "Transition not available");
    // With --no-wait a single script covers the whole exchange. The actions column fixes how often
    // push retries: a 714 gets SetAVTransportURI sent once more and a second 714 ends the push,
    // while a 701 to Play gets Play sent once more.
    struct Case {
        const char* name;
        Script script;
        int status;
        std::string err;
        std::vector<std::string> actions;
    } cases[] = {
        {"illegalTypeTwice",
         Script().answer(actionReply("Stop")).answer(illegal).answer(illegal).pause(200),
         1,
         "error: 714 Illegal MIME-type (the TV does not accept this format)\n",
         {"Stop", "SetAVTransportURI", "SetAVTransportURI"}},
        {"illegalTypeThenTaken",
         Script()
             .answer(actionReply("Stop"))
             .answer(illegal)
             .answer(actionReply("SetAVTransportURI"))
             .answer(actionReply("Play")),
         0,
         "",
         {"Stop", "SetAVTransportURI", "SetAVTransportURI", "Play"}},
        {"playWhileLoading",
         Script()
             .answer(actionReply("Stop"))
             .answer(actionReply("SetAVTransportURI"))
             .answer(loading)
             .answer(actionReply("Play")),
         0,
         "",
         {"Stop", "SetAVTransportURI", "Play", "Play"}},
        {"httpErrorWithoutFault",
         Script()
             .answer(actionReply("Stop"))
             .answer(actionReply("SetAVTransportURI"))
             .answer(testkit::httpReply("", "", "500 Internal Server Error"))
             .pause(200),
         1,
         "error: HTTP 500 without a SOAP fault\n",
         {"Stop", "SetAVTransportURI", "Play"}},
        {"silentAfterStop",
         Script().answer(actionReply("Stop")).silent(),
         3,
         "error: no answer within 5 s\n",
         {"Stop", "SetAVTransportURI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The patience of 7000 ms lies above the 5 s after which push gives up in silentAfterStop.
        // With less, the server could end the exchange first and the expected message would not
        // come.
        ScriptedServer renderer({c.script}, {.patienceMs = 7000});
        const CliRun run = runCli({"push", device(renderer), "http://10.0.0.2/clip.mp4", "--no-wait"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(actions(renderer), c.actions);
    }
}

// A track that names no URI: the media's stands in for it.
TEST(CliControl, StatusPrintsTabSeparatedLines) {
    // Two conversions are checked besides the address: the position 0:00:07.250 prints without its
    // fraction as 0:00:07, and the escaped &amp; in the reply prints as a plain &.
    ScriptedServer renderer(
        {Script()
             .answer(transportReply("PLAYING"))
             .answer(positionReply("0:00:07.250", "0:00:30", ""))
             .answer(actionReply("GetMediaInfo", {{"CurrentURI", "http://10.0.0.2/a.mp4?x=1&amp;y=2"},
                                                  {"MediaDuration", "0:00:30"}}))});
    const CliRun run = runCli({"status", device(renderer)});
    EXPECT_EQ(run.status, 0) << run.err;
    // A upnp:// line names no RenderingControl: volume and mute are unknown.
    EXPECT_EQ(run.out,
              "state\tPLAYING\nposition\t0:00:07\nduration\t0:00:30\nvolume\t-\nmute\t-\n"
              "uri\thttp://10.0.0.2/a.mp4?x=1&y=2\n");
    // Exactly three requests: volume and mute are printed as "-" without anything being sent for
    // them.
    EXPECT_EQ(actions(renderer),
              (std::vector<std::string>{"GetTransportInfo", "GetPositionInfo", "GetMediaInfo"}));
}

// Both an empty value and NOT_IMPLEMENTED print as "-". Which request fails decides the outcome: a
// fault on GetMediaInfo, the third, leaves status 0 with a note on stderr, while a fault on the
// first ends the run with status 1 and no lines.
TEST(CliControl, StatusWithUnknownsAndFaults) {
    ScriptedServer renderer({Script()
                                 .answer(transportReply("NO_MEDIA_PRESENT"))
                                 .answer(positionReply("NOT_IMPLEMENTED", "", "NOT_IMPLEMENTED"))
                                 .answer(faultReply(401, "Invalid Action"))});
    const CliRun run = runCli({"status", device(renderer)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "state\tNO_MEDIA_PRESENT\nposition\t-\nduration\t-\nvolume\t-\nmute\t-\nuri\t-\n");
    EXPECT_EQ(run.err, "mivuno-cli status: GetMediaInfo: 401 Invalid Action\n");

    ScriptedServer refusing({Script().answer(faultReply(501, "Action Failed"))});
    const CliRun refused = runCli({"status", device(refusing)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: 501 Action Failed\n");
}

TEST(CliControl, TransportVerbs) {
    struct Case {
        std::vector<std::string> args;  // after the device
        const char* verb;
        std::string reply;
        int status;
        std::string err;
        std::string sent;  // a part of the request
    } cases[] = {
        {{}, "pause", actionReply("Pause"), 0, "", "#Pause\""},
        {{}, "resume", actionReply("Play"), 0, "", "<Speed>1</Speed>"},
        {{}, "stop", actionReply("Stop"), 0, "", "#Stop\""},
        {{"0:00:20"}, "seek", actionReply("Seek"), 0, "", "<Unit>REL_TIME</Unit><Target>0:00:20</Target>"},
        {{"1:02:03"},
         "seek",
         faultReply(710, "Seek mode not supported"),
         1,
         "error: 710 Seek mode not supported\n",
         "<Target>1:02:03</Target>"},
        {{},
         "pause",
         faultReply(701, "Transition not available"),
         1,
         "error: 701 Transition not available (the TV cannot do this right now; it may still be loading)\n",
         "#Pause\""},
        {{},
         "stop",
         testkit::httpReply("", "", "404 Not Found"),
         1,
         "error: Stop: HTTP 404 without a SOAP fault\n",
         "#Stop\""},
    };
    for (const Case& c : cases) {
        // Pause, stop and seek each occur twice, so the expected error is added to tell the cases
        // apart in a failure message.
        SCOPED_TRACE(std::string(c.verb) + " " + c.err);
        ScriptedServer renderer({Script().answer(c.reply)});
        std::vector<std::string> args = {c.verb, device(renderer)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        renderer.stop();
        const auto got = renderer.received();
        // An ASSERT, because got[0] is read next. It also shows that a control verb is sent once
        // only: pause does not repeat after a 701, unlike push with its Play.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(has(got[0].bytes, c.sent)) << got[0].bytes;
    }
}

TEST(CliControl, NoAnswerIsThreeAndARefusedConnectionOne) {
    // The server's patience of 5000 ms outlasts the 3 s the control verb waits, so it is the
    // client that gives up.
    ScriptedServer silent({Script().silent()}, {.patienceMs = 5000});
    const CliRun run = runCli({"stop", device(silent)});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "mivuno-cli stop: no answer from " + silent.hostPort() + " to Stop (no answer within 3 s)\n");

    // Nothing listens on this port, so the connection fails outright. That is a failure, status 1,
    // and not the status 3 of a device that accepts and stays silent.
    const std::string closed = "upnp://127.0.0.1:" + std::to_string(testkit::unusedLoopbackPort()) + "/ctl";
    const CliRun refused = runCli({"pause", closed});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "error: Pause: could not connect\n");
}

TEST(CliControl, UsageErrors) {
    const std::string dev = "upnp://127.0.0.1:9/ctl";
    // Several cases sit just past a limit: volume 101 and -1 around the range 0 to 100, and
    // 0:61:00 with its minutes above 59. Others have a missing or extra argument, an address
    // without a path, or a scheme the verb does not take.
    const std::vector<std::vector<std::string>> cases = {
        {"status"},
        {"status", dev, "extra"},
        {"pause", "fling://127.0.0.1:9"},
        {"stop", "upnp://127.0.0.1:9"},
        {"seek", dev},
        {"seek", dev, "soon"},
        {"seek", dev, "0:61:00"},
        {"volume", dev, "101"},
        {"volume", dev, "-1"},
        {"volume", dev, "loud"},
        {"mute", dev},
        {"mute", dev, "yes"},
        {"resume", "ftp://127.0.0.1:9/x"},
    };
    for (const auto& args : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << (args.size() > 2 ? args[2] : "");
        // The verb must follow directly after "usage:", so the text shown has to start with the
        // verb that was typed, not with a general list.
        EXPECT_TRUE(has(run.err, "usage:\n  mivuno-cli " + args[0])) << run.err;
    }
}

TEST(CliControl, HelpListsEveryVerbAndTheExitStatuses) {
    const CliRun run = runCli({"--help"});
    EXPECT_EQ(run.status, 0);
    // Each piece is searched for separately, so their order is not checked. A piece ending in a
    // newline fixes the end of its line; the push line has none, so further options may follow it.
    for (const char* line :
         {"  mivuno-cli push DEVICE ADDRESS|FILE [--wait S | --no-wait] [--subtitles SUBFILE] [--port N]",
          "  mivuno-cli status DEVICE\n", "  mivuno-cli pause DEVICE\n", "  mivuno-cli resume DEVICE\n",
          "  mivuno-cli stop DEVICE\n", "  mivuno-cli seek DEVICE H:MM:SS\n",
          "  mivuno-cli volume DEVICE [0-100]\n", "  mivuno-cli mute DEVICE on|off\n",
          "  mivuno-cli search [--seconds N] [--host IP] [--long]\n", "  0  done", "  1  refused or failed",
          "  2  usage error", "  3  no answer in time"})
        EXPECT_TRUE(has(run.out, line)) << line;
}
