// mivuno-cli addresses and serve, run as processes inside this test's own network namespace, where the test
// gives a veth interface and the loopback addresses of its own.
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace server_test;

namespace {

// The program's path, built in as a macro; every test here starts it as a separate process.
const std::string kCli = MIVUNO_CLI;

class CliVerbs : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, since all the tests read the same addresses.
    // The commands build on each other: v0 must exist before it can take an address. The order of
    // the "addr add" lines for v0 is also the order in which the tests expect its addresses back.
    static void SetUpTestSuite() {
        // scripts/netns-run gives us a namespace with only lo; these addresses exist only in it.
        const std::vector<std::vector<std::string>> setup = {
            {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
            {"ip", "link", "set", "v0", "up"},
            {"ip", "addr", "add", "192.168.1.7/24", "dev", "v0"},
            {"ip", "addr", "add", "10.0.0.5/24", "dev", "v0"},
            {"ip", "addr", "add", "169.254.10.20/16", "dev", "v0"},
            {"ip", "addr", "add", "10.0.0.9/24", "dev", "v0"},
            {"ip", "addr", "add", "127.0.0.2/8", "dev", "lo"},
        };
        // A fatal failure leaves the setup at the first command that fails, and its message names
        // the command, such as "link add".
        for (const auto& argv : setup) ASSERT_EQ(run(argv).status, 0) << argv[1] << " " << argv[2];
    }
};

}  // namespace

TEST_F(CliVerbs, AddressesInTheSystemsOrderAndThePickForADevice) {
    RunResult all = run({kCli, "addresses"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.output, "127.0.0.2\n192.168.1.7\n10.0.0.5\n10.0.0.9\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {{"--device", "10.0.0.20"}, 0, "10.0.0.5\n"},
        {{"--device", "192.168.1.50"}, 0, "192.168.1.7\n"},
        {{"--device", "192.168.2.9"}, 1, ""},
        {{"--device", "10.1.2"}, 2, ""},
        {{"--device"}, 2, ""},
        {{"extra"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kCli, "addresses"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run(argv);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.output, c.output) << c.args.back();
    }
}

TEST_F(CliVerbs, ServePrintsAnAddressPerLocalAddressAndEndsCleanlyOnSignals) {
    TempDir dir;
    const std::string file = dir.file("my clip.mp4");
    ASSERT_TRUE(writePatternFile(file, 100000));
    for (int sig : {SIGTERM, SIGINT}) {
        Child serve({kCli, "serve", file});
        std::vector<std::string> lines;
        for (int i = 0; i < 4; ++i) {
            auto line = serve.readLine(5000);
            ASSERT_TRUE(line);
            lines.push_back(*line);
        }
        // The port is not known beforehand, so it is taken from the first line and then required
        // in the other three: one port serves all the addresses. The blank in the file's name must
        // appear as %20.
        auto number = numberBetween(lines[0], "http://127.0.0.2:", "/my%20clip.mp4");
        ASSERT_TRUE(number) << lines[0];
        const std::string port = *number;
        EXPECT_EQ(lines[1], "http://192.168.1.7:" + port + "/my%20clip.mp4");
        EXPECT_EQ(lines[2], "http://10.0.0.5:" + port + "/my%20clip.mp4");
        EXPECT_EQ(lines[3], "http://10.0.0.9:" + port + "/my%20clip.mp4");

        const std::string out = dir.file("out");
        if (haveProgram("curl")) {
            // The range 100-199 includes both ends, so it asks for 100 bytes starting at offset
            // 100.
            RunResult fetched =
                run({"curl", "-sS", "--fail", "--max-time", "10", "-r", "100-199", "-o", out, lines[1]});
            EXPECT_EQ(fetched.status, 0);
            EXPECT_TRUE(readFile(out) == patternBytes(100, 100));
        }
        // A connection that sends nothing does not hold up the end.
        Child silent({"curl", "-sS", "--max-time", "20", "telnet://127.0.0.1:" + port});
        // curl keeps its idle connection for up to 20 seconds, so it is still open when the signal
        // arrives.
        serve.signal(sig);
        EXPECT_EQ(serve.wait(5000), 0) << "signal " << sig;
    }
}

TEST_F(CliVerbs, ServeWithoutOtherAddressesUsesLoopback) {
    TempDir dir;
    const std::string file = dir.file("a.mkv");
    ASSERT_TRUE(writeFile(file, "x"));
    // A namespace of its own in which lo is down and nothing else exists.
    Child serve({"unshare", "--net", kCli, "serve", file});
    auto line = serve.readLine(5000);
    ASSERT_TRUE(line);
    EXPECT_TRUE(numberBetween(*line, "http://127.0.0.1:", "/a.mkv")) << *line;
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.wait(5000), 0);
}

TEST_F(CliVerbs, ServeRefusesWhatItCannotServe) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dir.file("missing.mp4")}, std::vector<std::string>{dir.path()}}) {
        std::vector<std::string> argv{kCli, "serve"};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run(argv, 5000);
        EXPECT_EQ(r.status, 2) << args[0];  // bad input: nothing there, or a folder
        EXPECT_EQ(r.output, "");
    }
    // Exactly one file must be named: none and two are both refused with status 2.
    EXPECT_EQ(run({kCli, "serve"}, 5000).status, 2);
    EXPECT_EQ(run({kCli, "serve", "a", "b"}, 5000).status, 2);
}
