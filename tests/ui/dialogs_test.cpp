// Message boxes and file dialogs: what they are shown with, the hooks that answer them in tests, and the real
// dialogs answered through their own widgets.
#include "gui_wait.h"
#include "test_window.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

namespace mivuno::ui::test {
namespace {

// Shares one set of hooks among the dialog tests. A test either sets a hook, which then answers
// the call in place of a dialog, or arms whenDialogShows or whenModalShows and then makes the
// call, whose modal loop runs the armed action. Arming has to come first, because the call returns
// only after the dialog is dismissed. TearDown takes all three hooks out again, so a test starts
// without those of the one before.
class UiDialogs : public TestWindow {
  protected:
    // The hooks capture locals of the test body by reference, and those are gone by now; a hook
    // left in place would write into dead variables at the next box.
    void TearDown() override {
        setMessageBoxHook(nullptr);
        setOpenDialogHook(nullptr);
        setSaveDialogHook(nullptr);
        TestWindow::TearDown();
    }
};

// Types a file name into a real file dialog as a user does and accepts it. selectFile() leaves the name field
// alone while the field has the focus, which on a loaded machine it may already have when this runs.
void typeNameAndAccept(QFileDialog* dialog, const QString& folder, const QString& name) {
    dialog->setDirectory(folder);
    // The name field of Qt's own widget dialog has this object name. Where no such child exists,
    // selectFile() has to do.
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        field->setText(name);
    } else {
        dialog->selectFile(name);
    }
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own handling of the typed name still runs.
    static_cast<QDialog*>(dialog)->accept();
}

TEST_F(UiDialogs, TheBoxHookSeesTextCaptionAndOwner) {
    std::vector<MessageBoxCall> boxes;
    setMessageBoxHook([&](const MessageBoxCall& call) { boxes.push_back(call); });
    // The text is GBK and the hook is expected to get the same bytes, with no conversion on the
    // way.
    messageBox(window, "\xC7\xEB\xD1\xA1\xD4\xF1", std::string("ERROR"));  // 请选择
    messageBox(Window(), "code: 2", std::string("Error"), BoxIcon::error);
    MessageBoxSink sink(window);
    // Without a caption the box takes kDefaultBoxTitle, and the sink passes on the window it was
    // built with as owner.
    sink.showMessage("send failed", std::nullopt);

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "\xC7\xEB\xD1\xA1\xD4\xF1");
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_TRUE(boxes[0].hasOwner);
    EXPECT_FALSE(boxes[1].hasOwner);
    EXPECT_EQ(boxes[1].icon, BoxIcon::error);
    EXPECT_EQ(boxes[2].caption, std::string(kDefaultBoxTitle));
    EXPECT_TRUE(boxes[2].hasOwner);
}

TEST_F(UiDialogs, ARealBoxIsModalWithOkOnlyAndReturnsWhenDismissed) {
    QString shownText;
    QString shownTitle;
    // Starts at -1 so that a box that was never looked at cannot pass for one with a single
    // button.
    int buttons = -1;
    whenDialogShows<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        shownTitle = box->windowTitle();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    // The GBK bytes CD B6 C6 C1 must reach the widget as the same two characters that the next
    // line spells in UTF-8.
    messageBox(window, "\xCD\xB6\xC6\xC1", std::nullopt);  // 投屏
    EXPECT_EQ(shownText, QString::fromUtf8("\xE6\x8A\x95\xE5\xB1\x8F"));
    EXPECT_EQ(shownTitle, QStringLiteral("Error"));
    EXPECT_EQ(buttons, 1);
}

