#include "platform/files.h"

#include "child_process.h"
#include "test_kit.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace mivuno::platform;
using mivuno::testkit::readFile;
namespace fs = std::filesystem;

namespace {

// A fresh folder of the kit's, removed with everything in it, and what these tests do in it.
class Scratch {
  public:
    explicit Scratch(const std::string& tag) : temp_("mivuno-files-" + tag), dir_(temp_.path()) {
        if (temp_.path().empty()) ADD_FAILURE() << "cannot make a scratch folder for " << tag;
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    const fs::path& dir() const { return dir_; }
    // The names in the folder, so that a temporary file left behind shows.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    mivuno::testkit::TempDir temp_;
    fs::path dir_;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Files, ExecutableDirHoldsThisTest) {
    EXPECT_TRUE(fs::exists(fs::path(executableDir()) / "platform_tests"));
}

TEST(Files, WholeFileWriteAndRead) {
    Scratch s("whole");
    std::string path = s.file("\xE5\x88\x97\xE8\xA1\xA8.txt");  // a non-ASCII name
    std::string data("a\0b\r\n", 5);
    ASSERT_TRUE(writeWholeFile(path, data));
    EXPECT_EQ(readWholeFile(path), data);
    EXPECT_FALSE(readWholeFile(path, 4));  // larger than allowed
    EXPECT_FALSE(readWholeFile(s.file("none")));
    EXPECT_FALSE(readWholeFile(s.dir().string()));  // a folder is no file
    EXPECT_FALSE(writeWholeFile(s.file("no/such"), "x"));
    EXPECT_EQ(s.names(), std::vector<std::string>{"\xE5\x88\x97\xE8\xA1\xA8.txt"});  // no temporary left
    EXPECT_EQ(nativePath("\xC1\xD0\xB1\xED"), "\xE5\x88\x97\xE8\xA1\xA8");
}

// Each way a read can fail is its own step, with the system's error where there is one.
TEST(Files, ReadRegularFileFailures) {
    Scratch s("read");
    ASSERT_EQ(::mkfifo(s.file("pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        std::size_t max;
        FileStep step;
        int code;
    };
    const Case cases[] = {
        {"missing", s.file("none"), 100, FileStep::open, ENOENT},
        {"a folder", s.dir().string(), 100, FileStep::notRegular, 0},
        {"a pipe is refused without waiting for a writer", s.file("pipe"), 100, FileStep::notRegular, 0},
        {"a device", "/dev/zero", 100, FileStep::notRegular, 0},
        {"over the cap", s.write("five", "12345"), 4, FileStep::tooLarge, 0},
        // /proc/self/mem opens and claims size 0, but reading its first page fails.
        {"a read that fails", "/proc/self/mem", 100, FileStep::read, EIO},
    };
    for (const Case& c : cases) {
        FileRead r = readRegularFile(c.path, c.max);
        ASSERT_TRUE(r.error) << c.what;
        EXPECT_EQ(r.error->step, c.step) << c.what;
        EXPECT_EQ(r.error->code, c.code) << c.what;
        EXPECT_EQ(r.error->path, c.path) << c.what;
        EXPECT_EQ(r.bytes, "") << c.what;
        // The read in pieces fails alike, and hands over nothing before a failed read.
        std::string pieces;
        std::optional<FileError> e = readRegularFilePieces(c.path, c.max, 4096, [&](std::string_view p) {
            pieces += p;
            return true;
        });
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->step, c.step) << c.what;
        EXPECT_EQ(e->code, c.code) << c.what;
        EXPECT_EQ(pieces, "") << c.what;
    }
    EXPECT_EQ(readRegularFile("/proc/self/mem", 100).error->message(),
              "cannot read /proc/self/mem: Input/output error");
    EXPECT_EQ(readRegularFile(s.file("five"), 4).error->message(), "file too large: " + s.file("five"));
}

TEST(Files, ReadRegularFileReadsToTheEndWhateverTheSize) {
    Scratch s("read-end");
    // Files under /proc report size 0 and still hold text.
    FileRead status = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_FALSE(status.error) << status.error->message();
    EXPECT_EQ(status.bytes.substr(0, 5), "Name:");
    EXPECT_TRUE(readRegularFile("/proc/self/status", 16).error);  // the cap counts what was read
    EXPECT_EQ(readRegularFile(s.write("exact", "1234"), 4).bytes, "1234");
    const std::string big(100000, 'x');
    EXPECT_EQ(readRegularFile(s.write("big", big), 100000).bytes, big);
    EXPECT_EQ(readRegularFile(s.write("empty", ""), 0).bytes, "");

    // In pieces: every size of piece gives the whole file in order, and a stop ends the read.
    for (const std::string& path : {s.file("big"), s.file("exact"), std::string("/proc/self/status")}) {
        for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{1} << 20}) {
            std::string pieces;
            EXPECT_FALSE(readRegularFilePieces(path, 1 << 20, size, [&](std::string_view p) {
                EXPECT_LE(p.size(), size);
                pieces += p;
                return true;
            }));
            if (path == "/proc/self/status") {
                // Its figures change from read to read: its head and its end are what stay.
                EXPECT_EQ(pieces.substr(0, 5), "Name:") << size;
                EXPECT_EQ(pieces.back(), '\n') << size;
            } else {
                EXPECT_EQ(pieces, readFile(path)) << path << " " << size;
            }
        }
    }
    int calls = 0;
    EXPECT_FALSE(
        readRegularFilePieces(s.file("big"), 1 << 20, 10, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

// A file written from pieces holds them in order; with none it is empty.
TEST(Files, ReplaceWritesItsPiecesInOrder) {
    Scratch s("pieces");
    const std::vector<std::string> given = {"first ", "", std::string(70000, 'm'), " last"};
    std::size_t next = 0;
    ASSERT_FALSE(replaceFileAtomically(s.file("out"), [&](std::string_view& piece) {
        if (next == given.size()) return false;
        piece = given[next++];
        return true;
    }));
    EXPECT_EQ(readFile(s.file("out")), "first " + std::string(70000, 'm') + " last");
    ASSERT_FALSE(replaceFileAtomically(s.file("out"), [](std::string_view&) { return false; }));
    EXPECT_EQ(readFile(s.file("out")), "");
    EXPECT_EQ(s.names(), (std::vector<std::string>{"out"}));
}

TEST(Files, ReplaceKeepsRightsOfTheOldFileAndGivesNewOnesTheUsual) {
    Scratch s("rights");
    std::string old = s.write("old.txt", "old");
    ::chmod(old.c_str(), 0640);
    ASSERT_FALSE(replaceFileAtomically(old, "new"));
    EXPECT_EQ(readFile(old), "new");
    EXPECT_EQ(modeOf(old), 0640u);

    mode_t mask = ::umask(022);
    ASSERT_FALSE(replaceFileAtomically(s.file("fresh.txt"), "fresh"));
    ::umask(mask);
    EXPECT_EQ(readFile(s.file("fresh.txt")), "fresh");
    EXPECT_EQ(modeOf(s.file("fresh.txt")), 0644u);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"fresh.txt", "old.txt"}));
}

// A symbolic link keeps being a link: the file at the end of its chain takes the new bytes.
TEST(Files, ReplaceWritesThroughSymbolicLinks) {
    Scratch s("links");
    fs::create_directories(s.dir() / "real");
    s.write("real/list.txt", "old");
    fs::create_symlink("real/list.txt", s.dir() / "hop1");  // relative to the link's folder
    fs::create_symlink(s.file("hop1"), s.dir() / "hop2");   // absolute, to another link
    ASSERT_FALSE(replaceFileAtomically(s.file("hop2"), "through two links"));
    EXPECT_TRUE(fs::is_symlink(s.dir() / "hop2"));
    EXPECT_TRUE(fs::is_symlink(s.dir() / "hop1"));
    EXPECT_EQ(readFile(s.file("real/list.txt")), "through two links");

    fs::create_symlink("real/new.txt", s.dir() / "dangling");
    ASSERT_FALSE(replaceFileAtomically(s.file("dangling"), "made"));
    EXPECT_TRUE(fs::is_symlink(s.dir() / "dangling"));
    EXPECT_EQ(readFile(s.file("real/new.txt")), "made");
    EXPECT_EQ(s.names(), (std::vector<std::string>{"dangling", "hop1", "hop2", "real"}));

    fs::create_symlink("loop", s.dir() / "loop");
    std::optional<FileError> loop = replaceFileAtomically(s.file("loop"), "x");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->step, FileStep::link);
    EXPECT_EQ(loop->code, ELOOP);
}

