// mivuno-cli list check, run as a user runs it, against the loopback farm.
#include "check_farm.h"
#include "child_process.h"
#include "environment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <fstream>
#include <sstream>

using namespace mivuno::check::testing;
using mivuno::testkit::readFile;

namespace {

// The exit code is 0, 1 or 2 in these tests, or -1 if the shell did not exit normally.
struct CliRun {
    int status;
    std::string out, err;
};

// Splits at line feeds only: a carriage return stays at the end of its line, a final line feed
// adds no empty line, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string at(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/x";
}

// Each test gets a fixture of its own and so a folder of its own. A test writes its lists there,
// runs the program inside it, and reads back the two output streams and the files written.
class ListCheck : public ::testing::Test {
  protected:
    // Binary mode keeps the line endings as given. The stream is a temporary, closed at the end of
    // the statement, so the file is complete before the program starts.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
    }
    // The arguments go to the shell unquoted, so a test can use quotes and $(printf ...) in them,
    // and must quote whatever holds spaces. The cd lets lists be named without a path. Both
    // streams go to files, so the program does not write to a terminal, and each run overwrites
    // those of the run before.
    CliRun run(const std::string& args) {
        std::string command =
            "cd '" + dir.path() + "' && '" MIVUNO_CLI "' list check " + args + " >stdout 2>stderr </dev/null";
        int raw = std::system(command.c_str());
        // system() gives a wait status, not an exit code, hence the macros. An output file that
        // cannot be read counts as empty.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir.file("stdout")).value_or(""),
                readFile(dir.file("stderr")).value_or("")};
    }
    mivuno::testkit::TempDir dir{"mivuno-list-check"};
};

TEST_F(ListCheck, LinesInListOrderWithParallel512) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // 600 channels that answer after 0 to 199 ms, in an order unlike the list's, every tenth of them dead.
    std::string list = "#EXTM3U\n";
    std::string expected;
    // The index 3 of every ten is dead: 60 of 600, leaving 540 ok. As 37 shares no factor with
    // 200, each 200 channels in a row use every delay from 0 to 199 once: channel 5 waits 185 ms
    // and channel 6 only 22, so answers come back out of order. The index in the query keeps the
    // addresses distinct.
    for (int i = 0; i < 600; ++i) {
        std::string name = "频道 " + std::to_string(i);
        std::string address =
            i % 10 == 3 ? f.url("/status/404?i=" + std::to_string(i))
                        : f.url("/delay.ts?ms=" + std::to_string(i * 37 % 200) + "&i=" + std::to_string(i));
        list += "#EXTINF:-1 tvg-id=\"x\",";
        list += name + "\n" + address + "\n";
        expected += (i % 10 == 3 ? "dead\thttp 404\t" : "ok\tmpeg-ts\t") + name + "\t" + address + "\n";
    }
    write("big.m3u", list);
    // All the addresses lie on the one farm, so --per-host is raised along with --parallel.
    CliRun r = run("big.m3u --parallel 512 --per-host 512 --timeout 30");
    EXPECT_EQ(r.status, 1) << r.err;
    // The milliseconds vary; everything else is literal.
    std::string got;
    for (const std::string& line : lines(r.out)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        // getline gives no field after a trailing tab, so the count of ten below also requires the
        // last column to be filled.
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        // VERDICT DETAIL MS NAME ADDRESS, then FIRST_BYTE_MS THROUGHPUT BITRATE RESOLUTION CODECS.
        ASSERT_EQ(fields.size(), 10u) << line;
        // Needed beside the digit test, since all_of is true for an empty range.
        EXPECT_FALSE(fields[2].empty());
        EXPECT_TRUE(std::all_of(fields[2].begin(), fields[2].end(), ::isdigit)) << line;
        got += fields[0] + "\t" + fields[1] + "\t" + fields[3] + "\t" + fields[4] + "\n";
    }
    // One comparison covers order, completeness and duplicates, because the expected text was
    // built in list order.
    EXPECT_EQ(got, expected);
    // Not a terminal: a line each time another tenth is done (one batch of results may finish two), then the
    // summary.
    std::vector<std::string> err = lines(r.err);
    // At least one progress line, the 100 % line and the summary; this also keeps the indexing
    // from the end below in range. The upper bound is ten tenths plus the summary.
    ASSERT_GE(err.size(), 3u) << r.err;
    EXPECT_LE(err.size(), 11u) << r.err;
    // Leaves out the last two lines, which are checked on their own. Written as an addition
    // because the size is unsigned.
    for (std::size_t i = 0; i + 2 < err.size(); ++i)
        EXPECT_NE(err[i].find(" of 600 ("), std::string::npos) << err[i];
    EXPECT_EQ(err[err.size() - 2], "checked 600 of 600 (100 %)");
    // rfind from position 0 matches only at the start of the line; the time after "in" varies.
    EXPECT_EQ(err.back().rfind("checked 600: ok 540, dead 60, skipped 0 in ", 0), 0u) << err.back();
}

