// mivuno-cli run as a user runs it, for the CLI tests: the program (MIVUNO_CLI) with arguments, its exit
// status and everything it wrote on stdout and stderr.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace mivuno::clitest {

struct CliRun {
    int status = -1;  // the exit status; -1 when it could not run or a signal ended it
    std::string out;
    std::string err;
};

// Runs the program to its end. stdout and stderr go to files of their own (so neither pipe can fill while
// the other is read), read back once it ended.
inline CliRun runCli(std::vector<std::string> args) {
    args.insert(args.begin(), MIVUNO_CLI);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char outName[] = "/tmp/mivuno-cli-out.XXXXXX";
    char errName[] = "/tmp/mivuno-cli-err.XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    CliRun run;
    if (outFd >= 0 && errFd >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, MIVUNO_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int wstatus = 0;
        if (spawned == 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
            run.status = WEXITSTATUS(wstatus);
        auto readBack = [](int fd, std::string& into) {
            ::lseek(fd, 0, SEEK_SET);
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                into.append(buf, static_cast<std::size_t>(n));
        };
        readBack(outFd, run.out);
        readBack(errFd, run.err);
    }
    if (outFd >= 0) ::close(outFd), ::unlink(outName);
    if (errFd >= 0) ::close(errFd), ::unlink(errName);
    return run;
}

}  // namespace mivuno::clitest
