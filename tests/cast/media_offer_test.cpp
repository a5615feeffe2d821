// The offer of an address: its title from the address's last path segment and its type from its extension.
#include "cast/media_offer.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;

TEST(MediaOffer, AddressTitleAndOffer) {
    struct Case {
        const char* address;
        const char* title;
    } cases[] = {
        {"http://10.0.0.2:8080/live/%E4%B8%AD%E5%A4%AE.m3u8?token=a/b#x", "\xE4\xB8\xAD\xE5\xA4\xAE.m3u8"},
        {"http://10.0.0.2/a%20b.mp4", "a b.mp4"},
        {"http://10.0.0.2/dir/", "dir"},
        {"http://10.0.0.2:8080", "http://10.0.0.2:8080"},
        {"http://10.0.0.2/%FF%FE.ts", "%FF%FE.ts"},  // not UTF-8 once decoded: kept encoded
        {"http://10.0.0.2/bad%2", "bad%2"},          // a cut escape
        {"rtsp://10.0.0.2/ch1", "ch1"},
    };
    for (const Case& c : cases) EXPECT_EQ(addressTitle(c.address), c.title) << c.address;

    const MediaOffer hls = addressOffer("http://10.0.0.2/live/index.M3U8?x=.mp4");
    EXPECT_EQ(hls.title, "index.M3U8");
    ASSERT_TRUE(hls.type);
    EXPECT_EQ(hls.type->mime, "application/vnd.apple.mpegurl");
    EXPECT_EQ(addressOffer("http://10.0.0.2/play", "频道一").title, "频道一");
    EXPECT_FALSE(addressOffer("http://10.0.0.2/play").type);
}
