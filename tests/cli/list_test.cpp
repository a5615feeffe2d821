// mivuno-cli list, run as a user runs it: a copy of the binary in a scratch folder, so that the list file
// beside it is the test's own.
#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <filesystem>

using namespace mivuno::addrlist::testing;

namespace {

// status is the exit code, or -1 when the program did not exit by itself, for example when a
// signal ended it; no expected status in these tests is -1, so a crash always fails the
// comparison.
struct CliRun {
    int status;
    std::string out, err;
};

// GoogleTest builds a new fixture object for each test, so a list file or output written by one
// test cannot be seen by another.
class ListVerb : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(MIVUNO_CLI, cli);
        // The default option replaces the mode, so the copy ends up readable, writable and
        // executable by its owner whatever mode the source had.
        std::filesystem::permissions(cli, std::filesystem::perms::owner_all);
    }
    // args is pasted into the shell line unquoted, so the shell splits it at spaces and a file
    // name with a space would need its own quotes. Relative names resolve in the scratch folder
    // because of the cd. Each run overwrites the files stdout and stderr there, so their bytes are
    // copied into the result before the next run.
    CliRun run(const std::string& args) {
        // The user's own saved list comes first; a scratch data folder keeps the machine's out of the test.
        std::string command = "cd '" + dir.path() + "' && XDG_DATA_HOME='" + dir.file("data") + "' '" + cli +
                              "' " + args + " >stdout 2>stderr";
        // std::system returns a wait status, not an exit code: exit 1 arrives as 256 on Linux,
        // hence the macros below.
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(dir.file("stdout")),
                readBytes(dir.file("stderr"))};
    }
    // Must be declared before cli, whose initializer calls dir.file; members are initialized in
    // declaration order.
    ScratchDir dir{"list-verb"};
    std::string cli = dir.file("mivuno-cli");
};

TEST_F(ListVerb, ShowPrintsWhatTheWindowLoads) {
    CliRun builtin = run("list show");
    EXPECT_EQ(builtin.status, 0);
    EXPECT_EQ(builtin.out.substr(0, builtin.out.find('\n')),
              "CCTV1\thttp://iptv.example.net:8080/live/cctv1/index.m3u8\t");
    EXPECT_EQ(std::count(builtin.out.begin(), builtin.out.end(), '\n'), 8);
    EXPECT_NE(builtin.out.find("\n江苏卫视\thttp://[2001:db8::20]/"), std::string::npos);

    dir.write("tevaro.txt", fixture("utf8_mark.txt"));
    const std::string rows =
        "频道\t地址\t\nCCTV1\thttp://iptv.example.net/live/cctv1.m3u8\t\n"
        "湖南卫视\thttp://[2001:db8::10]/live/hunan.m3u8?a=1,b=2\t\n";
    EXPECT_EQ(run("list show").out, rows);
    dir.write("be.txt", fixture("utf16be_mark.txt"));
    CliRun named = run("list show be.txt");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, rows);
    EXPECT_EQ(named.err, "");

    std::filesystem::resize_file(dir.write("huge.txt", ""), std::size_t{600} << 20);
    CliRun huge = run("list show huge.txt");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, "");
    EXPECT_EQ(huge.err, "mivuno-cli list show: file too large: huge.txt\n");
}