// Whatever fails, the target is as it was and no temporary file stays behind.
TEST(Files, FailedReplaceTouchesNothing) {
    Scratch s("fail");
    fs::create_directories(s.dir() / "folder");
    s.write("folder/inside", "kept");
    fs::create_symlink("/dev/null", s.dir() / "to-null.txt");
    struct Case {
        const char* what;
        std::string path;
        FileStep step;
        int code;
    };
    const Case cases[] = {
        {"a missing folder", s.file("no/such.txt"), FileStep::create, ENOENT},
        {"a folder as the target", s.file("folder"), FileStep::notRegular, 0},
        {"a link to a device is never renamed over", s.file("to-null.txt"), FileStep::notRegular, 0},
    };
    for (const Case& c : cases) {
        std::optional<FileError> e = replaceFileAtomically(c.path, "data");
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->step, c.step) << c.what;
        EXPECT_EQ(e->code, c.code) << c.what;
    }
    EXPECT_EQ(readFile(s.file("folder/inside")), "kept");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(s.names(), (std::vector<std::string>{"folder", "to-null.txt"}));
    EXPECT_EQ(
        replaceFileAtomically(s.file("no/such.txt"), "x")->message(),
        "cannot create a file in the folder of " + s.file("no/such.txt") + ": No such file or directory");
}

