/*
 * Starts one Python server process for the whole test process, reads its ports from the first line
 * it prints, and runs the check engine against them. The counters a test asks for come back
 * through separate curl processes, so reading them never goes through the engine under test. The
 * callbacks of a run fill one shared CheckRun, which is copied out once the engine has been waited
 * for.
 */
#include "check_farm.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace mivuno::check::testing {

namespace {

const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        ::unsetenv(name);
    return true;
}();

// The process sits beside the ports in one static object, so its handle lives until the test
// process exits.
struct Started {
    std::unique_ptr<testkit::ChildProcess> process;
    Farm farm;
};

}  // namespace

std::string Farm::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http) + path;
}

std::string Farm::secureUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(https) + path;
}

namespace {

// An empty body gives -1, so a farm that did not answer differs from a count of 0.
int numberAt(const std::string& url) {
    testkit::ChildProcess curl({"curl", "-s", "--noproxy", "*", "--max-time", "5", url});
    std::string body = curl.readAll(6000);
    return body.empty() ? -1 : std::atoi(body.c_str());
}

}  // namespace

int Farm::hits(const std::string& path) const {
    return numberAt(url("/hits?path=" + path));
}

std::string Farm::certificate() const {
    testkit::ChildProcess curl({"curl", "-s", "--noproxy", "*", "--max-time", "5", url("/cert.pem")});
    return curl.readAll(6000);
}

int Farm::held() const {
    return numberAt(url("/held"));
}

int Farm::capped(const std::string& run) const {
    return numberAt(url("/capped?run=" + run));
}

std::pair<int, int> Farm::busy(const std::string& run) const {
    testkit::ChildProcess curl({"curl", "-s", "--noproxy", "*", "--max-time", "5", url("/busy?run=" + run)});
    std::istringstream in(curl.readAll(6000));
    // With an empty body the extraction fails before it writes anything, so both stay -1.
    std::pair<int, int> counts{-1, -1};
    in >> counts.first >> counts.second;
    return counts;
}

const Farm& farm() {
    static Started started = [] {
        Started s;
        (void)kProxiesCleared;
        s.process = std::make_unique<testkit::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", std::string(MIVUNO_TEST_DIR) + "/channel_farm.py"});
        // Without a line the stream is empty and the ports stay 0, which the check of http below
        // reports on every call, not just the first.
        std::optional<std::string> line = s.process->readLine(10000);
        std::istringstream in(line.value_or(""));
        std::string word;
        in >> word >> s.farm.http >> s.farm.silent >> s.farm.tls >> s.farm.refused >> s.farm.https >>
            s.farm.rtsp >> s.farm.rtmp;
        return s;
    }();
    EXPECT_GT(started.farm.http, 0) << "the channel farm (/usr/bin/python3 channel_farm.py) did not start";
    return started.farm;
}

CheckRun checkAll(const std::vector<std::string>& addresses, CheckOptions options) {
    std::vector<SourceToCheck> sources;
    for (const std::string& a : addresses) sources.push_back({a, {}});
    return checkSources(sources, std::move(options));
}

CheckRun checkSources(const std::vector<SourceToCheck>& sources, CheckOptions options) {
    std::vector<CheckJob> jobs;
    // The index is the job's id, so results.at(i) belongs to sources[i], whatever order the
    // verdicts come in.
    for (std::size_t i = 0; i < sources.size(); ++i) jobs.emplace_back(i, sources[i]);
    auto run = std::make_shared<CheckRun>();
    CheckCallbacks callbacks;
    callbacks.result = [run](std::uint64_t id, const CheckResult& r) { run->results[id] = r; };
    callbacks.progress = [run](const CheckProgress& p) { run->progress.push_back(p); };
    callbacks.finished = [run](bool stopped, const CheckProgress&) {
        run->finished = true;
        run->stopped = stopped;
    };
    ChannelCheck check;
    EXPECT_TRUE(check.start(std::move(jobs), options, callbacks));
    check.wait();
    return *run;
}

}  // namespace mivuno::check::testing
