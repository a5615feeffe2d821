// Which files count as videos: the extension of the file name, letter case ignored.
#include "server/local_file_offer.h"

#include <gtest/gtest.h>

namespace mivuno::server {
namespace {

TEST(VideoFiles, ByTheExtensionOfTheFileName) {
    const struct {
        const char* path;
        bool video;
    } cases[] = {
        {"/m/a.mkv", true},    {"/m/a.MP4", true},   {"/m/a.m4v", true},     {"/m/a.Mov", true},
        {"/m/a.webm", true},   {"a.mp4", true},      {"/m/.mp4", true},      {"/m/a.mp4.txt", false},
        {"/m/a.mp", false},    {"/m/a.mp4 ", false}, {"/m.mp4/clip", false}, {"/m/mp4", false},
        {"/m/a.webmx", false}, {"", false},          {"/m/a.tar.mkv", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isVideoFile(c.path), c.video) << c.path;
    EXPECT_EQ(extensionOf("/m.d/clip"), "");
    EXPECT_EQ(extensionOf("/m/clip.tar.GZ"), ".GZ");
}

}  // namespace
}  // namespace mivuno::server
