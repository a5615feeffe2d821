/*
 * One table of paths pins three functions together: the split at the last slash into folder and
 * name, and the path of another file in the same folder.
 */
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace mivuno::platform;

TEST(PathText, FolderNameAndTheNameBeside) {
    struct Case {
        std::string path;
        std::string folder;
        std::string name;
        std::string beside;  // pathBeside(path, "x.srt")
    } cases[] = {
        {"/home/user/video.mkv", "/home/user", "video.mkv", "/home/user/x.srt"},
        {"a/b/c", "a/b", "c", "a/b/x.srt"},
        {"/video.mkv", "/", "video.mkv", "/x.srt"},
        {"video.mkv", ".", "video.mkv", "x.srt"},
        {"folder/", "folder", "", "folder/x.srt"},
        {"/", "/", "", "/x.srt"},
        {"", ".", "", "x.srt"},
        {"a//b", "a/", "b", "a//x.srt"},
        {"dir.d/name", "dir.d", "name", "dir.d/x.srt"},
        {"\xCD\xB6\xC6\xC1/\xB5\xE7\xCA\xD3.txt", "\xCD\xB6\xC6\xC1", "\xB5\xE7\xCA\xD3.txt",
         "\xCD\xB6\xC6\xC1/x.srt"},  // code page 936 bytes are only bytes
    };
    // The folder of a bare name is ".", but pathBeside adds no "./": "video.mkv" gives "x.srt".
    // The root's slash is not doubled either.
    for (const Case& c : cases) {
        EXPECT_EQ(pathFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(pathName(c.path), c.name) << c.path;
        EXPECT_EQ(pathBeside(c.path, "x.srt"), c.beside) << c.path;
    }
}
