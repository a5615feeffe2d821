// The words of each failure kind, as the command-line tool and the window print them.
#include "media/source_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media = mivuno::media;
using K = media::FailureKind;

// The comparison is exact, so a change of wording, letter case or bracket in any of these texts
// fails here, and a reworded message has to be changed in this table too.
TEST(MediaSourceFailure, EachKindHasTheWordsPrintedForIt) {
    struct Case {
        // Filled by position: kind, then the HTTP status, then a text. The status picks the
        // phrase, so {K::httpStatus, 404} gives "HTTP 404 Not Found", while the text of
        // libraryFailed comes back unchanged.
        media::SourceFailure failure;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{K::none}, ""},
        {{K::stopped}, "stopped"},
        {{K::noAnswer}, "no answer in time"},
        {{K::notMedia}, "not media"},
        {{K::cutShort}, "the source ends before its media (cut short?)"},
        {{K::httpStatus, 400}, "HTTP 400 Bad Request"},
        {{K::httpStatus, 401}, "HTTP 401 Unauthorized"},
        {{K::httpStatus, 403}, "HTTP 403 Forbidden"},
        {{K::httpStatus, 404}, "HTTP 404 Not Found"},
        {{K::httpClientError}, "HTTP 4xx"},
        {{K::httpServerError}, "HTTP 5xx"},
        {{K::unsafeHeader}, "the User-Agent or Referer holds a control character"},
        {{K::outOfMemory}, "out of memory"},
        {{K::noThread}, "no thread for the pipeline"},
        {{K::tooManyVariants}, "too many variants"},
        {{K::playlistTooLarge}, "playlist too large"},
        {{K::tooManyRequests}, "too many requests"},
        {{K::playlistLoop}, "playlist loop"},
        {{K::libraryFailed, 0, "seeking: Invalid argument"}, "seeking: Invalid argument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(media::failureText(c.failure), c.text);
        // Everything but none counts as failed, stopped included, so a caller cannot take failed()
        // to mean that the source itself was bad.
        EXPECT_EQ(c.failure.failed(), c.failure.kind != K::none) << c.text;
    }
}