TEST_F(ListCheck, OutputKeepsTheChannelsNotFoundDead) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // The header row is read as a channel like any other, so the two lists hold six sources: the
    // header, the HTML page and the refused port are dead, the multicast address is skipped, and
    // two are ok.
    write("a.txt", "名称,地址\r\n直播," + f.url("/live.m3u8") + "\r\n坏的," + f.url("/html") +
                       "\r\n组播,udp://@239.1.1.1:1234\r\n");
    write("b.m3u8",
          "#EXTM3U\n#EXTINF:-1,拒绝\n" + at(f.refused) + "\n#EXTINF:-1,片段\n" + f.url("/ts") + "\n");
    // Several lists are checked in the order given and written to one file.
    CliRun r = run("a.txt b.m3u8 --timeout 5 --user-agent 'Test Agent' -o kept.m3u8");
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out;
    EXPECT_EQ(out[0].substr(0, 5), "dead\t");  // the header row's "地址" is no address
    EXPECT_EQ(out[1].substr(0, 7), "ok\thls\t");
    EXPECT_EQ(out[2].substr(0, 15), "dead\tnot media\t");
    // A skipped source is never measured, so it shows 0 ms and a dash in each of the five stream
    // columns.
    EXPECT_EQ(out[3], "skipped\tmulticast\t0\t组播\tudp://@239.1.1.1:1234\t-\t-\t-\t-\t-");
    EXPECT_EQ(out[4].substr(0, 13), "dead\trefused\t");
    EXPECT_EQ(out[5].substr(0, 11), "ok\tmpeg-ts\t");
    // The extension of OUT picks the format: rows read from the TXT list come out as M3U entries,
    // with CRLF endings. The skipped source is kept, since only dead ones are dropped.
    EXPECT_EQ(readFile(dir.file("kept.m3u8")),
              "#EXTM3U\r\n#EXTINF:-1 ,直播\r\n" + f.url("/live.m3u8") +
                  "\r\n#EXTINF:-1 ,组播\r\nudp://@239.1.1.1:1234\r\n#EXTINF:-1 ,片段\r\n" + f.url("/ts") +
                  "\r\n");
    EXPECT_NE(r.err.find("checked 6: ok 2, dead 3, skipped 1 in "), std::string::npos) << r.err;

    // None dead: exit 0, and a TXT list written.
    write("good.txt", "片段," + f.url("/ts") + "\n");
    CliRun good = run("good.txt -o kept.txt");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(readFile(dir.file("kept.txt")), "片段," + f.url("/ts") + "\r\n");
}

