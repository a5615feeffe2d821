// The user's data and configuration folders by the XDG rules, against a table of environments, and read
// from this process's own environment.
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace mivuno::platform;

namespace {

// An absolute home, so the rows that reach it expect "/var/lib/me" plus the usual suffix of each
// folder.
std::optional<std::string> databaseHome() {
    return "/var/lib/me";
}
// A user without an entry: with no usable variable either, the expected folder is the empty
// string.
std::optional<std::string> noEntry() {
    return std::nullopt;
}
std::optional<std::string> relativeEntry() {
    return "home/me";
}
// The lookup has to stay the last resort, so a row with this one fails as soon as it is called. It
// still returns a value, which lets the row go on to its own comparisons.
std::optional<std::string> mustNotBeAsked() {
    ADD_FAILURE() << "the password database was read although the environment names the folder";
    return std::nullopt;
}

TEST(UserFolders, TableOfEnvironments) {
    using Lookup = std::optional<std::string> (*)();
    // Each row's xdg value stands for the variable of whichever folder is asked for, so one row
    // checks both folders. They differ only when the path is built from a home: "/home/me" gives
    // "/home/me/.local/share" for data and "/home/me/.config" for config.
    const struct {
        const char* what;
        std::optional<std::string> xdg, home;
        // A plain function pointer, so that a row can also pass nullptr for no lookup at all.
        Lookup passwordHome;
        const char* data;
        const char* config;
    } cases[] = {
        {"the XDG variable", "/x/dir", "/home/me", mustNotBeAsked, "/x/dir", "/x/dir"},
        {"its trailing slashes dropped", "/x/dir//", "/home/me", mustNotBeAsked, "/x/dir", "/x/dir"},
        {"the root as XDG folder", "/", std::nullopt, mustNotBeAsked, "/", "/"},
        {"a relative XDG variable is ignored", "x/dir", "/home/me", mustNotBeAsked, "/home/me/.local/share",
         "/home/me/.config"},
        {"an empty XDG variable is ignored", "", "/home/me/", mustNotBeAsked, "/home/me/.local/share",
         "/home/me/.config"},
        {"HOME alone", std::nullopt, "/home/me", mustNotBeAsked, "/home/me/.local/share", "/home/me/.config"},
        {"HOME at the root", std::nullopt, "/", mustNotBeAsked, "/.local/share", "/.config"},
        {"no HOME: the password database", std::nullopt, std::nullopt, databaseHome,
         "/var/lib/me/.local/share", "/var/lib/me/.config"},
        {"a relative HOME: the password database", std::nullopt, "me", databaseHome,
         "/var/lib/me/.local/share", "/var/lib/me/.config"},
        {"no entry in the database", std::nullopt, std::nullopt, noEntry, "", ""},
        {"a relative home in the database", std::nullopt, "", relativeEntry, "", ""},
        {"no database to ask", std::nullopt, std::nullopt, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(userFolderIn(UserFolder::data, {c.xdg, c.home, c.passwordHome}), c.data);
        EXPECT_EQ(userFolderIn(UserFolder::config, {c.xdg, c.home, c.passwordHome}), c.config);
    }
}

// The real reader takes each folder's own XDG variable and HOME from the environment.
TEST(UserFolders, ReadFromTheEnvironment) {
    struct Kept {
        const char* name;
        std::optional<std::string> value;
    } kept[] = {{"XDG_DATA_HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
    // The values are copied into strings before the first setenv, because a pointer from getenv
    // may no longer hold after the environment changes.
    for (Kept& k : kept)
        if (const char* v = std::getenv(k.name)) k.value = v;

    ::setenv("XDG_DATA_HOME", "/data/of/me", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/me", 1);
    // Only the data variable is set here, so the configuration folder has to come from HOME; the
    // next block swaps the two. A reader that mixed up the variables would fail in both.
    EXPECT_EQ(userFolder(UserFolder::data), "/data/of/me");
    EXPECT_EQ(userFolder(UserFolder::config), "/home/me/.config");
    ::setenv("XDG_CONFIG_HOME", "/config/of/me", 1);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(userFolder(UserFolder::data), "/home/me/.local/share");
    EXPECT_EQ(userFolder(UserFolder::config), "/config/of/me");
    // Without HOME, this user's entry in the password database (the test runs as a user that has one).
    ::unsetenv("HOME");
    // The home of the account that runs the test is not known in advance, so only the leading
    // slash and the suffix are checked.
    const std::string data = userFolder(UserFolder::data);
    EXPECT_EQ(data.front(), '/');
    EXPECT_TRUE(data.ends_with("/.local/share")) << data;

    // A variable that was unset is removed again rather than set to an empty string, so tests
    // later in this process find the environment as it was.
    for (const Kept& k : kept) k.value ? ::setenv(k.name, k.value->c_str(), 1) : ::unsetenv(k.name);
}

}  // namespace
