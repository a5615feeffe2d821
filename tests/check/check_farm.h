// The channel farm of the check's network tests (channel_farm.py on loopback), and a run of the engine
// that collects its results.
#pragma once

#include "check/channel_check.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mivuno::check::testing {

struct Farm {
    int http = 0, silent = 0, tls = 0, refused = 0;  // ports on 127.0.0.1
    int https = 0;                                   // the same channels over TLS, a self-signed certificate
    int rtsp = 0, rtmp = 0;  // a tiny RTSP server, the server side of the RTMP handshake
    std::string url(const std::string& path) const;        // http://127.0.0.1:HTTP + path
    std::string secureUrl(const std::string& path) const;  // https://127.0.0.1:HTTPS + path
    // How often the farm was asked for path, and how many connections the silent port holds (read over
    // HTTP with curl: the check itself never shows a body). -1 when the farm does not answer.
    int hits(const std::string& path) const;
    int held() const;
    // The HTTPS port's certificate (PEM); empty when the farm does not answer.
    std::string certificate() const;
    // The most connections that asked for /capped/...?run=RUN at once.
    int capped(const std::string& run) const;
    // Requests of /busy/...?run=RUN served and refused (429); {-1, -1} when the farm does not answer.
    std::pair<int, int> busy(const std::string& run) const;
};

// The farm of this test process, started on first use (the test fails when it cannot start). The proxy
// variables are cleared before any test runs, so every transfer goes straight to the farm.
const Farm& farm();

struct CheckRun {
    std::map<std::uint64_t, CheckResult> results;
    std::vector<CheckProgress> progress;
    bool finished = false, stopped = false;
};

// Checks the sources or addresses (ids 0, 1, ...) and waits for the end of the run.
CheckRun checkSources(const std::vector<SourceToCheck>& sources, CheckOptions options = {});
CheckRun checkAll(const std::vector<std::string>& addresses, CheckOptions options = {});

}  // namespace mivuno::check::testing
