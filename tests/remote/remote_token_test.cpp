// The remote page's token: made from the system's random source, kept in a file only the user may read,
// read back the same, renewed on demand, and the address the QR code carries.
#include "remote/remote_token.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace mivuno::remote {
namespace {

namespace fs = std::filesystem;

fs::perms rightsOf(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

TEST(RemoteToken, NewTokensAre128RandomBits) {
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const std::optional<std::string> token = newToken();
        ASSERT_TRUE(token.has_value());
        EXPECT_TRUE(isToken(*token)) << *token;
        EXPECT_EQ(token->size(), 32u);
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_FALSE(isToken("00112233445566778899AABBCCDDEEFF"));
    EXPECT_FALSE(isToken("00112233445566778899aabbccddeef"));
    EXPECT_FALSE(isToken("00112233445566778899aabbccddeefg"));
}

TEST(RemoteToken, KeptOnlyForTheUserAndReadBack) {
    testkit::TempDir config("mivuno-remote-token");
    const std::string path = config.file("mivuno/remote-token");
    const std::optional<std::string> made = loadOrMakeToken(path);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(rightsOf(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(loadOrMakeToken(path), made);

    const std::optional<std::string> renewed = renewToken(path);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_NE(renewed, made);
    EXPECT_EQ(loadOrMakeToken(path), renewed);
    EXPECT_EQ(rightsOf(path), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(RemoteToken, AFileWithoutATokenOrWithWideRightsIsMadeRight) {
    testkit::TempDir config("mivuno-remote-token");
    const std::string path = config.file("remote-token");
    std::ofstream(path) << "not a token\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const std::optional<std::string> token = loadOrMakeToken(path);
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(isToken(*token));
    EXPECT_EQ(rightsOf(path), fs::perms::owner_read | fs::perms::owner_write);
    // A kept token in a file others may read is kept, and the file made private again.
    fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    EXPECT_EQ(loadOrMakeToken(path), token);
    EXPECT_EQ(rightsOf(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(loadOrMakeToken("").has_value());
}

TEST(RemoteToken, PageAddress) {
    EXPECT_EQ(pageAddress("192.168.1.20", 8421, "00112233445566778899aabbccddeeff"),
              "http://192.168.1.20:8421/?t=00112233445566778899aabbccddeeff");
}

}  // namespace
}  // namespace mivuno::remote
