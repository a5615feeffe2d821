// One request of the check through libcurl: the easy handle set up for a step (its address, the source's
// headers, the time left, the protocols a step may speak), the body read as it comes up to its cap, and the
// end of the request read back as the walk's answer (libcurl's errors told apart as failures).
#pragma once

#include "check/channel_check.h"
#include "check/source_walk.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

namespace mivuno::check {

struct Source;  // the scheduler's record of a source (check_loop.cpp)

struct Transfer {
    CURL* easy = nullptr;
    Source* source = nullptr;  // nullptr while idle
    Step step = Step::probe;
    BodyMode mode = BodyMode::undecided;
    std::chrono::steady_clock::time_point added;
    std::string body;
    Sniff sniff;
    bool decided = false;  // media: the first bytes showed what the body is
    bool capped = false;   // the cap was reached; the rest was not read
    std::size_t seen = 0;  // body bytes that came, also those past a decision
    std::size_t playlistCap = 0, mediaCap = 0;
    bool handshaking = false;  // RTMP: the handshake goes over the connection curl made
    // A second request of the same step started beside this one while it was silent; the first answer wins.
    Transfer* twin = nullptr;
    bool hedge = false;  // this is that second request
};

// Whether t's request has had no reply at all so far (no status line, no byte of a body).
bool silentSoFar(const Transfer& t);

// What every request of a run shares.
class RequestSetup {
  public:
    explicit RequestSetup(const CheckOptions& options);
    ~RequestSetup();
    RequestSetup(const RequestSetup&) = delete;
    RequestSetup& operator=(const RequestSetup&) = delete;
    // False when libcurl could not make what every request needs.
    bool ready() const { return share_ && icyAliases_; }

    // Sets t's handle up for a request of step to url (the address as the walk has it), with the source's
    // headers and leftMs to finish in. wholeSegment: a segment is asked for whole, not as a range.
    void prepare(Transfer& t, Step step, const std::string& url, curl_slist* headers, int leftMs,
                 bool wholeSegment) const;

  private:
    const CheckOptions& options_;
    CURLSH* share_ = nullptr;
    curl_slist* icyAliases_ = nullptr;
    std::string rangeOfCap_;  // "0-N": the media cap's bytes
};

// The source's headers as curl sends them; those that would break the request's shape are left out.
curl_slist* headerList(const std::vector<Header>& headers);

// The end of t's request (libcurl's code) as the walk's answer; the body is moved out of t.
// untrustedCertificate: the request failed only on the peer's certificate.
Answer readAnswer(Transfer& t, CURLcode code, bool& untrustedCertificate);

// When t's request ended by curl's clock (not when the loop saw it end).
std::chrono::steady_clock::time_point requestEnd(const Transfer& t);

}  // namespace mivuno::check
