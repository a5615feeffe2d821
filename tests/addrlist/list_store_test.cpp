// Where the address list lives between runs: the user's data folder first, then the executable's folder,
// then the built-in channels; and the save that writes it there.
#include "addrlist/address_list_load.h"
#include "addrlist/address_list_save.h"
#include "addrlist/builtin_channels.h"
#include "addrlist/vector_row_list.h"
#include "platform/files.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace mivuno::addrlist;
using namespace mivuno::addrlist::testing;

namespace {

using Rows = std::vector<Channel>;

// Points XDG_DATA_HOME (and HOME) at a scratch folder for one test, and puts them back afterwards.
class ListStore : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        ::setenv("HOME", dir.file("home").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    std::string exeListFile() const { return mivuno::platform::executableDir() + "/tevaro.txt"; }

    ScratchDir dir{"list-store"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    RecordingMessages messages;
};

TEST_F(ListStore, TheUsersFileComesBeforeTheExecutablesFolder) {
    ASSERT_FALSE(std::filesystem::exists(exeListFile())) << "a list file beside the test would hide the case";
    const std::string user = dir.file("data") + "/mivuno/tevaro.txt";
    EXPECT_EQ(userListFilePath(), user);
    const std::string userFull = dir.file("data") + "/mivuno/tevaro.m3u8";
    const std::string exeFull = mivuno::platform::executableDir() + "/tevaro.m3u8";
    EXPECT_EQ(listFilePaths(), (std::vector<std::string>{userFull, user, exeFull, exeListFile()}));
    // Neither exists: the executable's folder, which gives the built-in channels.
    EXPECT_EQ(defaultListFilePath(), exeListFile());
    std::filesystem::create_directories(dir.file("data/mivuno"));
    dir.write("data/mivuno/tevaro.txt", "mine,http://mine\r\n");
    EXPECT_EQ(defaultListFilePath(), user);
    VectorRowList list;
    EXPECT_EQ(loadAddressList(list, messages, defaultListFilePath()), 0);
    EXPECT_EQ(list.rows(), (Rows{{"mine", "http://mine"}}));
    // The M3U8 file beside it is read first.
    dir.write("data/mivuno/tevaro.m3u8", "#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",full\r\nhttp://full\r\n");
    EXPECT_EQ(defaultListFilePath(), userFull);

    // Without XDG_DATA_HOME (or with one that is no absolute path) the folder is under HOME.
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(userListFilePath(), dir.file("home") + "/.local/share/mivuno/tevaro.txt");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(userListFilePath(), dir.file("home") + "/.local/share/mivuno/tevaro.txt");
}

TEST_F(ListStore, ListFileBytesByTheRowsTheyMustHold) {
    struct Case {
        const char* what;
        Rows rows;
        std::string bytes;
    };
    const Case cases[] = {
        {"no row", Rows{}, ""},
        {"plain rows: TXT", Rows{{A("甲"), "http://a"}, {"b", "http://b,c"}},
         "甲,http://a\r\nb,http://b,c\r\n"},
        {"a comma in a name before an address of a scheme: TXT",
         Rows{{"News, HD", "http://n"}, {"b", "http://b"}}, "News, HD,http://n\r\nb,http://b\r\n"},
        {"a comma in a name before an address without a scheme: M3U8", Rows{{"a,b", "u"}, {"c", "http://c"}},
         "#EXTM3U\r\n#EXTINF:-1 ,a,b\r\nu\r\n#EXTINF:-1 ,c\r\nhttp://c\r\n"},
        {"such a comma and a blank address: neither holds both, TXT", Rows{{"a,b", "u"}, {"c", ""}},
         "a,b,u\r\nc,\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatListFile(c.rows).bytes, c.bytes) << c.what;
    // Anything beyond a name and one address is kept by the M3U8 form alone.
    Channel grouped("n", "http://a");
    grouped.setGroup("G");
    Channel labelled;
    labelled.setName("n");
    labelled.addSource(Source{"http://a", {}, "HD", {}});
    Channel twoSources("n", "http://a");
    twoSources.addSource(Source{"http://b", {}, {}, {}});
    for (const Channel& rich : {grouped, labelled, twoSources}) {
        ListFileText text = formatListFile({Channel("plain", "http://p"), rich});
        EXPECT_EQ(text.kind, ListKind::m3u8);
        EXPECT_EQ(text.bytes.rfind("#EXTM3U\r\n", 0), 0u);
    }
    EXPECT_EQ(formatListFile({Channel("plain", "http://p")}).kind, ListKind::txt);
}

// Save, then start again: the same rows, whatever they hold, in the same order.
TEST_F(ListStore, WhatIsSavedIsWhatTheNextStartShows) {
    const Rows plain = {{A("湖南卫视"), "http://[2001:db8::10]/live/hunan.m3u8?a=1,b=2"},
                        {A("한국 ⚽"), "rtmp://h/k"},
                        {"", "http://no-name"}};
    Rows withComma = plain;
    withComma.push_back({A("新闻, HD"), "http://n"});
    Channel full("CCTV1", "http://a/1");
    full.setGroup(A("央视"));
    full.addAttribute("tvg-id", "c1");
    full.addSource(Source{"http://b/1", {{"User-Agent", "UA", HeaderForm::suffix}}, A("备用"), {}});
    Rows rich = plain;
    rich.push_back(full);
    const std::string fullFile = dir.file("data") + "/mivuno/tevaro.m3u8";
    for (const Rows& rows : {plain, rich, withComma, rich, plain, Rows{}}) {
        VectorRowList list{Rows(rows)};
        ASSERT_FALSE(saveAddressList(list));
        // One form on the disk: the M3U8 file for the rich list, the TXT file for the others (a comma in a
        // name before an address of a scheme reads back from TXT).
        EXPECT_EQ(std::filesystem::exists(fullFile), rows == rich);
        EXPECT_NE(std::filesystem::exists(userListFilePath()), std::filesystem::exists(fullFile));
        VectorRowList loaded;
        loadAddressList(loaded, messages, defaultListFilePath());
        EXPECT_EQ(loaded.rows(), rows);  // an empty list stays empty: no built-in channels
    }
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(mivuno::platform::readWholeFile(userListFilePath()), "");
    // The folder was made for the user alone.
    EXPECT_EQ(std::filesystem::status(dir.file("data/mivuno")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// The list's head (the attributes of its #EXTM3U line) is kept with it, by the M3U8 form.
TEST_F(ListStore, TheHeadOfTheListIsSavedAndLoadedWithIt) {
    const ListHead head{{{"x-tvg-url", "http://epg.example.net/e.xml"}, {"catchup", "append"}}, {}};
    VectorRowList list{Rows{{"n", "http://n"}}};
    ASSERT_FALSE(saveAddressList(list, head));
    EXPECT_EQ(defaultListFilePath(), dir.file("data") + "/mivuno/tevaro.m3u8");
    VectorRowList loaded;
    ListHead back;
    EXPECT_EQ(loadAddressList(loaded, messages, defaultListFilePath(), &back), 0);
    EXPECT_EQ(back, head);
    EXPECT_EQ(loaded.rows(), list.rows());
}

TEST_F(ListStore, AFailedSaveIsAnErrorAndLeavesTheOldFile) {
    dir.write("data", "a file where the data folder should be");
    VectorRowList list{Rows{{"n", "u"}}};
    std::optional<mivuno::platform::FileError> e = saveAddressList(list);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->step, mivuno::platform::FileStep::folder);
    EXPECT_EQ(saveFailureMessage(*e),
              "Cannot save the list: cannot make the folder " + dir.file("data") + ": Not a directory");
    EXPECT_EQ(readBytes(dir.file("data")), "a file where the data folder should be");

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // HOME then comes from the password database; a save goes there only if it can, so only the path's end
    // is checked.
    EXPECT_EQ(userListFilePath().substr(userListFilePath().size() - 31), "/.local/share/mivuno/tevaro.txt");
}

TEST_F(ListStore, AListFileInM3u8FormIsReadAsM3u8) {
    const std::string path = dir.write("tevaro.txt", "#EXTM3U\r\n#EXTINF:-1 ,a, b\r\nhttp://a\r\n");
    VectorRowList list;
    EXPECT_EQ(loadAddressList(list, messages, path), 0);
    EXPECT_EQ(list.rows(), (Rows{{"a, b", "http://a"}}));
    dir.write("empty.txt", "#EXTM3U\r\n");
    VectorRowList none;
    EXPECT_EQ(loadAddressList(none, messages, dir.file("empty.txt")), -1);
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
