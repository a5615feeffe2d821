// The window keeps its list: after an import, a de-duplication and a clear the rows are written to the
// user's list file ($XDG_DATA_HOME/mivuno/tevaro.txt, the test's own folder), and the next window shows them.
// And files named on the command line open: a video as a dropped one, a list imported.
#include "window_fixture.h"

#include "addrlist/address_list_load.h"
#include "addrlist/vector_row_list.h"
#include "app/app_entry.h"
#include "ui/list_view.h"
#include "ui/tab_control.h"

#include <cstdlib>

namespace mivuno::app::test {
namespace {

class SavedList : public WindowTest {
  protected:
    std::filesystem::path savedFile() { return dir_ / "data" / "mivuno" / "tevaro.txt"; }
    bool saved() {
        return ui::test::turnEventsUntil([&] { return !main().savingList(); }, 10000);
    }
    // The names the next start shows: a window made as the entry makes it, without a list file of its own.
    std::vector<std::string> namesAtNextStart() {
        MainWindowOptions options;
        options.devicePorts = cast_->maker();
        options.localAddresses = [] { return server::LocalAddressList{"192.168.1.5"}; };
        std::shared_ptr<MainWindow> next = MainWindow::create(options);
        std::vector<std::string> names;
        if (!next) return names;
        for (const addrlist::Channel& r : next->rows()->readRows(0, 1000)) names.emplace_back(r.name());
        return names;
    }
    // The names in the list file now, read without a window: while the window's workers still save, only
    // this may be polled (a window's end refuses the GUI thread's calls of every worker for a moment).
    std::vector<std::string> namesSaved() {
        struct Quiet : platform::MessageSink {
            void showMessage(const std::string&, const std::optional<std::string>&) override {}
        } quiet;
        addrlist::VectorRowList list;
        std::vector<std::string> out;
        if (addrlist::loadAddressList(list, quiet, savedFile().string()) != 0) return out;
        for (const addrlist::Channel& r : list.rows()) out.emplace_back(r.name());
        return out;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const addrlist::Channel& r : main().rows()->readRows(0, 1000)) out.emplace_back(r.name());
        return out;
    }
};

TEST_F(SavedList, ImportDedupeAndClearAreThereAtTheNextStart) {
    EXPECT_FALSE(std::filesystem::exists(savedFile()));
    const auto imported =
        writeFile("more.txt", "Five,http://e.example/5.m3u8\r\nOne again,http://a.example/1.m3u8\r\n");
    answerOpenDialogs(std::vector<std::string>{imported.string()});
    selectTab(1);
    click(ids::importButton);
    ASSERT_TRUE(saved());
    ASSERT_TRUE(std::filesystem::exists(savedFile()));
    EXPECT_EQ(namesAtNextStart(),
              (std::vector<std::string>{"Five", "One again", "One", "Two", "Three", "Four"}));

    // The de-duplication saves from its worker once it has rewritten the list.
    click(ids::dedupeButton);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return names().size() == 5; }, 10000));
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return namesSaved().size() == 5; }, 10000));
    ASSERT_TRUE(saved());
    EXPECT_EQ(namesAtNextStart(), names());

    // A cleared list stays cleared (not the built-in channels).
    click(ids::clearListButton);
    ASSERT_TRUE(saved());
    EXPECT_EQ(std::filesystem::file_size(savedFile()), 0u);
    EXPECT_EQ(namesAtNextStart(), std::vector<std::string>{});
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
}

TEST_F(SavedList, ACancelledImportWritesNothing) {
    answerOpenDialogs(std::nullopt);
    selectTab(1);
    click(ids::importButton);
    ASSERT_TRUE(saved());
    EXPECT_FALSE(std::filesystem::exists(savedFile()));
}

TEST_F(SavedList, AFailedSaveIsShownInABox) {
    // The data folder is a file: the list file's folder cannot be made.
    writeFile("data", "not a folder");
    selectTab(1);
    click(ids::clearListButton);
    ASSERT_TRUE(saved());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].text.find("Cannot save the list"), std::string::npos) << boxes_[0].text;
}

using CommandLine = WindowTest;

TEST_F(CommandLine, AVideoEntersLocalFileModeAListIsImportedAndTheRestIsNamed) {
    const auto video = writeFile("film.mkv", "not really a film");
    const auto playlist = writeFile("tv.m3u", "#EXTM3U\n#EXTINF:-1,Channel\nhttp://x.example/c.m3u8\n");
    const auto other = writeFile("notes.pdf", "%PDF");
    const std::string missing = (dir_ / "gone.mp4").string();
    std::vector<std::string> args = {"mivuno",          "--",           video.string(),
                                     playlist.string(), other.string(), missing};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());

    const std::vector<ui::FilePath> files = filesFromCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].native, video.string());
    main().openFiles(files);

    EXPECT_EQ(editText(), video.string());
    EXPECT_FALSE(control(ids::addressEdit).isEnabled());
    EXPECT_EQ(main().rows()->readRow(0), (addrlist::Channel{"Channel", "http://x.example/c.m3u8"}));
    EXPECT_EQ(main().rows()->count(), 5);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].text.find("notes.pdf"), std::string::npos);
    EXPECT_NE(boxes_[1].text.find("gone.mp4"), std::string::npos);
}

}  // namespace
}  // namespace mivuno::app::test