// Exit code 2 is for a run that could not be carried out, as against 1 for one that found
// something dead.
TEST_F(ListCheck, BadInputIsExit2AndChecksNothing) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // The address is on the farm, which counts requests, so a fetch made by any of the rows below
    // shows up at the end.
    write("a.txt", "a," + f.url("/seg/never.ts") + "\n");
    write("none.txt", "no comma here\n");
    write("list.csv", "a,b\n");
    std::string ts;
    // Twenty packets of 188 bytes, 4 of header and 184 of zeros. The explicit size 4 keeps the
    // zero byte in the header.
    for (int i = 0; i < 20; ++i) ts += std::string("\x47\x40\x00\x10", 4) + std::string(184, '\0');
    write("video.m3u8", ts);
    write("words.m3u8", "no list here\n");
    // Comparing only the start lets a row leave out the rest of a longer message; rows that end in
    // a line feed fix the whole first line.
    const struct {
        const char* args;
        const char* err;  // the start of stderr
    } cases[] = {
        {"missing.txt", "mivuno-cli list check: missing.txt: cannot open file\n"},
        {"a.txt missing.m3u8", "mivuno-cli list check: missing.m3u8: cannot open file\n"},
        {"none.txt", "mivuno-cli list check: none.txt holds no row\n"},
        {"list.csv", "mivuno-cli list check: IN must end in"},
        {".", "mivuno-cli list check: IN must end in"},
        {"", "mivuno-cli list check: no list file given\n"},
        {"a.txt --parallel 0", "mivuno-cli list check: --parallel takes a whole number from 1 to 512\n"},
        {"a.txt --parallel 513", "mivuno-cli list check: --parallel takes"},
        {"a.txt --parallel 8x", "mivuno-cli list check: --parallel takes"},
        {"a.txt --timeout 0", "mivuno-cli list check: --timeout takes seconds above 0"},
        {"a.txt --timeout", "mivuno-cli list check: --timeout needs a value\n"},
        {"a.txt --bogus", "mivuno-cli list check: unknown option --bogus\n"},
        {"a.txt -o out.csv", "mivuno-cli list check: OUT must end in \".txt\" or \".m3u8\": out.csv\n"},
        {"a.txt --per-host 0", "mivuno-cli list check: --per-host takes a whole number from 1 to 512\n"},
        {"a.txt --per-host", "mivuno-cli list check: --per-host needs a value\n"},
        // A line break would end the User-Agent header and start one of its own.
        {"a.txt --user-agent \"$(printf 'UA\\r\\nX-Token: t2')\"",
         "mivuno-cli list check: --user-agent holds a control character\n"},
        {"a.txt --user-agent \"$(printf 'UA\\nX')\"",
         "mivuno-cli list check: --user-agent holds a control character\n"},
        // OUT is settled before anything is asked for: one that cannot be written, or one of the INs.
        {"a.txt -o no/such/folder/out.txt", "mivuno-cli list check: cannot write no/such/folder/out.txt\n"},
        {"a.txt -o .", "mivuno-cli list check: OUT must end in"},
        {"a.txt -o ./a.txt", "mivuno-cli list check: OUT is one of the lists read: ./a.txt"},
        // A video named as a list.
        {"video.m3u8", "mivuno-cli list check: video.m3u8 is not a text list\n"},
        {"words.m3u8", "mivuno-cli list check: words.m3u8 is no M3U list"},
    };
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        // substr cuts at the end of a shorter text, so missing output fails the comparison and
        // does not throw.
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << c.args;
    }
    EXPECT_EQ(f.hits("/seg/never.ts"), 0);
    // The row with ./a.txt names the input by another path, so the program has to see that both
    // are one file.
    EXPECT_EQ(readFile(dir.file("a.txt")), "a," + f.url("/seg/never.ts") + "\n")
        << "an IN is never written over";
}

TEST_F(ListCheck, AChannelLivesOnWithTheSourcesNotFoundDead) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // Consecutive lines of one name are one channel with several sources.
    write("multi.txt", "两源," + f.url("/status/404") + "\n两源," + f.url("/ts") + "\n全坏," +
                           f.url("/html") + "\n全坏," + f.url("/status/410") + "\n");
    CliRun r = run("multi.txt --timeout 5 -o kept.txt");
    EXPECT_EQ(r.status, 1) << r.err;  // 全坏 has no source left
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;  // a line per source
    EXPECT_EQ(out[0].substr(0, 14), "dead\thttp 404\t");
    EXPECT_EQ(out[1].substr(0, 11), "ok\tmpeg-ts\t");
    // The live channel loses only its dead source, while the channel with no source left is gone
    // altogether.
    EXPECT_EQ(readFile(dir.file("kept.txt")), "两源," + f.url("/ts") + "\r\n");
    EXPECT_NE(r.err.find("channels: 1 of 2 dead"), std::string::npos) << r.err;

    // One live source is enough: exit 0. --in-place writes over the list that was read.
    write("one.txt", "两源," + f.url("/status/404") + "\n两源," + f.url("/ts") + "\n");
    CliRun again = run("one.txt --timeout 5 -o one.txt --in-place");
    // The exit code follows channels, not sources: one source is dead here, yet no channel is.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readFile(dir.file("one.txt")), "两源," + f.url("/ts") + "\r\n");
}

