// The ICO directory reader and the pick of the one picture an icon is made from: a device's ICO with 20000
// entries hands the decoder one picture, not 20000; sizes are taken from each picture's own header.
#include "discovery/ico_directory.h"
#include "discovery/icon_maker.h"

#include "ico_builder.h"

#include <gtest/gtest.h>

namespace mivuno::discovery {
namespace {

using testing::bitmap;
using testing::icoFile;
using testing::pngHead;

// 20000 entries that each name a 256 x 256 picture in the directory and all point at one PNG whose own header
// says 2048 x 2048 (335 KB that keep a core busy for minutes when the whole file goes to the image decoder,
// which decodes every entry, 4 million pixels each), and at entry 12345 one of 48 x 48.
std::string hostileIco(bool withAGoodOne, const std::string& huge = pngHead(2048, 2048)) {
    std::vector<testing::IcoEntry> entries(20000, {0, 0, 32, 0});
    if (withAGoodOne) entries[12345] = {48, 48, 32, 1};
    return icoFile(entries, {huge, pngHead(48, 48)});
}

TEST(IcoDirectory, TwentyThousandEntriesHandTheDecoderOnePicture) {
    const std::string file = hostileIco(true, pngHead(2048, 2048) + std::string(15000, 'z'));
    ASSERT_EQ(file.size(), 335072u);
    const auto directory = readIcoDirectory(file);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->size(), 20000u);
    EXPECT_EQ((*directory)[12345].width, 48);
    EXPECT_EQ((*directory)[0].width, 256);  // 0 in the directory
    // Not the file itself with all 20000 entries: the 48 x 48 PNG's 33 bytes alone.
    const auto handed = iconBytesToDecode(file);
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, pngHead(48, 48));
    EXPECT_EQ(handed->size(), 33u);
    // Without a picture of at most 256 pixels a side nothing is handed over at all.
    EXPECT_FALSE(iconBytesToDecode(hostileIco(false)));
    ImageRecordIcons records;
    EXPECT_FALSE(records.makeIcon(hostileIco(false)));
    const auto made = records.makeIcon(file);
    ASSERT_TRUE(made);
    const auto& info = dynamic_cast<const ImageRecordIcon&>(*made).info();
    EXPECT_EQ(info.kind, ImageKind::ico);
    EXPECT_EQ(info.width, 48);
}

TEST(IcoDirectory, PickTable) {
    const std::string bmp16 = bitmap(16, 16, 0xFF0000FF);
    const std::string bmp32 = bitmap(32, 32, 0xFF00FF00);
    std::string bmpOddHeight = bitmap(32, 32, 0);
    bmpOddHeight[8] = 63;  // height 63: not a picture and its mask
    std::string bmpTwoPlanes = bitmap(32, 32, 0);
    bmpTwoPlanes[12] = 2;
    std::string bmpDepth7 = bitmap(32, 32, 0);
    bmpDepth7[14] = 7;
    const struct {
        const char* what;
        std::vector<testing::IcoEntry> entries;
        std::vector<std::string> blocks;
        int block;  // the block picked; -1: none
        int width;
        int height;
    } cases[] = {
        {"the largest wins",
         {{16, 16, 32, 0}, {48, 48, 32, 1}, {32, 32, 32, 2}},
         {pngHead(16, 16), pngHead(48, 48), pngHead(32, 32)},
         1,
         48,
         48},
        {"256 a side is taken",
         {{48, 48, 32, 0}, {0, 0, 32, 1}},
         {pngHead(48, 48), pngHead(256, 256)},
         1,
         256,
         256},
        {"257 a side is not",
         {{48, 48, 32, 0}, {0, 0, 32, 1}},
         {pngHead(48, 48), pngHead(257, 1)},
         0,
         48,
         48},
        {"the picture's own header counts, not the directory",
         {{255, 255, 32, 0}, {16, 16, 32, 1}},
         {pngHead(20, 20), pngHead(64, 64)},
         1,
         64,
         64},
        {"a bitmap's height counts its mask", {{16, 16, 32, 0}, {32, 32, 32, 1}}, {bmp16, bmp32}, 1, 32, 32},
        {"equal sizes: the deeper",
         {{32, 32, 8, 0}, {32, 32, 32, 1}},
         {pngHead(32, 32), pngHead(32, 32) + "x"},
         1,
         32,
         32},
        {"all equal: the first",
         {{32, 32, 32, 0}, {32, 32, 32, 1}},
         {pngHead(32, 32), pngHead(32, 32) + "x"},
         0,
         32,
         32},
        {"neither PNG nor bitmap", {{32, 32, 32, 0}}, {std::string(64, 'q')}, -1, 0, 0},
        {"a bitmap of odd height, two planes or depth 7",
         {{32, 32, 32, 0}, {32, 32, 32, 1}, {32, 32, 32, 2}},
         {bmpOddHeight, bmpTwoPlanes, bmpDepth7},
         -1,
         0,
         0},
        {"a PNG of width 0", {{32, 32, 32, 0}}, {pngHead(0, 32)}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = icoFile(c.entries, c.blocks);
        const auto picked = pickIcoPicture(file);
        if (c.block < 0) {
            EXPECT_FALSE(picked);
            continue;
        }
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->data, c.blocks[static_cast<std::size_t>(c.block)]);
        EXPECT_EQ(picked->width, c.width);
        EXPECT_EQ(picked->height, c.height);
    }
}

