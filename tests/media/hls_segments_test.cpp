// The in-memory HLS playlist of a bridge session: its text by table (the window sliding, the media sequence,
// durations, the end, discontinuities and their sequence), the writer that waits for a player of a source
// that is not live and is released by close(), the live writer that never waits, and the byte limit of a
// segment.
#include "media/hls_segments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace media = mivuno::media;
using std::chrono::milliseconds;

namespace {

const std::uint8_t kBytes[] = {0x47, 1, 2, 3};

// One segment's worth of writing: some bytes, then the cut at its end.
void segmentTo(media::SegmentStore& store, double end) {
    ASSERT_TRUE(store.append(kBytes, sizeof kBytes));
    ASSERT_TRUE(store.cut(end));
}

std::string head(std::uint64_t first) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:" +
           std::to_string(first) + "\n";
}

}  // namespace

TEST(MediaSegmentStore, PlaylistTextByTable) {
    struct Case {
        const char* name;
        bool live;
        std::function<void(media::SegmentStore&)> write;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"the first segments", true,
         [](media::SegmentStore& s) {
             s.cut(0);  // the start only
             segmentTo(s, 4);
             segmentTo(s, 8.5);
             ASSERT_TRUE(s.append(kBytes, sizeof kBytes));  // the open segment is not listed
         },
         head(0) + "#EXTINF:4.000,\n0.ts\n#EXTINF:4.500,\n1.ts\n"},
        {"the window slides", true,
         [](media::SegmentStore& s) {
             s.cut(10);
             for (int k = 1; k <= 5; ++k) segmentTo(s, 10 + 2.0 * k);
         },
         head(2) + "#EXTINF:2.000,\n2.ts\n#EXTINF:2.000,\n3.ts\n#EXTINF:2.000,\n4.ts\n"},
        {"a cut without bytes opens no segment", true,
         [](media::SegmentStore& s) {
             s.cut(0);
             s.cut(1);
             segmentTo(s, 4.0004);
         },
         head(0) + "#EXTINF:3.000,\n0.ts\n"},
        {"the end closes the open segment and ends the list", false,
         [](media::SegmentStore& s) {
             s.cut(0);
             segmentTo(s, 4);
             ASSERT_TRUE(s.append(kBytes, sizeof kBytes));
             s.progress(5.25);
             s.finish();
             EXPECT_FALSE(s.append(kBytes, sizeof kBytes));  // the end refuses writes
             EXPECT_FALSE(s.cut(9));
         },
         head(0) + "#EXTINF:4.000,\n0.ts\n#EXTINF:1.250,\n1.ts\n#EXT-X-ENDLIST\n"},
        {"a source that ends before any segment", false, [](media::SegmentStore& s) { s.finish(); },
         head(0) + "#EXT-X-ENDLIST\n"},
        {"a restart marks the next segment and goes on numbering", true,
         [](media::SegmentStore& s) {
             s.cut(0);
             segmentTo(s, 4);
             segmentTo(s, 8);
             ASSERT_TRUE(s.append(kBytes, sizeof kBytes));  // dropped with the rest
             s.restart();
             s.cut(60);
             segmentTo(s, 64);
             segmentTo(s, 68);
         },
         head(2) + "#EXT-X-DISCONTINUITY\n#EXTINF:4.000,\n2.ts\n#EXTINF:4.000,\n3.ts\n"},
        {"a marked segment leaving the window counts in the discontinuity sequence", true,
         [](media::SegmentStore& s) {
             s.cut(0);
             segmentTo(s, 4);
             s.restart();
             s.cut(60);
             segmentTo(s, 64);
             s.restart();  // two marks gone: the one listed and the one dropped here
             s.close();    // a restart reopens a closed store
             s.restart();
             s.cut(0);
             for (int k = 1; k <= 4; ++k) segmentTo(s, k);
         },
         head(3) + "#EXT-X-DISCONTINUITY-SEQUENCE:2\n#EXTINF:1.000,\n3.ts\n#EXTINF:1.000,\n4.ts\n" +
             "#EXTINF:1.000,\n5.ts\n"},
        {"a restart before any segment marks nothing", true,
         [](media::SegmentStore& s) {
             ASSERT_TRUE(s.append(kBytes, sizeof kBytes));
             s.restart();
             s.cut(30);
             segmentTo(s, 34);
         },
         head(0) + "#EXTINF:4.000,\n0.ts\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::SegmentStore store(c.live, {.window = 3});
        c.write(store);
        EXPECT_EQ(store.playlist(milliseconds(0)).value_or("(none)"), c.text);
    }
}

