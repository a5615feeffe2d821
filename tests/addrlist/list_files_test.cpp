/*
 * Runs the loading, importing and exporting of address lists against real files and checks three
 * things: the rows left in a VectorRowList, the messages recorded and the result returned. The two
 * fixtures script the answer of the file chooser, call the code under test through run(), and
 * leave the checks to the test. GoogleTest builds a new fixture for each test, but within one test
 * the list and the recorded messages carry over from one run() to the next. That is why several
 * tests clear the messages or count rows left by an earlier step.
 */
#include "addrlist/address_list_load.h"
#include "addrlist/builtin_channels.h"
#include "addrlist/list_export.h"
#include "addrlist/list_file.h"
#include "addrlist/list_import.h"
#include "addrlist/vector_row_list.h"
#include "platform/files.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

using namespace mivuno::addrlist;
using namespace mivuno::addrlist::testing;

namespace {

using Rows = std::vector<Channel>;

// Expected whenever text read as M3U8 lacks its #EXTM3U line, which includes a file of 0 bytes.
const Message kHeadError{"File head error", "Error"};

// A file far larger than a list file may be, without using the disk: a sparse file.
std::string hugeSparseFile(const ScratchDir& dir, const std::string& name) {
    std::string path = dir.write(name, "");
    // resize_file needs an existing file, hence the empty write before it. One byte over the limit
    // is the smallest size that must be refused, so a check that is off by one shows up here.
    std::filesystem::resize_file(path, kMaxListFileBytes + 1);
    return path;
}

TEST(LoadAddressList, WithoutAListFileTheBuiltinChannels) {
    ScratchDir dir("load-none");
    VectorRowList list;
    RecordingMessages messages;
    // Nothing was written under this name, so the open fails. The result is -1 although the list
    // gets rows: built-in channels do not count as a loaded file.
    EXPECT_EQ(loadAddressList(list, messages, dir.file("tevaro.txt")), -1);
    std::vector<std::string> names;
    for (const Channel& r : list.rows()) {
        names.emplace_back(r.name());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.firstAddress().rfind("http://", 0), 0u) << r.firstAddress();
        EXPECT_TRUE(r.firstAddress().find("iptv.example.net") != std::string::npos ||
                    r.firstAddress().find("[2001:db8::") != std::string::npos)
            << r.firstAddress();
        // An address of fewer than five characters would make size() - 5 wrap round and substr
        // throw, which ends the test with an exception instead of a failed comparison.
        EXPECT_EQ(r.firstAddress().substr(r.firstAddress().size() - 5), ".m3u8");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CCTV1", "CCTV2", "CCTV3", "CCTV4", A("湖南卫视"),
                                               A("东方卫视"), A("浙江卫视"), A("江苏卫视")}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(listFilePaths().back(), mivuno::platform::executableDir() + "/tevaro.txt");
}

// The result -1 covers three outcomes that only the rows and messages tell apart: a path that
// cannot be opened gives the built-in channels, a file without rows gives an empty list in
// silence, and a failed read gives an empty list and a message.
TEST(LoadAddressList, FileCases) {
    ScratchDir dir("load");
    std::filesystem::create_directory(dir.file("folder.txt"));
    struct Case {
        const char* what;
        std::string path;
        int result;
        Rows rows;
        std::vector<Message> shown;
    };
    // The files are written while this array is initialised, before the first load. In the first
    // case the heading line stays as an ordinary row, and the last address keeps the comma in its
    // query. /proc/self/mem opens normally, but reading at offset 0 fails with EIO because nothing
    // is mapped at address 0.
    const Case cases[] = {
        {"rows of a file with the UTF-8 mark",
         dir.write("mark.txt", fixture("utf8_mark.txt")),
         0,
         Rows{{A("频道"), A("地址")},
              {"CCTV1", "http://iptv.example.net/live/cctv1.m3u8"},
              {A("湖南卫视"), "http://[2001:db8::10]/live/hunan.m3u8?a=1,b=2"}},
         {}},
        {"an empty file: nothing, no message", dir.write("empty.txt", ""), -1, Rows{}, {}},
        {"no comma: nothing, no message", dir.write("nocomma.txt", "abc\r\n"), -1, Rows{}, {}},
        {"a folder cannot be opened", dir.file("folder.txt"), -1, builtinChannels(), {}},
        {"a file too large to read",
         hugeSparseFile(dir, "huge.txt"),
         -1,
         Rows{},
         {{"Cannot read file", "Error"}}},
        {"a file whose read fails",
         "/proc/self/mem",
         -1,
         Rows{},
         {{"Cannot read file: Input/output error", "Error"}}},
    };
    for (const Case& c : cases) {
        VectorRowList list;
        RecordingMessages messages;
        EXPECT_EQ(loadAddressList(list, messages, c.path), c.result) << c.what;
        EXPECT_EQ(list.rows(), c.rows) << c.what;
        EXPECT_EQ(messages.shown, c.shown) << c.what;
    }
}

