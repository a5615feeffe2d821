/*
 * Checks that an opened path gives a handle bound to one regular file, with its size, modification
 * time and identity, and that a stretch of that file can go out over TCP. Each test builds its
 * files in a fresh TempDir, opens them with openRegularFile and asserts ok() before using the
 * handle, except where a failed open is the point. The send test then passes such a handle to one
 * end of a loopback connection and reads the bytes back at the other.
 */
#include "platform/file_handle.h"
#include "platform/file_send.h"
#include "platform/net.h"
#include "platform/socket_io.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

using namespace mivuno::platform;
using mivuno::testkit::TempDir;

namespace {

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it. Writing to an existing path truncates that same file and does not
// create a new one.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Cuts the buffer to the count that was read, so a short read shows as a shorter string. A failed
// read gives "<failed>", which keeps it apart from the empty string of a read at the end.
std::string readAt(const FileHandle& file, std::int64_t offset, std::size_t size) {
    std::string into(size, '\0');
    const std::optional<std::size_t> got = file.readAt(offset, into.data(), size);
    if (!got) return "<failed>";
    into.resize(*got);
    return into;
}

}  // namespace

TEST(FileHandle, DescribesTheFileAtTheOpenAndReadsAtAnOffset) {
    TempDir dir("mivuno-file-handle");
    const std::string path = dir.file("clip.ts");
    writeFile(path, "0123456789");
    // A modification time with nanoseconds, set by hand so that the expected value is known.
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'123, 456'789'000}};
    // The first entry is the access time and the second the modification time, so only
    // 1600000123.456789 may come back below.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    OpenedFile opened = openRegularFile(path);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(opened.message(), "");
    const FileHandle& file = opened.file;
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.modified().time_since_epoch(),
              std::chrono::seconds(1'600'000'123) + std::chrono::nanoseconds(456'789'000));
    EXPECT_EQ(readAt(file, 3, 4), "3456");
    EXPECT_EQ(readAt(file, 8, 4), "89");  // fewer only at the end
    // Offset 10 is exactly the size: the read succeeds with no bytes, it does not fail.
    EXPECT_EQ(readAt(file, 10, 4), "");
    EXPECT_EQ(readAt(file, 0, 10), "0123456789");

    // The description is the one taken at the open; growing the file later does not change it.
    writeFile(path, "0123456789abcdef");
    // The file behind the open handle now holds 16 bytes, because writeFile rewrote it in place.
    EXPECT_EQ(file.size(), 10);
}

TEST(FileHandle, IdentityNamesTheFileNotThePath) {
    TempDir dir("mivuno-file-identity");
    writeFile(dir.file("a"), "same bytes");
    writeFile(dir.file("b"), "same bytes");
    // A hard link is a second name for the same inode, while "b" has equal bytes in an inode of
    // its own.
    ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("a-link").c_str()), 0);
    OpenedFile a = openRegularFile(dir.file("a"));
    OpenedFile b = openRegularFile(dir.file("b"));
    OpenedFile link = openRegularFile(dir.file("a-link"));
    OpenedFile again = openRegularFile(dir.file("a"));
    ASSERT_TRUE(a.ok() && b.ok() && link.ok() && again.ok());
    EXPECT_NE(a.file.identity(), b.file.identity());
    EXPECT_EQ(a.file.identity(), link.file.identity());
    EXPECT_EQ(a.file.identity(), again.file.identity());

    // A moved handle keeps the file; the moved-from one holds nothing.
    FileHandle moved = std::move(a.file);
    EXPECT_FALSE(a.file.valid());
    EXPECT_TRUE(moved.valid());
    // Compared with the link's handle, since the one in a has been moved from.
    EXPECT_EQ(moved.identity(), link.file.identity());
    EXPECT_EQ(readAt(moved, 5, 5), "bytes");
}

TEST(FileHandle, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempDir dir("mivuno-file-refused");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir(dir.file("folder").c_str(), 0700);
    struct Case {
        std::string path;
        FileOpenError error;
        std::string message;
    };
    const Case cases[] = {
        {fifo, FileOpenError::notRegular, "not a regular file"},  // no writer: a blocking open would wait
        {dir.file("folder"), FileOpenError::notRegular, "not a regular file"},
        {dir.file("missing"), FileOpenError::cannotOpen, "No such file or directory"},
        {"", FileOpenError::cannotOpen, "No such file or directory"},
    };
    for (const Case& c : cases) {
        // The open runs on a thread of its own so that a blocking one can be timed and reported.
        auto pending = std::async(std::launch::async, [&c] { return openRegularFile(c.path); });
        if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the open blocked";
            // A reader and writer at once never blocks and lets the waiting open go on.
            const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            // The future's destructor would wait for the thread too, so the open has to be
            // released before this iteration ends or the test would hang.
            pending.wait();
            ::close(unblock);
            continue;
        }
        OpenedFile opened = pending.get();
        EXPECT_FALSE(opened.ok()) << c.path;
        EXPECT_FALSE(opened.file.valid()) << c.path;
        EXPECT_EQ(opened.error, c.error) << c.path;
        EXPECT_EQ(opened.message(), c.message) << c.path;
    }
}

TEST(FileSend, SendsTheAskedStretchAndTellsWhereTheFileEnded) {
    IgnoreSigpipe ignoreSigpipe;
    TempDir dir("mivuno-file-send");
    writeFile(dir.file("clip"), "0123456789");
    OpenedFile opened = openRegularFile(dir.file("clip"));
    ASSERT_TRUE(opened.ok());

    Socket listener = tcpSocket();
    ASSERT_TRUE(bindTo(listener, "127.0.0.1", 0));
    ASSERT_TRUE(listenOn(listener, 1));
    Socket client = tcpSocket();
    // Connecting before accepting works on one thread: the system completes the connection in the
    // listener's queue.
    ASSERT_TRUE(connectTo(client, "127.0.0.1", localPort(listener), 2000));
    Socket server = acceptFrom(listener);
    ASSERT_TRUE(server.valid());

    std::int64_t offset = 2;
    // Offset 2 and length 5 send "23456" and move the offset to 7. The next call asks for 10 with
    // 3 left, sends "789" and stops at 10.
    EXPECT_EQ(sendFileChunk(server, opened.file, offset, 5), FileSendStatus::sent);
    EXPECT_EQ(offset, 7);
    // Asked past the end: what there is goes out, and the end is reported.
    EXPECT_EQ(sendFileChunk(server, opened.file, offset, 10), FileSendStatus::fileEnded);
    EXPECT_EQ(offset, 10);
    // Ends the stream, so the client's loop finishes on the close and not on a 2000 ms wait.
    ASSERT_TRUE(shutdownSending(server));

    std::string received;
    char buffer[64];
    for (int i = 0; i < 20; ++i) {  // bounded: ten bytes and the end of the stream
        if (waitReadable(client, 2000) != WaitStatus::ready) break;
        IoResult got = receiveSome(client, buffer, sizeof buffer);
        if (!got.ok()) break;
        received.append(buffer, got.bytes);
    }
    EXPECT_EQ(received, "23456789");
}