TEST(MediaSegmentStore, ReadersGetHeldSegmentsOnlyAndWaitBounded) {
    media::SegmentStore store(true, {.window = 2});
    EXPECT_FALSE(store.playlist(milliseconds(0)));  // nothing complete yet
    store.cut(0);
    for (int k = 1; k <= 3; ++k) segmentTo(store, k);
    EXPECT_EQ(store.segment(0), nullptr);  // left the window
    ASSERT_NE(store.segment(1), nullptr);
    EXPECT_EQ(*store.segment(2), std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes));
    EXPECT_EQ(store.segment(3), nullptr);  // open, not complete
    store.close();
    EXPECT_FALSE(store.append(kBytes, sizeof kBytes));
    EXPECT_FALSE(store.cut(5));
    EXPECT_TRUE(store.playlist(milliseconds(0)));  // what is held is still listed

    media::SegmentStore empty(true);
    std::thread closer([&] { empty.close(); });
    EXPECT_FALSE(empty.playlist(milliseconds(60000)));  // close() ends the wait
    closer.join();
}

// The writer of a source that is not live makes ahead segments past the newest fetched, then waits; a fetch
// lets it go on, close() ends its wait. A live writer never waits: its old segments leave the window.
TEST(MediaSegmentStore, WriterWaitsForThePlayerOnlyWhenNotLive) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "not live");
        media::SegmentStore store(live, {.window = 6, .ahead = 2});
        bool refused = false;
        std::thread writer([&] {
            store.cut(0);
            for (int k = 1; k <= 50; ++k)
                if (!store.append(kBytes, sizeof kBytes) || !store.cut(k)) {
                    refused = true;
                    return;
                }
        });
        if (live) {
            EXPECT_TRUE(store.waitForSegment(49, milliseconds(60000)));
        } else {
            EXPECT_TRUE(store.waitForSegment(1, milliseconds(60000)));
            EXPECT_FALSE(store.waitForSegment(2, milliseconds(200)));
            EXPECT_EQ(store.nextSequence(), 2u);
            ASSERT_NE(store.segment(0), nullptr);
            EXPECT_TRUE(store.waitForSegment(2, milliseconds(60000)));
            EXPECT_FALSE(store.waitForSegment(3, milliseconds(200)));
            EXPECT_EQ(store.nextSequence(), 3u);
        }
        store.close();
        writer.join();
        EXPECT_EQ(refused, !live);
        EXPECT_EQ(store.playlist(milliseconds(0)).has_value(), true);
    }
}

// An append that would take a segment past its byte limit cuts it at the last whole 188-byte packet that
// fits; nothing is lost or reordered, and the time told last ends the cut segment.
TEST(MediaSegmentStore, SegmentsNeverPassTheirByteLimit) {
    struct Case {
        std::size_t limit;
        std::size_t held;  // bytes of each full segment
    };
    for (const Case c : {Case{3 * 188 + 50, 3 * 188}, Case{100, 100}}) {
        SCOPED_TRACE(c.limit);
        media::SegmentStore store(true, {.window = 100, .segmentBytes = c.limit});
        std::string written;
        for (std::size_t i = 0; i < 20 * 188; ++i) written.push_back(static_cast<char>(i * 7));
        store.cut(0);
        for (std::size_t at = 0; at < written.size(); at += 333) {
            const std::size_t part = std::min<std::size_t>(333, written.size() - at);
            store.progress(double(at) / 1000);
            ASSERT_TRUE(store.append(reinterpret_cast<const std::uint8_t*>(written.data() + at), part));
        }
        store.progress(10);
        store.finish();
        std::string joined;
        for (std::uint64_t k = 0; k < store.nextSequence(); ++k) {
            const auto bytes = store.segment(k);
            ASSERT_NE(bytes, nullptr);
            if (k + 1 < store.nextSequence()) {
                EXPECT_EQ(bytes->size(), c.held);
            }
            EXPECT_LE(bytes->size(), c.held);
            joined += *bytes;
        }
        EXPECT_EQ(joined, written);
        EXPECT_EQ(store.nextSequence(), (written.size() + c.held - 1) / c.held);
    }
}
