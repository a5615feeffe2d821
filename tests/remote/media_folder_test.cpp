// The media folder: which names the page may push (links followed, nothing outside the folder), and the
// files it lists.
#include "remote/media_folder.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace mivuno::remote {
namespace {

namespace fs = std::filesystem;

class MediaFolderTest : public ::testing::Test {
  protected:
    MediaFolderTest() {
        fs::create_directories(inside_.file("shows/season 1"));
        fs::create_directories(outside_.file("stash"));
        for (const char* name : {"clip.mp4", "shows/season 1/e01.mkv", ".hidden.mp4"})
            std::ofstream(inside_.file(name)) << "media";
        std::ofstream(outside_.file("secret.txt")) << "secret";
        std::ofstream(outside_.file("stash/movie.mp4")) << "media";
        fs::create_symlink(outside_.file("secret.txt"), inside_.file("out.mp4"));   // a file out
        fs::create_symlink(outside_.file("stash"), inside_.file("stash"));          // a folder out
        fs::create_symlink("shows/season 1/e01.mkv", inside_.file("latest.mkv"));   // a file in
        fs::create_symlink("..", inside_.file("up"));                               // the parent
        fs::create_symlink(inside_.file("nowhere"), inside_.file("dangling.mp4"));  // nothing
        // A folder whose name begins like the media folder's: not inside it.
        fs::create_directories(inside_.path() + "-twin");
        std::ofstream(inside_.path() + "-twin/x.mp4") << "media";
        fs::create_symlink(inside_.path() + "-twin/x.mp4", inside_.file("twin.mp4"));
    }
    ~MediaFolderTest() override { fs::remove_all(inside_.path() + "-twin"); }

    testkit::TempDir inside_{"mivuno-media"};
    testkit::TempDir outside_{"mivuno-elsewhere"};
};

TEST_F(MediaFolderTest, ResolvesOnlyWhatLiesInside) {
    const MediaFolder folder(inside_.path());
    ASSERT_TRUE(folder.valid());
    struct Case {
        const char* name;
        Resolution resolution;
        const char* real;  // relative to the folder, for the ones inside
    };
    const Case cases[] = {
        {"clip.mp4", Resolution::inside, "clip.mp4"},
        {"shows/season 1/e01.mkv", Resolution::inside, "shows/season 1/e01.mkv"},
        {"./clip.mp4", Resolution::inside, "clip.mp4"},
        {"latest.mkv", Resolution::inside, "shows/season 1/e01.mkv"},
        {"out.mp4", Resolution::outside, ""},
        {"stash/movie.mp4", Resolution::outside, ""},
        {"up/secret.txt", Resolution::missing, ""},  // the parent holds no such file
        {"twin.mp4", Resolution::outside, ""},
        {"../clip.mp4", Resolution::outside, ""},
        {"shows/../clip.mp4", Resolution::outside, ""},
        {"/etc/passwd", Resolution::outside, ""},
        {"dangling.mp4", Resolution::missing, ""},
        {"gone.mp4", Resolution::missing, ""},
        {"shows", Resolution::missing, ""},  // a folder is no file to push
        {"", Resolution::missing, ""},
    };
    for (const Case& c : cases) {
        const ResolvedFile file = folder.resolve(c.name);
        EXPECT_EQ(file.resolution, c.resolution) << c.name;
        if (c.resolution == Resolution::inside) {
            EXPECT_EQ(file.path, fs::canonical(inside_.file(c.real)).string()) << c.name;
        } else {
            EXPECT_TRUE(file.path.empty()) << c.name;
        }
    }
    // A file that is there, reached through the link to the parent, resolves outside.
    const std::string sibling = fs::path(outside_.path()).filename().string();
    EXPECT_EQ(folder.resolve("up/" + sibling + "/secret.txt").resolution, Resolution::outside);
}

TEST_F(MediaFolderTest, ListsTheFilesInsideWithoutHiddenOnesOrLinksOut) {
    const MediaFolder folder(inside_.path());
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"clip.mp4", "latest.mkv", "shows/season 1/e01.mkv"}));
    EXPECT_EQ(folder.list(1).size(), 1u);
    EXPECT_EQ(folder.list(100, 1), (std::vector<std::string>{"clip.mp4", "latest.mkv"}));
}

TEST(MediaFolder, NoFolderHoldsNothing) {
    for (const char* path : {"", "/nonexistent-mivuno-folder", "/"}) {
        const MediaFolder folder(path);
        EXPECT_FALSE(folder.valid()) << path;
        EXPECT_EQ(folder.resolve("etc/passwd").resolution, Resolution::missing) << path;
        EXPECT_TRUE(folder.list().empty()) << path;
    }
}

}  // namespace
}  // namespace mivuno::remote