TEST_F(UiDialogs, TheOpenHookGetsTheRequestAndAnswersForTheDialog) {
    OpenFileRequest seen;
    setOpenDialogHook([&](const OpenFileRequest& request) -> std::optional<std::vector<FilePath>> {
        seen = request;
        return std::vector<FilePath>{filePathFromNative("/tmp/a.m3u8"), filePathFromNative("/tmp/b.txt")};
    });
    OpenFileRequest request{
        {{"All Files", "*.*"}, {"M3U8/TXT Files (*.m3u8;*.txt)", "*.m3u8;*.txt"}}, 1, true};
    auto picked = openFileDialog(window, request);
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->size(), 2u);
    EXPECT_EQ((*picked)[1].native, "/tmp/b.txt");
    EXPECT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filterIndex, 1);
    EXPECT_TRUE(seen.several);

    // A hook that returns nullopt looks to the caller like a cancelled dialog.
    setOpenDialogHook([](const OpenFileRequest&) { return std::nullopt; });
    EXPECT_EQ(openFileDialog(window, request), std::nullopt);

    // The hook builds its path from the request, so "txt" coming back in out.txt shows that the
    // extension reached it. Its filter index 2 is handed back as it is, although the request has
    // one filter.
    setSaveDialogHook([](const SaveFileRequest& r) {
        return SavedFile{filePathFromNative("/tmp/out." + r.defaultExtension), 2};
    });
    auto saved = saveFileDialog(window, SaveFileRequest{{{"All Files (*.*)", "*.*"}}, 0, "txt"});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path.native, "/tmp/out.txt");
    EXPECT_EQ(saved->filterIndex, 2);
}

TEST_F(UiDialogs, ARealOpenDialogGivesThePickedFilesOrNothingWhenCancelled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8("\xE7\x94\xB2.mp4"));  // 甲.mp4
    {
        // Created empty, so that the open dialog has an existing file to accept.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const OpenFileRequest request{
        {{"Video Files (*.mkv;*.mp4)", "*.mkv;*.mp4"}, {"All Files (*.*)", "*.*"}}, 0, false};

    QStringList shownFilters;
    whenDialogShows<QFileDialog>([&](QFileDialog* dialog) {
        shownFilters = dialog->nameFilters();
        typeNameAndAccept(dialog, QFileInfo(path).path(), QFileInfo(path).fileName());
    });
    auto picked = openFileDialog(window, request);
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->size(), 1u);
    EXPECT_EQ((*picked)[0].native, QFile::encodeName(path).toStdString());
    // "*.*" reaches Qt as "*": to Qt "*.*" needs a dot and hid files without an extension.
    EXPECT_EQ(shownFilters,
              (QStringList{QStringLiteral("Video Files (*.mkv *.mp4)"), QStringLiteral("All Files (*)")}));

    // Closing a dialog rejects it, which the caller sees as nullopt and not as an empty list.
    whenModalShows([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(openFileDialog(window, request), std::nullopt);
}

TEST_F(UiDialogs, ARealSaveDialogAddsTheChosenFiltersExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The filter index counts from 0, so 2 stands for the M3U8 filter, while the default extension
    // deliberately differs from it.
    const SaveFileRequest request{
        {{"All Files (*.*)", "*.*"}, {"Text Files (*.txt)", "*.txt"}, {"M3U8 Files (*.m3u8)", "*.m3u8"}},
        2,
        "txt"};
    auto typeName = [&](const QString& name) {
        // The name is captured by copy because the action runs later, inside the dialog's loop,
        // when the string passed to typeName is already gone.
        whenDialogShows<QFileDialog>(
            [&dir, name](QFileDialog* dialog) { typeNameAndAccept(dialog, dir.path(), name); });
    };
    typeName(QStringLiteral("list"));
    auto saved = saveFileDialog(window, request);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path.native, QFile::encodeName(dir.filePath(QStringLiteral("list.m3u8"))).toStdString());
    EXPECT_EQ(saved->filterIndex, 2);

    // "*.*" names no extension of its own, so here "list" gets the default one and becomes
    // list.txt; with filter 2 above it became list.m3u8.
    SaveFileRequest allFiles = request;
    allFiles.filterIndex = 0;
    typeName(QStringLiteral("list"));
    saved = saveFileDialog(window, allFiles);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path.native, QFile::encodeName(dir.filePath(QStringLiteral("list.txt"))).toStdString());
    EXPECT_EQ(saved->filterIndex, 0);
}

}  // namespace
}  // namespace mivuno::ui::test
