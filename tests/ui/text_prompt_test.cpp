// The one-line text prompt: its hook in tests, and the real dialog answered through its own widgets (title,
// label, the line's first text and length limit, OK and Cancel).
#include "ui/text_prompt.h"
#include "gui_wait.h"
#include "test_window.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mivuno::ui::test {
namespace {

// Each test starts with no hook and a fresh window; the hook is set through a free function, not
// through the window, so destroying the window does not clear it.
class UiTextPrompt : public TestWindow {
  protected:
    void TearDown() override {
        // A hook left in place would answer the later tests before their real dialog could show.
        setTextPromptHook(nullptr);
        // This override replaces the base one, so the window is destroyed only through this call.
        TestWindow::TearDown();
    }
    // 添加设备, 设备地址
    const TextPromptRequest request{"\xCC\xED\xBC\xD3\xC9\xE8\xB1\xB8", "\xC9\xE8\xB1\xB8\xB5\xD8\xD6\xB7",
                                    "192.168.1.", 21};
};

TEST_F(UiTextPrompt, TheHookGetsTheRequestAndAnswersForTheDialog) {
    std::vector<TextPromptRequest> seen;
    setTextPromptHook([&](const TextPromptRequest& r) -> std::optional<std::string> {
        seen.push_back(r);
        return std::string(" 10.0.0.2:1900 ");
    });
    // The spaces around the answer must come back untrimmed.
    EXPECT_EQ(promptForText(window, request), std::optional<std::string>(" 10.0.0.2:1900 "));
    setTextPromptHook([](const TextPromptRequest&) { return std::nullopt; });
    EXPECT_EQ(promptForText(window, request), std::nullopt);
    // The second hook replaced the first, so the second prompt added nothing here.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, request.title);
    EXPECT_EQ(seen[0].label, request.label);
    EXPECT_EQ(seen[0].text, "192.168.1.");
    EXPECT_EQ(seen[0].maxLength, 21u);
}

TEST_F(UiTextPrompt, TheRealDialogShowsTheRequestAndGivesTheLineOnOk) {
    QString title, label, first;
    int maxLength = -1;
    // Set up before the prompt, because promptForText returns only once the dialog is closed; the
    // callback runs during that call and fills the locals above.
    whenDialogShows<QInputDialog>([&](QInputDialog* dialog) {
        title = dialog->windowTitle();
        if (auto* shown = dialog->findChild<QLabel*>()) label = shown->text();
        auto* line = dialog->findChild<QLineEdit*>();
        // Closes the dialog even without a line to fill, so the test fails on its checks instead
        // of hanging.
        if (!line) return dialog->reject();
        first = line->text();
        maxLength = line->maxLength();
        // 17 characters, within the limit of 21, so setText cuts nothing off.
        line->setText(QStringLiteral("192.168.1.20:1900"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(promptForText(window, request), std::optional<std::string>("192.168.1.20:1900"));
    // The request's bytes are not UTF-8, so this match needs them converted on the way to the
    // dialog.
    EXPECT_EQ(title, QString::fromUtf8("添加设备"));
    EXPECT_EQ(label, QString::fromUtf8("设备地址"));
    EXPECT_EQ(first, QStringLiteral("192.168.1."));
    EXPECT_EQ(maxLength, 21);
}

TEST_F(UiTextPrompt, CancelGivesNothing) {
    whenDialogShows<QInputDialog>([](QInputDialog* dialog) {
        // Edited first, to show that Cancel drops a changed line too.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("10.0.0.1"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(promptForText(window, request), std::nullopt);
}

}  // namespace
}  // namespace mivuno::ui::test