TEST_F(ListCheck, AListCheckedWithoutANetworkIsNotWritten) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // The test's namespace has no route to 0.0.0.0/8: every source fails on this machine's network.
    const std::string list = "一,http://0.0.0.1:8/a\n二,http://0.0.0.2:8/b\n二,http://0.0.0.3:8/c\n";
    write("list.txt", list);
    // --in-place allows writing over the input, so only the failed network can be what keeps the
    // list as it was.
    CliRun r = run("list.txt --timeout 5 -o list.txt --in-place");
    EXPECT_EQ(r.status, 2) << r.err;
    // The results are still printed; it is the file that is withheld, and the exit code is 2
    // instead of 1.
    EXPECT_EQ(lines(r.out).size(), 3u) << r.out;
    EXPECT_EQ(lines(r.out).at(0).substr(0, 17), "dead\tunreachable\t");
    EXPECT_NE(
        r.err.find("mivuno-cli list check: every source failed on this machine's network (no name lookup, "
                   "no route): list.txt not written\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir.file("list.txt")), list);

    // A source that answers: the network is there, and the dead channels are the list's own.
    write("mixed.txt", "一,http://0.0.0.1:8/a\n二," + f.url("/ts") + "\n");
    // The same kind of failure now counts as an ordinary dead channel: the list is written without
    // it and the exit code is 1.
    CliRun mixed = run("mixed.txt --timeout 5 -o kept.txt");
    EXPECT_EQ(mixed.status, 1) << mixed.err;
    EXPECT_EQ(readFile(dir.file("kept.txt")), "二," + f.url("/ts") + "\r\n");
}

TEST_F(ListCheck, EachSourceWithItsOwnHeadersAndLabelAndNothingElseLost) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // Headers as the lists give them: #EXTVLCOPT and #EXTHTTP lines, and the "|" suffix of an address.
    write("hdr.m3u8",
          "#EXTM3U x-tvg-url=\"http://127.0.0.1/epg.xml\"\n"
          "#EXTINF:-1 tvg-id=\"hn\" group-title=\"卫视\",湖南卫视\n"
          "#EXTVLCOPT:http-user-agent=MivunoTest/1\n#EXTVLCOPT:http-referrer=http://127.0.0.1/portal\n"
          "#EXTHTTP:{\"X-Token\":\"t1\"}\n" +
              f.url("/hdr/master.m3u8") + "\n#EXTINF:-1 group-title=\"卫视\",后缀\n" + f.url("/hdr/seg.ts") +
              "|User-Agent=MivunoTest/1&Referer=http://127.0.0.1/portal&X-Token=t1\n"
              "#EXTINF:-1 group-title=\"卫视\",没有头\n" +
              f.url("/hdr/seg.ts") + "\n");
    // The second and third channels ask for the same segment, one with headers and one without.
    // The 403 for the third shows both that the farm insists on them and that one source's headers
    // do not carry over to the next.
    CliRun r = run("hdr.m3u8 --timeout 5 -o kept.m3u8");
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_EQ(out[0].substr(0, 7), "ok\thls\t") << out[0];
    EXPECT_EQ(out[1].substr(0, 11), "ok\tmpeg-ts\t") << out[1];
    EXPECT_EQ(out[2].substr(0, 14), "dead\thttp 403\t") << out[2];
    // The address column is the address without its header suffix.
    EXPECT_NE(out[1].find("\t后缀\t" + f.url("/hdr/seg.ts")), std::string::npos) << out[1];
    // The suffix is split off for the request and for display, but the list written must still
    // hold the headers, which the loop below looks for.
    EXPECT_EQ(out[1].find('|'), std::string::npos) << out[1];
    const std::string kept = readFile(dir.file("kept.m3u8")).value_or("");
    for (const char* part :
         {"x-tvg-url=\"http://127.0.0.1/epg.xml\"", "tvg-id=\"hn\"", "group-title=\"卫视\"",
          "#EXTVLCOPT:http-user-agent=MivunoTest/1", "#EXTHTTP:", "X-Token=t1"})
        EXPECT_NE(kept.find(part), std::string::npos) << part << "\n" << kept;
    // The name of the dead channel must be gone from the list.
    EXPECT_EQ(kept.find("没有头"), std::string::npos) << kept;

    // TXT: a group line, two sources with labels; the NAME column carries the label.
    write("labels.txt", "央视,#genre#\nCCTV1," + f.url("/status/404") + "$源1#" + f.url("/ts") + "$源2\n");
    // In a TXT row # separates the sources and $ starts a source's label. The first source is dead
    // and the second is ok, so the channel lives and the exit code is 0.
    CliRun txt = run("labels.txt --timeout 5 -o kept.txt");
    EXPECT_EQ(txt.status, 0) << txt.err;
    out = lines(txt.out);
    ASSERT_EQ(out.size(), 2u) << txt.out;
    EXPECT_NE(out[0].find("\tCCTV1 [源1]\t" + f.url("/status/404")), std::string::npos) << out[0];
    EXPECT_EQ(out[0].substr(0, 5), "dead\t");
    EXPECT_NE(out[1].find("\tCCTV1 [源2]\t" + f.url("/ts")), std::string::npos) << out[1];
    const std::string keptTxt = readFile(dir.file("kept.txt")).value_or("");
    // The group line and the label of the surviving source must come through the rewrite.
    EXPECT_NE(keptTxt.find("央视,#genre#"), std::string::npos) << keptTxt;
    EXPECT_NE(keptTxt.find("CCTV1," + f.url("/ts") + "$源2"), std::string::npos) << keptTxt;
    EXPECT_EQ(keptTxt.find("/status/404"), std::string::npos) << keptTxt;
}

