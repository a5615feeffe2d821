// Whether a pushed address plays, decided from the polls that follow an accepted Play: fed one poll at a
// time, it says playing, refused, keep polling, unconfirmed (time ran out) or no answer (time ran out and no
// poll was ever answered). Pure: the caller polls, keeps the clock and acts on the verdict.
//
// The transport state alone proves nothing: a common renderer reports PLAYING for an address it cannot
// fetch, with position and duration 0:00:00 for ever. So playing is PLAYING together with a position that
// advances between two polls, or a duration above zero (a live stream has none; its advancing position is
// enough).
#pragma once

#include "cast/soap_reply.h"

#include <chrono>
#include <optional>
#include <string>

namespace mivuno::cast {

struct PlayPoll {
    enum class Kind {
        answered,  // GetTransportInfo and GetPositionInfo both answered with a response
        fault,     // either answered with a SOAP fault
        noAnswer,  // a time-out, a closed connection, an HTTP error without a fault, or a bad reply
    };
    Kind kind = Kind::noAnswer;
    std::string state;                                  // CurrentTransportState when answered
    std::optional<std::chrono::milliseconds> position;  // RelTime when known
    std::optional<std::chrono::milliseconds> duration;  // TrackDuration when known
    SoapFault fault;                                    // when kind is fault
    std::chrono::milliseconds sincePlay{0};             // when the poll ended, counted from the accepted Play
};

enum class PlayVerdict { keepPolling, playing, refused, unconfirmed, noAnswer };

class PlayConfirmation {
  public:
    static constexpr std::chrono::milliseconds kDefaultLimit{15000};

    explicit PlayConfirmation(std::chrono::milliseconds limit = kDefaultLimit) : limit_(limit) {}

    // The verdict after this poll. A poll is judged before the clock: one that proves playing or refused
    // counts even if it ended after the limit. Once the verdict is other than keepPolling it stays.
    // refused: a fault (fault() says which), or STOPPED or NO_MEDIA_PRESENT on two answered polls in a row.
    // Polls without an answer neither count towards nor break a run of answered ones.
    PlayVerdict feed(const PlayPoll& poll);

    PlayVerdict verdict() const { return verdict_; }
    const SoapFault& fault() const { return fault_; }  // the fault that refused, when there was one

  private:
    std::chrono::milliseconds limit_;
    PlayVerdict verdict_ = PlayVerdict::keepPolling;
    SoapFault fault_;
    bool answeredOnce_ = false;
    int stoppedRun_ = 0;
    std::optional<std::chrono::milliseconds> lastPosition_;
};

}  // namespace mivuno::cast
