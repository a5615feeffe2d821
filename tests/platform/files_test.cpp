#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace mivuno::platform;
namespace fs = std::filesystem;

TEST(Files, ExecutableDirHoldsThisTest) {
    EXPECT_TRUE(fs::exists(fs::path(executableDir()) / "platform_tests"));
}

TEST(Files, WholeFileWriteAndRead) {
    fs::path dir = fs::temp_directory_path() / ("mivuno-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "\xE5\x88\x97\xE8\xA1\xA8.txt").string();  // a non-ASCII name
    std::string data("a\0b\r\n", 5);
    ASSERT_TRUE(writeWholeFile(path, data));
    EXPECT_EQ(readWholeFile(path), data);
    EXPECT_FALSE(readWholeFile(path, 4));  // larger than allowed
    EXPECT_FALSE(readWholeFile((dir / "none").string()));
    EXPECT_FALSE(readWholeFile(dir.string()));  // a folder is no file
    EXPECT_FALSE(writeWholeFile((dir / "no" / "such").string(), "x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
    EXPECT_EQ(nativePath("\xC1\xD0\xB1\xED"), "\xE5\x88\x97\xE8\xA1\xA8");
    fs::remove_all(dir);
}