// A full disk, for real: a 64 KiB tmpfs mounted in a mount namespace of this test process alone (each test
// runs in its own process), so the mount never shows outside and ends with the process.
TEST(Files, FullDiskLeavesTheTargetAsItWas) {
    Scratch s("full");
    const std::string mountPoint = s.file("small");
    fs::create_directories(mountPoint);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        MIVUNO_SKIP_OR_FAIL(std::string("cannot mount a small tmpfs in a private namespace (needs root): ") +
                            std::strerror(errno));
    }
    const std::string target = mountPoint + "/list.txt";
    std::ofstream(target) << "the old list";
    std::optional<FileError> e = replaceFileAtomically(target, std::string(256 * 1024, 'x'));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->step, FileStep::write);
    EXPECT_EQ(e->code, ENOSPC);
    EXPECT_EQ(e->message(), "cannot write " + target + ": No space left on device");
    EXPECT_EQ(readFile(target), "the old list");
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(mountPoint)) left.push_back(f.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"list.txt"});
    // What fits is still written.
    EXPECT_FALSE(replaceFileAtomically(target, std::string(8 * 1024, 'y')));
    EXPECT_EQ(readFile(target), std::string(8 * 1024, 'y'));
    ::umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(Files, MakeFolders) {
    Scratch s("folders");
    EXPECT_FALSE(makeFolders(s.file("a/b/c")));
    EXPECT_TRUE(fs::is_directory(s.file("a/b/c")));
    EXPECT_EQ(modeOf(s.file("a/b")), 0700u);
    EXPECT_FALSE(makeFolders(s.file("a/b/c")));  // already there
    s.write("plain", "");
    std::optional<FileError> e = makeFolders(s.file("plain/sub"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->step, FileStep::folder);
    EXPECT_EQ(e->path, s.file("plain"));  // the part that is no folder
    EXPECT_EQ(e->code, ENOTDIR);
}