// A file named to show that is not there, a folder or a FIFO is an error naming it and why, never the
// built-in channels (which only a missing list file of the window's own gives).
TEST_F(ListVerb, ShowOfNoListFileIsAnError) {
    std::filesystem::create_directory(dir.file("folder.txt"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string err;
    } cases[] = {
        {"missing.txt", "mivuno-cli list show: cannot open missing.txt: No such file or directory\n"},
        {"folder.txt",
         "mivuno-cli list show: not a regular file: folder.txt (a folder, a pipe or a device)\n"},
        {"fifo.txt", "mivuno-cli list show: not a regular file: fifo.txt (a folder, a pipe or a device)\n"},
    };
    for (const auto& c : cases) {
        CliRun r = run(std::string("list show ") + c.name);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST_F(ListVerb, ConvertImportsInOrderAndExportsByTheExtension) {
    dir.write("a.txt", "a1,http://same\r\na2,http://a2\r\n");
    dir.write("b.m3u8", "#EXTM3U\n#EXTINF:-1,b1\nhttp://b1\n#EXTINF:-1,b2\nhttp://same\n");
    CliRun plain = run("list convert a.txt b.m3u8 -o out.txt");
    EXPECT_EQ(plain.status, 0) << plain.err;
    // Each later file goes in front of the earlier ones, while rows within a file keep their
    // order: b1, b2, then a1, a2. Line ends are CRLF even for the rows that came from the LF file.
    EXPECT_EQ(readBytes(dir.file("out.txt")),
              "b1,http://b1\r\nb2,http://same\r\na1,http://same\r\na2,http://a2\r\n");
    CliRun deduped = run("list convert a.txt b.m3u8 --dedupe -o out.m3u8");
    EXPECT_EQ(deduped.status, 0) << deduped.err;
    EXPECT_EQ(readBytes(dir.file("out.m3u8")),
              "#EXTM3U\r\n#EXTINF:-1 ,a2\r\nhttp://a2\r\n#EXTINF:-1 ,b1\r\nhttp://b1\r\n"
              "#EXTINF:-1 ,b2\r\nhttp://same\r\n");
}

// The real-world lists of the address list's own tests.
std::string listFixture(const std::string& name) {
    return readBytes(std::string(MIVUNO_TEST_DIR) + "/../addrlist/fixtures/" + name);
}

// An M3U8 list with everything a provider puts in it, converted to M3U8, reads back the same; a Chinese TXT
// list with groups, several sources and labels likewise to TXT; show prints a line per source with its
// label, its headers and its group.
TEST_F(ListVerb, ConvertKeepsGroupsSourcesHeadersAndAttributes) {
    dir.write("a.m3u8", listFixture("provider_rich.m3u8"));
    ASSERT_EQ(run("list convert a.m3u8 -o b.m3u8").status, 0);
    ASSERT_EQ(run("list convert b.m3u8 -o c.m3u8").status, 0);
    // The second output is compared with the first, not with the input, since the first conversion
    // may change spacing or line ends. Equality alone would also hold if that conversion dropped
    // data, which is why the loop below looks for each kept piece in b.
    EXPECT_EQ(readBytes(dir.file("c.m3u8")), readBytes(dir.file("b.m3u8")));
    const std::string b = readBytes(dir.file("b.m3u8"));
    for (const char* kept :
         {"x-tvg-url=\"http://epg.example.net/e.xml.gz\"", "catchup-days=\"7\"",
          "#EXTVLCOPT:http-referrer=http://portal.example.net/", "#EXTHTTP:{",
          "#KODIPROP:inputstream.adaptive.license_type=clearkey",
          "http://b.example.net/cctv1/index.m3u8$备用",
          "|User-Agent=Special Agent&Referer=http://p.example.net/x", "group-title=\"央视\""})
        EXPECT_NE(b.find(kept), std::string::npos) << kept;
    EXPECT_EQ(run("list show a.m3u8").out, run("list show b.m3u8").out);

    dir.write("g.txt", listFixture("chinese_groups.txt"));
    ASSERT_EQ(run("list convert g.txt -o h.txt").status, 0);
    EXPECT_EQ(run("list show g.txt").out, run("list show h.txt").out);
    const std::string shown = run("list show g.txt").out;
    // The label stays attached to the address after the $, and the group fills the third column.
    EXPECT_NE(shown.find("湖南卫视\thttp://d.example.net/hn.m3u8$源1\t卫视频道\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("东方卫视\thttp://f.example.net/df.m3u8|User-Agent=Mozilla/5.0 "
                         "(X11)&Referer=http://f.example.net/\t卫视频道\n"),
              std::string::npos)
        << shown;
    // A group line of the TXT list names the group of its rows and must not show up as a row
    // itself.
    EXPECT_EQ(shown.find("#genre#"), std::string::npos);
}

TEST_F(ListVerb, ConvertFailures) {
    dir.write("a.txt", "a1,u1\r\n");
    dir.write("none.txt", "no comma\r\n");
    dir.write("headless.m3u8", "#EXTINF:-1,h\r\nhttp://h\r\n");
    struct Case {
        const char* args;
        int status;
        std::string err;  // the start of what stderr shows
        const char* out;  // the file that must (not) exist afterwards
        bool written;
    };
    const Case cases[] = {
        {"list convert a.txt missing.txt -o o1.txt", 1,
         "mivuno-cli list convert: cannot open missing.txt: No such file or directory\n", "o1.txt", false},
        {"list convert a.txt none.txt -o o2.txt", 1,
         "Error: none.txt holds no row; the files after it were not read\n", "o2.txt", false},
        {"list convert headless.m3u8 -o o3.txt", 1, "Error: headless.m3u8: File head error\n", "o3.txt",
         true},
        {"list convert a.txt -o o4.csv", 2, "mivuno-cli list convert: OUT must end in", "o4.csv", false},
        {"list convert a.txt -o no/such/o5.txt", 1,
         "mivuno-cli list convert: cannot create a file in the folder of no/such/o5.txt: No such file or "
         "directory\n",
         "no", false},
        {"list convert -o o6.txt", 2, "usage:", "o6.txt", false},
        {"list convert a.txt", 2, "usage:", "a.txt", true},
        {"list", 2, "usage:", "a.txt", true},
        {"list show a.txt b.txt", 2, "usage:", "a.txt", true},
    };
    for (const Case& c : cases) {
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
        EXPECT_EQ(std::filesystem::exists(dir.file(c.out)), c.written) << c.args;
    }
    EXPECT_EQ(readBytes(dir.file("o3.txt")), "h,http://h\r\n");
}

}  // namespace
