// The GoogleTest side of the kit: a missing peer or tool that skips a test on a developer's machine but fails
// it under CI, and fixture files read by their path beside the test.
//
//   TEST(RealClients, Curl) {
//       MIVUNO_REQUIRE_TOOL("curl");                     // skipped here, failed under CI=true
//       const std::string reply = testkit::fixture("fixtures/reply.http");   // fails the test when missing
//   }
#pragma once

#include "environment.h"

#include <gtest/gtest.h>

#include <string>

// Ends the current test: skipped when CI is unset, failed (with the same reason) when CI=true or CI=1. Like
// GTEST_SKIP and FAIL it returns from the function it is used in, so use it in the test body or a void
// helper.
#define MIVUNO_SKIP_OR_FAIL(reason)                                                              \
    do {                                                                                         \
        if (::mivuno::testkit::underCi()) {                                                      \
            FAIL() << (reason) << " (under CI a missing peer or tool is a failure, not a skip)"; \
        } else {                                                                                 \
            GTEST_SKIP() << (reason);                                                            \
        }                                                                                        \
    } while (false)

// Skips or fails (as above) unless the program is on PATH.
#define MIVUNO_REQUIRE_TOOL(name)                                         \
    do {                                                                  \
        if (!::mivuno::testkit::haveProgram(name))                        \
            MIVUNO_SKIP_OR_FAIL(std::string(name) + " is not installed"); \
    } while (false)

namespace mivuno::testkit {

// The bytes of a file at a path relative to the folder of the test's CMakeLists.txt (MIVUNO_TEST_DIR, which
// mivuno_add_gtest defines), e.g. fixture("fixtures/stop_request.http"). A file that cannot be read fails the
// running test at once and yields "" so that nothing compares against an empty expectation unnoticed.
inline std::string fixture(const std::string& relative) {
#ifdef MIVUNO_TEST_DIR
    const std::string path = std::string(MIVUNO_TEST_DIR) + "/" + relative;
#else
    const std::string path = relative;
#endif
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) {
        ADD_FAILURE() << "fixture missing or unreadable: " << path;
        return {};
    }
    return *bytes;
}

}  // namespace mivuno::testkit
