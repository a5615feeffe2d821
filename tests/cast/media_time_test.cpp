// Playback times: every form renderers send, what stays unknown, and the H:MM:SS we send and show.
#include "cast/media_time.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;
using namespace std::chrono_literals;

// Two fields are minutes and seconds, so "01:02" is 62 s; three add hours, so "123:00:01" is 123 *
// 3600 + 1 = 442801 s. Fractions are cut to whole milliseconds: .123456 gives 123 and 1/3 gives
// 333. A fraction written as a ratio must be below one, which is why 5/10 is taken and 10/5 is
// not. Six hour digits pass and seven do not.
TEST(MediaTime, Parse) {
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> time;
    } cases[] = {
        {"0:00:00", 0ms},
        {"0:01:23", 83000ms},
        {"00:01:23", 83000ms},
        {"1:02:03", 3723000ms},
        {"123:00:01", 442801000ms},
        {"999999:59:59", 3599999999000ms},
        {"0:01:02.5", 62500ms},
        {"0:01:02.25", 62250ms},
        {"0:01:02.123456", 62123ms},
        {"0:01:02.000", 62000ms},
        {"0:01:02.5/10", 62500ms},
        {"0:01:02.1/3", 62333ms},
        {"0:01:02.0/1", 62000ms},
        {"+0:00:07", 7000ms},
        {" 0:00:07 \r\n", 7000ms},
        {"01:02", 62000ms},
        {"1:2", 62000ms},
        {"0:1:2", 62000ms},
        {"5:03.5", 303500ms},
        // Unknown: never zero.
        {"", std::nullopt},
        {"NOT_IMPLEMENTED", std::nullopt},
        {"garbage", std::nullopt},
        {"-0:00:05", std::nullopt},
        {"0:60:00", std::nullopt},
        {"0:00:60", std::nullopt},
        {"0:000:05", std::nullopt},
        {"1234567:00:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"12", std::nullopt},
        {"0:00:05.", std::nullopt},
        {"0:00:05.x", std::nullopt},
        {"0:00:05.5/0", std::nullopt},
        {"0:00:05.10/5", std::nullopt},
        {"0:00:05.5/", std::nullopt},
        {"0:00:05 x", std::nullopt},
        {"0::05", std::nullopt},
        {"++0:00:05", std::nullopt},
        {"0:00:05.5/10/2", std::nullopt},
    };
    // The text is printed in quotes so that a failing row with blanks or no characters can still
    // be recognised.
    for (const Case& c : cases) EXPECT_EQ(parseMediaTime(c.text), c.time) << '"' << c.text << '"';
}

// Part seconds are dropped, not rounded: 999 ms shows as 0:00:00 and 3723900 ms as 1:02:03. A
// negative time shows as zero.
TEST(MediaTime, Format) {
    struct Case {
        std::chrono::milliseconds time;
        const char* text;
    } cases[] = {
        {0ms, "0:00:00"},       {999ms, "0:00:00"},         {83000ms, "0:01:23"}, {2700000ms, "0:45:00"},
        {3723900ms, "1:02:03"}, {442801000ms, "123:00:01"}, {-5000ms, "0:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMediaTime(c.time), c.text) << c.time.count();

    EXPECT_EQ(formatProgress(83000ms, 2700000ms), "0:01:23 / 0:45:00");
    // Each side is formatted by itself, so an unknown duration does not hide a known position.
    EXPECT_EQ(formatProgress(83000ms, std::nullopt), "0:01:23 / -:--:--");
    EXPECT_EQ(formatProgress(std::nullopt, std::nullopt), "-:--:-- / -:--:--");
}