class Import : public ::testing::Test {
  protected:
    // Clears neither the list nor the messages. An empty vector means that the dialog was accepted
    // with no file; a cancel is an openAnswer without a value, so a test of that has to call
    // importLists itself.
    ImportResult run(std::vector<std::string> paths) {
        chooser.openAnswer = std::move(paths);
        return importLists(list, chooser, messages);
    }
    ScratchDir dir{"import"};
    // One row is there before any import, so that each test can see whether imported rows go above
    // it and whether a failure leaves it alone.
    VectorRowList list{Rows{{"x", "ux"}}};
    ScriptedChooser chooser;
    RecordingMessages messages;
};

TEST_F(Import, EachFilesRowsGoToTheTop) {
    std::string a = dir.write("a.txt", "a1,u1\r\na2,u2\r\n");
    std::string b = dir.write("b.m3u8", "#EXTM3U\n#EXTINF:-1,b1\nhttp://b1\n#EXTINF:-1,b2\nhttp://b2\n");
    ImportResult r = run({a, b});
    EXPECT_EQ(r.end, ImportEnd::allRead);
    // Each file goes in as a block at index 0, in the order picked: after a.txt the list is a1,
    // a2, x, and b.m3u8 then lands above that. The last file ends on top while the rows inside a
    // file keep their order.
    EXPECT_EQ(list.rows(),
              (Rows{{"b1", "http://b1"}, {"b2", "http://b2"}, {"a1", "u1"}, {"a2", "u2"}, {"x", "ux"}}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(chooser.openFilterIndex, 1);
    // ASSERT, not EXPECT, because the lines below index into the vector.
    ASSERT_EQ(chooser.openFilters.size(), 2u);
    EXPECT_EQ(chooser.openFilters[0].name, "All Files");
    EXPECT_EQ(chooser.openFilters[0].pattern, "*.*");
    EXPECT_EQ(chooser.openFilters[1].name, "M3U8/TXT Files (*.m3u8;*.m3u;*.txt)");
    EXPECT_EQ(chooser.openFilters[1].pattern, "*.m3u8;*.m3u;*.txt");
}

TEST_F(Import, KindsByExtensionInAnyLetterCase) {
    std::string upper = dir.write("LIST.TXT", "t,ut\r\n");
    std::string mixed = dir.write("list.M3U8", "#EXTM3U\r\n#EXTINF:-1,m\r\nhttp://m\r\n");
    std::string csv = dir.write("list.csv", "c,uc\r\n");
    std::string bare = dir.write("list", "n,un\r\n");
    // ".m3u" is the same playlist format as ".m3u8".
    std::string m3u = dir.write("old.M3U", "#EXTM3U\r\n#EXTINF:-1,o\r\nhttp://o\r\n");
    // The .csv file and the one without an extension add no rows, yet they neither end the import
    // nor change its result; the playlist picked after them is still read.
    EXPECT_EQ(run({upper, mixed, csv, bare, m3u}).end, ImportEnd::allRead);
    EXPECT_EQ(list.rows(), (Rows{{"o", "http://o"}, {"m", "http://m"}, {"t", "ut"}, {"x", "ux"}}));
}

// The one decision of a list file's kind by its name, which the import and the export both take.
TEST(ListKindOf, TheNamesExtensionInAnyLetterCase) {
    // Only the text after the last dot of the last path component decides, so a dot in a folder
    // name does not count and "list.txt.bak" is of no kind. ".txt" does count as TXT, whereas
    // std::filesystem::path::extension() would give an empty extension for it.
    struct Case {
        const char* path;
        ListKind kind;
    } cases[] = {
        {"list.txt", ListKind::txt},      {"LIST.TXT", ListKind::txt},   {"/a/b/List.Txt", ListKind::txt},
        {"list.m3u8", ListKind::m3u8},    {"list.M3U8", ListKind::m3u8}, {"list.M3u8", ListKind::m3u8},
        {"list.m3u", ListKind::m3u8},     {"old.M3U", ListKind::m3u8},   {"list.txt.bak", ListKind::none},
        {"list.csv", ListKind::none},     {"list", ListKind::none},      {"/a.b/list", ListKind::none},
        {"dir.txt/list", ListKind::none}, {"list.", ListKind::none},     {".txt", ListKind::txt},
        {"list.m3u8x", ListKind::none},   {"", ListKind::none},          {"list.txt/", ListKind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(listKindOf(c.path), c.kind) << c.path;
}

TEST_F(Import, CancelOrNothingPicked) {
    chooser.openAnswer.reset();
    EXPECT_EQ(importLists(list, chooser, messages).end, ImportEnd::cancelled);
    // Accepting the dialog with no file is not a cancel: there is nothing to read, so everything
    // was read.
    EXPECT_EQ(run({}).end, ImportEnd::allRead);
    EXPECT_EQ(list.rows(), (Rows{{"x", "ux"}}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Import, EndsAtAFileItCannotOpenOrRead) {
    std::string a = dir.write("a.txt", "a1,u1\r\n");
    std::string later = dir.write("later.txt", "l,ul\r\n");
    // A .csv file that exists is passed over, but a missing one ends the import: the failure to
    // open counts whatever the extension. Rows of the files before it stay, and the file after it
    // is not imported.
    ImportResult r = run({a, dir.file("missing.csv"), later});
    EXPECT_EQ(r.end, ImportEnd::fileFailed);
    EXPECT_EQ(r.file, dir.file("missing.csv"));
    EXPECT_EQ(list.rows(), (Rows{{"a1", "u1"}, {"x", "ux"}}));
    EXPECT_EQ(messages.shown, (std::vector<Message>{{A("找不到文件11111"), "Error"}}));

    messages.shown.clear();
    EXPECT_EQ(run({hugeSparseFile(dir, "huge.m3u8"), later}).end, ImportEnd::fileFailed);
    EXPECT_EQ(messages.shown, (std::vector<Message>{{"Cannot read file", "Error"}}));
    // Still a1 and x from the first run: neither the huge file nor the one after it added a row.
    EXPECT_EQ(list.count(), 2);
}

// A file that opens but whose read fails (its reported size is 0) is a read error, not an empty text and
// an import of nothing.
TEST_F(Import, AFailedReadIsAnError) {
    // The path has no list extension, yet the failed read is reported, so a file of no kind is not
    // skipped before it has been read.
    ImportResult r = run({"/proc/self/mem"});
    EXPECT_EQ(r.end, ImportEnd::fileFailed);
    EXPECT_EQ(r.file, "/proc/self/mem");
    EXPECT_EQ(messages.shown, (std::vector<Message>{{"Cannot read file: Input/output error", "Error"}}));
    EXPECT_EQ(list.rows(), (Rows{{"x", "ux"}}));
    // A file under /proc that reads fine is read to its end, though it reports size 0.
    messages.shown.clear();
    // The status text starts with "Name:", so getting these five bytes shows that a reported size
    // of 0 is not taken for the end of the file.
    EXPECT_EQ(readListFile("/proc/self/status").bytes.substr(0, 5), "Name:");
}

TEST_F(Import, ATxtFileWithoutACommaEndsTheImport) {
    std::string a = dir.write("a.txt", "a1,u1\r\n");
    std::string none = dir.write("none.txt", "no comma\r\n");
    std::string later = dir.write("later.txt", "l,ul\r\n");
    // A TXT file that yields no rows stops the import, unlike a file of no kind, and does so
    // without a message; the caller learns of it only through the result and the file name in it.
    ImportResult r = run({a, none, later});
    EXPECT_EQ(r.end, ImportEnd::fileWithoutRows);
    EXPECT_EQ(r.file, none);
    EXPECT_EQ(list.rows(), (Rows{{"a1", "u1"}, {"x", "ux"}}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Import, AnM3u8FileWithoutItsHeadIsImportedAfterTheMessage) {
    std::string m = dir.write("m.m3u8", "#EXTINF:-1,One\r\nhttp://one\r\n");
    // The missing head is only a warning: the message is shown, the rows are still taken and the
    // result is the same as for a good file.
    EXPECT_EQ(run({m}).end, ImportEnd::allRead);
    EXPECT_EQ(messages.shown, (std::vector<Message>{kHeadError}));
    EXPECT_EQ(list.rows(), (Rows{{"One", "http://one"}, {"x", "ux"}}));
}

// Bad input, through the import and as the list file: nothing crashes, rows already there stay.
TEST_F(Import, BadInput) {
    std::string binary;
    // 37 and 255 have no common factor, so the remainders run through 0 to 254 once each, and
    // adding 1 gives every byte value except 0 exactly once, in scattered order: 38, 75, 112 and
    // so on.
    for (int i = 1; i < 256; ++i) binary += static_cast<char>((i * 37) % 255 + 1);
    // This file must be read successfully, so kMaxListFileBytes may not be set below this size.
    const std::size_t longBytes = std::size_t{100} << 20;
    {
        // 100 MB of one line, written in pieces so that the test holds no copy of it.
        std::ofstream out(dir.file("long.txt"), std::ios::binary);
        // The enclosing block ends before the cases run, so the stream's destructor has flushed
        // and closed the file by the time it is read.
        out << "n,";
        std::string piece(1 << 20, 'a');
        // Counting starts at 2 for the "n," already written. After 99 full pieces 1,048,574 bytes
        // are left, so min() cuts the last piece by two bytes and the file is exactly longBytes
        // long.
        for (std::size_t put = 2; put < longBytes; put += piece.size()) {
            out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), longBytes - put)));
        }
    }
    struct Case {
        const char* what;
        std::string path;
        std::vector<Message> shown;
        // Without a value the first row is simply not checked; it does not say that the file gives
        // no rows.
        std::optional<Channel> first;  // the first row, when the file gives one
    };
    // The UTF-16 literal is split after \xFE because the following "a" would otherwise be read as
    // a hex digit of the escape. Its length of 9 is passed explicitly, as the text contains zero
    // bytes: two for the mark, six for "a,b" and one lone "c", which has no second byte and comes
    // out as "?".
    const Case cases[] = {
        {"binary as TXT", dir.write("bin.txt", binary), {}, std::nullopt},
        {"binary as M3U8", dir.write("bin.m3u8", binary), {kHeadError}, std::nullopt},
        {"truncated UTF-8", dir.write("cut.txt", "a,b\r\nc,\xE7\x94"), {}, Channel{"a", "b"}},
        {"UTF-16 with an odd byte count",
         dir.write("odd.txt", std::string("\xFF\xFE"
                                          "a\0,\0b\0c",
                                          9)),
         {},
         Channel{"a", "b?"}},
        {"100 MB of one line", dir.file("long.txt"), {}, std::nullopt},
        {"0 bytes as TXT", dir.write("zero.txt", ""), {}, std::nullopt},
        {"0 bytes as M3U8", dir.write("zero.m3u8", ""), {kHeadError}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (bool asListFile : {false, true}) {
            // Both passes of a case start from the same single row, which must still be the last
            // one afterwards.
            list.deleteAll();
            list.insertRow(0, "x", "ux");
            messages.shown.clear();
            if (asListFile) {
                // An address list file is tried here only as TXT, so the M3U8 cases go through the
                // import alone.
                if (listKindOf(c.path) != ListKind::txt) continue;
                loadAddressList(list, messages, c.path);
                EXPECT_TRUE(messages.shown.empty()) << c.what;
            } else {
                run({c.path});
                EXPECT_EQ(messages.shown, c.shown) << c.what;
            }
            // front() and back() below need at least one row.
            ASSERT_GE(list.count(), 1) << c.what;
            EXPECT_EQ(list.rows().back(), (Channel{"x", "ux"})) << c.what;
            if (c.first) {
                EXPECT_EQ(list.rows().front(), *c.first) << c.what;
            }
            if (c.path == dir.file("long.txt")) {
                ASSERT_EQ(list.count(), 2) << asListFile;
                EXPECT_EQ(list.rows().front().name(), "n");
                // Comparing the size, not the text, keeps a failure from printing 100 MB. The two
                // bytes taken off are the name and the comma.
                EXPECT_EQ(list.rows().front().firstAddress().size(), longBytes - 2);
            }
        }
    }
}

class Export : public ::testing::Test {
  protected:
    // The name may contain folders below the scratch directory. The second value of the choice is
    // the same in every run, so differences in format between tests come from the name alone.
    ExportResult run(const std::string& name) {
        chooser.saveAnswer = SaveChoice{dir.file(name), 0};
        return exportList(list, chooser, messages);
    }
    ScratchDir dir{"export"};
    VectorRowList list;
    ScriptedChooser chooser;
    RecordingMessages messages;
};

TEST_F(Export, FormatsByteForByte) {
    EXPECT_EQ(run("empty.txt"), ExportResult::written);
    EXPECT_EQ(readBytes(dir.file("empty.txt")), "");
    EXPECT_EQ(run("empty.m3u8"), ExportResult::written);
    // An empty list still gets the head line in M3U8, while as TXT it gives a file of 0 bytes.
    EXPECT_EQ(readBytes(dir.file("empty.m3u8")), "#EXTM3U\r\n");

    list.insertRows(0, {{A("甲"), "u1"}, {"b", "u2"}});
    EXPECT_EQ(run("list.txt"), ExportResult::written);
    EXPECT_EQ(readBytes(dir.file("list.txt")), "甲,u1\r\nb,u2\r\n");
    EXPECT_EQ(run("list.m3u8"), ExportResult::written);
    EXPECT_EQ(readBytes(dir.file("list.m3u8")), "#EXTM3U\r\n#EXTINF:-1 ,甲\r\nu1\r\n#EXTINF:-1 ,b\r\nu2\r\n");
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_EQ(chooser.saveFilterIndex, 0);
    EXPECT_EQ(chooser.saveDefaultExtension, "txt");
    ASSERT_EQ(chooser.saveFilters.size(), 3u);
    EXPECT_EQ(chooser.saveFilters[0].name, "All Files (*.*)");
    EXPECT_EQ(chooser.saveFilters[1].name, "Text Files (*.txt)");
    EXPECT_EQ(chooser.saveFilters[2].name, "M3U8 Files (*.m3u8)");
    EXPECT_EQ(chooser.saveFilters[2].pattern, "*.m3u8");
}

TEST_F(Export, KindByTheNamesExtensionInAnyLetterCase) {
    list.insertRow(0, "n", "u");
    std::filesystem::create_directory(dir.file("dir.v1"));
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"dir.v1/list.m3u8", "#EXTM3U\r\n#EXTINF:-1 ,n\r\nu\r\n"},
        {"list.M3u8", "#EXTM3U\r\n#EXTINF:-1 ,n\r\nu\r\n"},
        {"list.m3u", "#EXTM3U\r\n#EXTINF:-1 ,n\r\nu\r\n"},
        {"list.TXT", "n,u\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.name), ExportResult::written) << c.name;
        EXPECT_EQ(readBytes(dir.file(c.name)), c.bytes) << c.name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A name of neither kind is refused with a message, never emptied (or created empty) without a word; a file
// of that name keeps its bytes.
TEST_F(Export, ANameOfNeitherKindGetsAMessageAndTouchesNothing) {
    list.insertRow(0, "n", "u");
    std::filesystem::create_directory(dir.file("dir.v1"));
    std::filesystem::create_directory(dir.file("dir.txt"));
    for (const char* name : {"list.txt.bak", "dir.v1/list", "list.m3u8.old", "dir.txt/list"}) {
        messages.shown.clear();
        // Old content is put there first, because a file opened for writing before the name is
        // checked would already have been truncated.
        dir.write(name, "old bytes");
        EXPECT_EQ(run(name), ExportResult::unknownKind) << name;
        EXPECT_EQ(readBytes(dir.file(name)), "old bytes") << name;
        EXPECT_EQ(messages.shown,
                  (std::vector<Message>{{"Cannot write file: the name must end in .txt or .m3u8", "Error"}}))
            << name;
    }
    // The other half of the rule: where no file existed, the refusal must not create one.
    EXPECT_EQ(run("new.csv"), ExportResult::unknownKind);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.csv")));
}

// The list replaces the file a link points to; the link stays a link.
TEST_F(Export, ThroughASymbolicLinkTheTargetTakesTheList) {
    list.insertRow(0, "n", "u");
    dir.write("real.txt", "old bytes");
    // The link's target is relative, so it resolves against the link's own folder, not the working
    // directory. Replacing the file by a rename onto the link's path would turn the link into a
    // regular file and leave real.txt with its old bytes.
    std::filesystem::create_symlink("real.txt", dir.file("link.txt"));
    EXPECT_EQ(run("link.txt"), ExportResult::written);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readBytes(dir.file("real.txt")), "n,u\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Export, AFolderInTheWayIsAWriteFailure) {
    list.insertRow(0, "n", "u");
    std::filesystem::create_directory(dir.file("folder.txt"));
    // The name ends in .txt and so passes the check of its kind; the failure comes later and is
    // told apart from createFailed, the result for a missing parent folder.
    EXPECT_EQ(run("folder.txt"), ExportResult::writeFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.txt")));
    EXPECT_EQ(messages.shown, (std::vector<Message>{{"Cannot write file: not a regular file", "Error"}}));
}

TEST_F(Export, CancelAndCreateFailure) {
    list.insertRow(0, "n", "u");
    chooser.saveAnswer.reset();
    EXPECT_EQ(exportList(list, chooser, messages), ExportResult::cancelled);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(run("no/such/folder/list.txt"), ExportResult::createFailed);
    EXPECT_EQ(messages.shown, (std::vector<Message>{{A("找不到文件"), "Error"}}));
    // Missing parent folders are not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

TEST_F(Export, LongAndNonAsciiRowsComeBackWholeThroughTheImport) {
    // Each row strains the formats in its own way: non-ASCII text in both fields, a long name and
    // address, an empty name, and a name containing the comma that separates the fields in TXT,
    // where writer and reader must agree on where the name ends.
    Rows rows = {{A("甲频道"), A("http://例子.example/频道?a=1&b=2")},
                 {std::string(300, 'n'), "http://h/" + std::string(5000, 't')},
                 {"", "rtmp://h/x"},
                 {A("a,b"), "http://h/ab"}};
    list.insertRows(0, rows);
    for (const char* name : {"round.txt", "round.m3u8"}) {
        ASSERT_EQ(run(name), ExportResult::written) << name;
        // A new list for each format, so the comparison sees only what came back from the file.
        VectorRowList back;
        chooser.openAnswer = std::vector<std::string>{dir.file(name)};
        EXPECT_EQ(importLists(back, chooser, messages).end, ImportEnd::allRead);
        EXPECT_EQ(back.rows(), rows) << name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST(WithDefaultExtension, Table) {
    const FileFilter all{"All Files (*.*)", "*.*"}, txt{"Text", "*.txt"}, m3u8{"M3U8", "*.m3u8"},
        both{"Both", "*.m3u8;*.txt"};
    struct Case {
        const char* path;
        const FileFilter* filter;
        const char* out;
    };
    // A name that already has a dot, even a trailing one, stays as it is, and so does a path
    // without a name. Otherwise a filter with one concrete pattern supplies the extension; "*.*",
    // no filter, or several patterns fall back to the default, so "*.m3u8;*.txt" gives .txt
    // although .m3u8 comes first.
    const Case cases[] = {
        {"/d/list", &all, "/d/list.txt"},
        {"/d/list", &txt, "/d/list.txt"},
        {"/d/list", &m3u8, "/d/list.m3u8"},
        {"/d/list", &both, "/d/list.txt"},
        {"/d/list", nullptr, "/d/list.txt"},
        {"/d/list.bak", &m3u8, "/d/list.bak"},
        {"/d.v1/list", &all, "/d.v1/list.txt"},
        {"list.", &all, "list."},
        {"/d/", &all, "/d/"},
    };
    for (const Case& c : cases) EXPECT_EQ(withDefaultExtension(c.path, c.filter, "txt"), c.out) << c.path;
}

}  // namespace
