// mivuno-cli probe on films with several audio and subtitle tracks (made by the ffmpeg program): the lines
// it printed before stay first, then one line per audio track and one per subtitle track, each field as the
// README says ("-" for an empty one, a TAB in a title shown as an escape).
#include "cli_run.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using mivuno::clitest::runCli;
using mivuno::mediatest::longTitle;
using mivuno::mediatest::trackFixtures;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TEST(CliProbe, TracksAfterTheStreams) {
    ASSERT_TRUE(trackFixtures().made);
    // The long title cut to the probe's 256 bytes, given back to a whole character ("字" is 3 bytes).
    const std::string cutTitle = longTitle().substr(0, 255);
    const struct {
        std::string file;
        std::vector<std::string> head;    // the first lines, each by its beginning
        std::vector<std::string> tracks;  // every line after them, whole
    } cases[] = {
        {trackFixtures().mkv,
         {"container\tmkv", "format\tmatroska,webm", "duration\t", "stream 0\tvideo h264",
          "stream 1\taudio aac", "stream 2\taudio aac", "stream 3\tsubtitle subrip", "stream 4\tsubtitle ass",
          "stream 5\tsubtitle webvtt"},
         {"audio 1\teng\taac\t2ch\tdefault\tMain", "audio 2\tchi\taac\t6ch\t-\t国语\\t5.1",
          "subtitle 1\teng\tsubrip\ttext\t-\t-", "subtitle 2\tchi\tass\ttext\tforced\t简体",
          "subtitle 3\t-\twebvtt\ttext\t-\t" + cutTitle}},
        {trackFixtures().mp4,
         {"container\tmp4", "format\tmov,mp4,m4a,3gp,3g2,mj2", "duration\t", "stream 0\tvideo h264",
          "stream 1\taudio aac", "stream 2\taudio aac", "stream 3\tsubtitle mov_text"},
         {"audio 1\tjpn\taac\t1ch\tdefault\t-", "audio 2\teng\taac\t1ch\t-\t-",
          "subtitle 1\tchi\tmov_text\ttext\tdefault\t-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = runCli({"probe", c.file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), c.head.size() + c.tracks.size()) << run.out;
        for (std::size_t i = 0; i < c.head.size(); ++i)
            EXPECT_TRUE(startsWith(lines[i], c.head[i])) << lines[i];
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(c.head.size()), lines.end()),
            c.tracks);
    }
}
