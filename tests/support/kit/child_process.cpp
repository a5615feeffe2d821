/*
 * Runs a program through posix_spawnp with its standard output on a pipe, and reads that pipe and
 * awaits the child's exit under steady-clock deadlines. Both read methods share one buffer, so
 * bytes read past a line are kept for the next call. A positive pid_ means a child not yet reaped:
 * alive, wait and stop set it back to 0 once they have collected the exit, and later signals and
 * waits then do nothing, so a reused process number is not hit.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace mivuno::testkit {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int endGraceMs) : endGraceMs_(endGraceMs) {
    if (argv.empty()) return;
    int fds[2];
    // Both ends close on exec; the child keeps just the copy that dup2 puts on its standard
    // output, which does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Kept even when the spawn failed: with the write end closed, a read then meets end-of-file
    // instead of waiting.
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    // stop also returns nullopt after it has killed and reaped the child, leaving pid_ at 0, hence
    // the second check before killing.
    if (pid_ > 0 && !(endGraceMs_ > 0 && stop(endGraceMs_))) {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            // With "ab\ncd" pending, this returns "ab" and leaves "cd" for the next call.
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        int left = msLeft(end);
        if (left <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return std::nullopt;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        // At end-of-file an unfinished last line stays in pending_, where readAll can still fetch
        // it.
        if (n <= 0) return std::nullopt;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string ChildProcess::readAll(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string all = std::move(pending_);
    pending_.clear();
    while (out_ >= 0) {
        int left = msLeft(end);
        if (left <= 0) break;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
}

bool ChildProcess::alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    // This reaps the child and drops its status, so a later wait returns nullopt.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
    }
    return true;
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by SIGTERM (15) gives 143.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        // Tested after waitpid, so a timeout of 0 still notices a child that has already ended.
        if (msLeft(end) <= 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> ChildProcess::stop(int timeoutMs) {
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, SIGTERM);
    if (auto status = wait(timeoutMs)) return status;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
    return std::nullopt;
}

TempDir::TempDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in tmpl itself, so tmpl holds the real name afterwards.
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace mivuno::testkit