TEST(IcoDirectory, BrokenDirectories) {
    const std::string good = icoFile({{16, 16, 32, 0}}, {pngHead(16, 16)});
    EXPECT_TRUE(readIcoDirectory(good));
    EXPECT_FALSE(readIcoDirectory(""));
    EXPECT_FALSE(readIcoDirectory(good.substr(0, 21)));                               // the entry cut short
    EXPECT_FALSE(readIcoDirectory(std::string("\0\0\1\0\0\0", 6)));                   // no entries
    EXPECT_FALSE(readIcoDirectory(std::string("\0\0\2\0\1\0", 6) + good.substr(6)));  // a cursor
    // Data past the end of the file, of no bytes, or at an offset past it: the entry is left out.
    std::string pastTheEnd = good;
    pastTheEnd[14] = 100;  // size 100 from offset 22 in a file of 55 bytes
    std::string empty = good;
    empty[14] = 0;
    std::string farOffset = good;
    farOffset[21] = '\x7F';
    for (const std::string& file : {pastTheEnd, empty, farOffset}) {
        const auto directory = readIcoDirectory(file);
        ASSERT_TRUE(directory);
        EXPECT_TRUE(directory->empty());
        EXPECT_FALSE(pickIcoPicture(file));
    }
}

// A bitmap is handed over as an ICO of one entry that points right after its directory; 256 is written as 0.
TEST(IcoDirectory, ABitmapIsWrappedIntoAnIcoOfOneEntry) {
    const std::string pixels = bitmap(256, 256, 0xFF112233);
    const std::string file = icoFile({{16, 16, 8, 0}, {0, 0, 32, 1}}, {pngHead(16, 16), pixels});
    const auto picked = pickIcoPicture(file);  // its data points into file
    ASSERT_TRUE(picked);
    EXPECT_FALSE(picked->png);
    const std::string wrapped = decodableIcoPicture(*picked);
    const std::string size = std::string("\x28\x20\x04\x00", 4);  // 40 + 256*256*4 + 32*256 = 270376
    EXPECT_EQ(wrapped.substr(0, 22),
              std::string("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0", 14) + size + std::string("\x16\0\0\0", 4));
    EXPECT_EQ(wrapped.substr(22), pixels);
    const auto again = readIcoDirectory(wrapped);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ((*again)[0].width, 256);
    // Any other image is handed over as it is.
    EXPECT_EQ(iconBytesToDecode(pngHead(300, 300)), pngHead(300, 300));
}

}  // namespace
}  // namespace mivuno::discovery
