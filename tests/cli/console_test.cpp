// The console's message sink and its printable values: what a device sent reaches the terminal with its
// control characters shown as escapes.
#include "cli/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mivuno::cli {
namespace {

TEST(ConsoleMessages, DeviceTextIsPrintedWithItsControlCharactersEscaped) {
    struct Case {
        std::string text;  // code page 936, as the core holds it
        std::optional<std::string> caption;
        std::string printed;  // UTF-8
    };
    const Case cases[] = {
        {"send failed with error", std::string("URL"), "URL: send failed with error\n"},
        {"0000", std::string("\xCA\xA7\xB0\xDC"), "\xE5\xA4\xB1\xE8\xB4\xA5: 0000\n"},  // "失败" kept
        {"Socket creation failed!", std::nullopt, "Error: Socket creation failed!\n"},
        {"701 \x1b[2JTransition not available\r\nfake: line", std::string("\xCA\xA7\xB0\xDC"),
         "\xE5\xA4\xB1\xE8\xB4\xA5: 701 \\x1b[2JTransition not available\\r\\nfake: line\n"},
        {"bell", std::string("Fault\x07"), "Fault\\x07: bell\n"},
    };
    ConsoleMessages messages;
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        messages.showMessage(c.text, c.caption);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.printed;
    }
    EXPECT_EQ(messages.count(), 5);
}

TEST(ConsoleMessages, PrintableValuesShowControlCharactersAsEscapes) {
    EXPECT_EQ(printableLine(""), "-");
    EXPECT_EQ(printableLine("http://10.0.0.2/a.mp4"), "http://10.0.0.2/a.mp4");
    EXPECT_EQ(printableLine("x\ty\nz\x1b[0m"), "x\\ty\\nz\\x1b[0m");
    EXPECT_EQ(printableLine("\xE5\xAE\xA2\xC2\x9B"), "\xE5\xAE\xA2\\u009b");
}

}  // namespace
}  // namespace mivuno::cli
