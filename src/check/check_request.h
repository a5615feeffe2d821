// One request of the check through libcurl: the easy handle set up for a step (its address, the source's
// headers, the time left, the protocols a step may speak), the body read as it comes up to its cap, and the
// end of the request read back as the walk's answer (libcurl's errors told apart as failures).
#pragma once

#include "check/channel_check.h"
#include "check/source_walk.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace mivuno::check {

struct Source;  // the scheduler's record of a source (check_loop.cpp)

// A segment is read past its first bytes for about this much of its media, to see whether the line keeps up
// with the stream; at most this long by the wall clock from its first byte (a line too slow for its stream
// shows that soon), and never past the source's time-out.
inline constexpr double kMeasureMediaSeconds = 3.0;
inline constexpr int kMeasureWallMs = 3000;
// The most bytes of a segment read to measure (20 Mbit/s for 3 s and more), and the most kept in memory of
// them to read the streams from (a segment's first frame headers are in its first packets, and hundreds of
// sources may run at once).
inline constexpr std::size_t kMeasureCapBytes = std::size_t{8} << 20;
inline constexpr std::size_t kStreamsKeepBytes = std::size_t{32} << 10;

// How a segment's request measures its line: the stream's bitrate when known (else the segment's duration,
// with its size from the reply), and whether more of its bytes are kept to read its streams from.
struct MeasurePlan {
    bool on = false;
    std::uint64_t bitrate = 0;  // bits per second
    double segmentSeconds = 0;
    bool anyBytes = false;        // encrypted segments: bytes that show no media are measured too
    bool keepForStreams = false;  // the streams are read from the bytes: kStreamsKeepBytes of them are kept
};

// How a media body came: its first byte, its bytes, and the whole segment's size where the reply said it.
struct MediaReading {
    bool any = false;  // a byte came
    std::chrono::steady_clock::time_point firstByte;
    std::uint64_t bytes = 0, tookUs = 0;  // from the first byte to the last
    std::uint64_t bytesPerSecond = 0;
    std::uint64_t segmentBytes = 0;  // 0: not said
};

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
    // Media: the line's measurement (see MeasurePlan). measureBytes: the bytes to read (0 while the reply's
    // size still decides it); keep: the body bytes kept at most.
    MeasurePlan measure;
    std::size_t measureBytes = 0, keep = 0;
    std::uint64_t segmentBytes = 0;
    bool measured = false;  // the read ended because the measurement had what it needs
    std::chrono::steady_clock::time_point firstByteAt, lastByteAt;
};

// How t's body came.
MediaReading mediaReading(const Transfer& t);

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
    // measure: how a segment measures the line (not measured without).
    void prepare(Transfer& t, Step step, const std::string& url, curl_slist* headers, int leftMs,
                 bool wholeSegment, const MeasurePlan& measure = {}) const;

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
