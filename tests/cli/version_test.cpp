// mivuno-cli --version: the project's version on one line of standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(CliVersion, PrintsTheProjectsVersion) {
    std::FILE* out = ::popen("'" MIVUNO_CLI "' --version 2>&1", "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(text, "mivuno-cli 1.3\n");
}
