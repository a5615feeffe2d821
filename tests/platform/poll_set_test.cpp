// The platform's waits over many sockets, its descriptor limit, folder listing and a socket's local address.
#include "platform/poll_set.h"
#include "platform/folder.h"
#include "platform/listener.h"
#include "platform/process_limits.h"
#include "platform/socket_name.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace mivuno::platform;

// Results are read by index, in the order the sockets were added since the last clear, and
// describe the latest wait.
TEST(PollSet, TellsWhichSocketsAreReadyAndTimesOut) {
    IgnoreSigpipe ignoreSigpipe;
    ListeningSocket listening = listenTcp("127.0.0.1", 0, 100);
    ASSERT_TRUE(listening.ok());
    Socket a = tcpSocket(), b = tcpSocket();
    // Each client is accepted before the next one connects, which pairs a with serverA and b with
    // serverB.
    ASSERT_TRUE(connectTo(a, "127.0.0.1", listening.port, 2000));
    AcceptedConnection serverA = acceptConnection(listening.socket);
    ASSERT_TRUE(connectTo(b, "127.0.0.1", listening.port, 2000));
    AcceptedConnection serverB = acceptConnection(listening.socket);
    ASSERT_EQ(serverA.status, AcceptStatus::accepted);
    ASSERT_EQ(serverB.status, AcceptStatus::accepted);

    PollSet set;
    set.add(serverA.socket, true, false);
    set.add(serverB.socket, true, false);
    EXPECT_EQ(set.size(), 2u);
    // Both connections are open but idle: with only reading watched, an open connection without
    // data is not ready.
    EXPECT_EQ(set.wait(50), PollSet::WaitStatus::timeout);  // nothing sent yet

    ASSERT_TRUE(sendAll(b, "x").ok());
    ASSERT_EQ(set.wait(2000), PollSet::WaitStatus::ready);
    EXPECT_FALSE(set.readable(0));
    EXPECT_TRUE(set.readable(1));
    EXPECT_FALSE(set.failed(1));

    // A peer that has gone makes its socket readable (a read returns 0); a fresh socket is writable.
    a.close();
    // Indexes start again at 0 after a clear, so both sockets are added anew with the events now
    // wanted.
    set.clear();
    set.add(serverA.socket, true, false);
    // The "x" from b is still unread, but this socket is now watched for writing only.
    set.add(serverB.socket, false, true);
    ASSERT_EQ(set.wait(2000), PollSet::WaitStatus::ready);
    EXPECT_TRUE(set.readable(0));
    EXPECT_TRUE(set.writable(1));

    // A listener with a connection waiting is readable, and so is one that was shut down.
    Socket c = tcpSocket();
    // This connection is left in the queue unaccepted, which is what makes the listener readable.
    ASSERT_TRUE(connectTo(c, "127.0.0.1", listening.port, 2000));
    set.clear();
    set.add(listening.socket, true, false);
    ASSERT_EQ(set.wait(2000), PollSet::WaitStatus::ready);
    EXPECT_TRUE(set.readable(0));
    ListeningSocket idle = listenTcp("127.0.0.1", 0, 100);
    ASSERT_TRUE(idle.ok());
    set.clear();
    set.add(idle.socket, true, false);
    // Shut down after it was added: the wait looks at the socket's state when it runs, so a loop
    // polling a listener notices a stop.
    idle.socket.shutdownBoth();
    ASSERT_EQ(set.wait(2000), PollSet::WaitStatus::ready);
    EXPECT_TRUE(set.readable(0));
}

TEST(ProcessLimits, DescriptorLimitIsTheSoftOne) {
    // The limit of this process as the system reports it for itself.
    std::ifstream limits("/proc/self/limits");
    std::string line;
    // Stays empty when the limit is "unlimited", and openDescriptorLimit is then expected to be
    // empty as well.
    std::optional<std::uint64_t> soft;
    while (std::getline(limits, line)) {
        if (line.rfind("Max open files", 0) != 0) continue;
        // "Max open files" is 14 characters long; what follows is padding, then the soft limit,
        // then the hard one. For a rest of "   1024   4096   files" the first non-blank is at 3,
        // and stoull stops at the blank after 1024, so the hard limit is never read.
        const std::string rest = line.substr(14);
        const std::size_t at = rest.find_first_not_of(' ');
        if (at != std::string::npos && rest.compare(at, 9, "unlimited") != 0)
            soft = std::stoull(rest.substr(at));
    }
    EXPECT_EQ(openDescriptorLimit(), soft);
}

TEST(Folder, ListsNamesAndTellsRegularFiles) {
    mivuno::testkit::TempDir dir("mivuno-folder-test");
    std::ofstream(dir.file("a.mp4")) << "x";
    std::ofstream(dir.file("a.srt")) << "y";
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("sub")));
    std::optional<std::vector<std::string>> names = folderEntryNames(dir.path());
    ASSERT_TRUE(names);
    // A folder is listed in no set order, so the names are sorted before comparing.
    std::sort(names->begin(), names->end());
    // The subfolder is listed like the files, while "." and ".." are left out. Telling the kinds
    // apart is left to isRegularFile.
    EXPECT_EQ(*names, (std::vector<std::string>{"a.mp4", "a.srt", "sub"}));
    // A missing folder, or a path that is a file, gives no list at all, which differs from the
    // empty list of an empty folder.
    EXPECT_FALSE(folderEntryNames(dir.file("missing")));
    EXPECT_FALSE(folderEntryNames(dir.file("a.mp4")));
    EXPECT_TRUE(isRegularFile(dir.file("a.srt")));
    EXPECT_FALSE(isRegularFile(dir.file("sub")));
    EXPECT_FALSE(isRegularFile(dir.file("missing")));
}

TEST(SocketName, LocalAddressOfAnAcceptedConnection) {
    IgnoreSigpipe ignoreSigpipe;
    ListeningSocket listening = listenTcp("", 0, 100);
    ASSERT_TRUE(listening.ok());
    Socket client = tcpSocket();
    ASSERT_TRUE(connectTo(client, "127.0.0.2", listening.port, 2000));
    AcceptedConnection got = acceptConnection(listening.socket);
    ASSERT_EQ(got.status, AcceptStatus::accepted);
    // The listener was given no address, so this one can only come from the accepted connection.
    EXPECT_EQ(localIpv4(got.socket), "127.0.0.2");  // the address the peer connected to
    // A default Socket holds no connection, and the answer is an empty string.
    EXPECT_EQ(localIpv4(Socket()), "");
}
