// SubRip to WebVTT by table: the head, the cue times, the numbers, the line ends and what is left out.
#include "server/subtitle_webvtt.h"

#include <gtest/gtest.h>

#include <string>

namespace mivuno::server {
namespace {

// Both texts are whole documents compared exactly, so a missing or extra blank line at the end
// fails the row.
struct Case {
    const char* name;
    std::string srt;
    std::string vtt;
};

// Each kept cue is written after one blank line and without its number. Fractions are read as
// decimals, padded or cut to three digits: "1,5" becomes 01.500, and "00,0009" becomes 00.000,
// where rounding would give 00.001. A block whose times do not parse, such as one with 61 seconds,
// is dropped with its text, and the next block is still converted. An arrow within the text is
// escaped because WebVTT does not allow "-->" in cue text.
TEST(SubtitleWebVtt, SubRipConvertsByTable) {
    const Case cases[] = {
        {"empty", "", "WEBVTT\n"},
        {"one cue, numbered", "1\n00:00:01,000 --> 00:00:04,250\nHello\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:04.250\nHello\n"},
        {"BOM and CRLF, two cues of two lines",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n2\r\n00:01:02,500 --> 00:01:03,000\r\n"
         "<i>C</i>\r\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA\nB\n\n00:01:02.500 --> 00:01:03.000\n<i>C</i>\n"},
        {"lone CR line ends", "1\r00:00:01,000 --> 00:00:02,000\rA\r",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA\n"},
        {"no cue number, narrow widths, a dot, position settings",
         "0:0:1,5 --> 0:00:02.25  X1:100 X2:200\nx\n", "WEBVTT\n\n00:00:01.500 --> 00:00:02.250\nx\n"},
        {"hours past 99, finer than ms", "1\n123:00:00,0009 --> 123:00:01,000\nx\n",
         "WEBVTT\n\n123:00:00.000 --> 123:00:01.000\nx\n"},
        {"many blank lines between, spaces around", "\n\n 1 \n 00:00:01,000-->00:00:02,000 \nA\n\n\n\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA\n"},
        {"arrow within text", "1\n00:00:01,000 --> 00:00:02,000\na --> b -->\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\na --&gt; b --&gt;\n"},
        {"blocks without timing left out",
         "garbage\nmore\n\n1\n00:00:61,000 --> 00:00:62,000\nbad seconds\n\n2\n00:00:03,000 --> x\nbad "
         "end\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nkept\n",
         "WEBVTT\n\n00:00:05.000 --> 00:00:06.000\nkept\n"},
        {"a cue with no text", "1\n00:00:01,000 --> 00:00:02,000\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n"},
        {"UTF-8 text kept", "1\n00:00:01,000 --> 00:00:02,000\n你好\n",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n你好\n"},
    };
    // EXPECT lets the remaining rows run after a failure, and the name tells which row it was.
    for (const Case& c : cases) EXPECT_EQ(webVttOfSubRip(c.srt), c.vtt) << c.name;
}

}  // namespace
}  // namespace mivuno::server