// One address is run four ways: refused by default with the verdict tls, accepted with --insecure,
// accepted when the farm's own certificate is given, and not checked at all when the certificate
// file cannot be read.
TEST_F(ListCheck, SelfSignedCertificatesOnlyWithInsecure) {
    const Farm& f = farm();
    ASSERT_GT(f.https, 0);
    write("tls.txt", "加密," + f.secureUrl("/live.m3u8") + "\n");
    CliRun strict = run("tls.txt --timeout 5");
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_EQ(strict.out.substr(0, 9), "dead\ttls\t") << strict.out;
    CliRun insecure = run("tls.txt --timeout 5 --insecure");
    EXPECT_EQ(insecure.status, 0) << insecure.err;
    EXPECT_EQ(insecure.out.substr(0, 7), "ok\thls\t") << insecure.out;
    // Or verified against the certificate given.
    const std::string pem = f.certificate();
    // Makes sure the farm really gave a certificate, so that a failure of the verified run is
    // about the check and not an empty file.
    ASSERT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos) << pem;
    write("farm.pem", pem);
    CliRun verified = run("tls.txt --timeout 5 --cacert farm.pem");
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out.substr(0, 7), "ok\thls\t") << verified.out;
    CliRun missing = run("tls.txt --cacert none.pem");
    // An unreadable certificate file is a bad argument and ends with 2; it is not reported as a
    // dead channel.
    EXPECT_EQ(missing.status, 2) << missing.err;
    EXPECT_EQ(missing.err.rfind("mivuno-cli list check: --cacert: cannot read none.pem\n", 0), 0u)
        << missing.err;
}

}  // namespace

// A channel's sources best first with --sort (ok by resolution, then slow; the dead one left out), in list
// order without; the lines tell the verdicts, the resolutions and the bitrates.
TEST_F(ListCheck, SortWritesEachChannelsSourcesBestFirst) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // The slow source has the highest resolution, 1920x1080, so an order by resolution alone would
    // wrongly put it first.
    const std::string slow = f.url("/rank/slow.m3u8"), dead = f.url("/status/404"),
                      sd = f.url("/rank/sd.m3u8"), fast = f.url("/rank/fast.m3u8");
    // Channel A has four sources in one row. Channel B repeats one of them, so five results are
    // expected, and it must keep that source whatever happens to A.
    write("rank.txt", "A," + slow + "#" + dead + "#" + sd + "#" + fast + "\nB," + sd + "\n");
    struct Case {
        const char* options;
        std::string sources;  // channel A's, as written
    };
    // Sorted, the 1280x720 source comes before the 640x360 one and the slow one goes last;
    // unsorted, the three keep their places. The dead one is dropped in both.
    for (const Case& c :
         {Case{"--sort", fast + "#" + sd + "#" + slow}, Case{"", slow + "#" + sd + "#" + fast}}) {
        SCOPED_TRACE(c.options);
        CliRun r = run(std::string("rank.txt -o out.txt ") + c.options);
        // A slow source is not a dead one, and both channels have a live source, so the exit code
        // is 0.
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_EQ(out.size(), 5u) << r.out;
        // Verdict, resolution and bitrate in list order for both runs: --sort changes the file
        // written, not the lines printed.
        const std::vector<std::vector<std::string>> want = {{"slow", "1920x1080", "8000000"},
                                                            {"dead", "-", "-"},
                                                            {"ok", "640x360", "400000"},
                                                            {"ok", "1280x720", "800000"},
                                                            {"ok", "640x360", "400000"}};
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::vector<std::string> fields;
            std::istringstream in(out[i]);
            for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
            ASSERT_EQ(fields.size(), 10u) << out[i];
            EXPECT_EQ(fields[0], want[i][0]) << out[i];
            EXPECT_EQ(fields[8], want[i][1]) << out[i];
            EXPECT_EQ(fields[7], want[i][2]) << out[i];
        }
        EXPECT_NE(r.err.find("checked 5: ok 3, slow 1, dead 1, skipped 0"), std::string::npos) << r.err;
        std::vector<std::string> written = lines(readFile(dir.file("out.txt")).value_or(""));
        // The list is written with CRLF, and lines() leaves the carriage return on, so it is
        // removed before comparing.
        for (std::string& line : written)
            if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_EQ(written, (std::vector<std::string>{"A," + c.sources, "B," + sd}));
    }
}
